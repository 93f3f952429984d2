// Remote operations that arrived before what they build on. They wait here, in timestamp order,
// and are retried each time further remote operations are applied.
#pragma once

#include <cstddef>
#include <vector>

#include "editor/view/model/buffer/buffer.h"

namespace kivo::editor::buffer {

const Lamport& timestamp_of(const Operation& operation);

class DeferredOps {
 public:
  // Appends the operations and keeps the store in timestamp order; equal timestamps keep the
  // order they came in.
  void insert(std::vector<Operation> operations);
  // Whether an operation of the replica waits: its later operations then wait behind it.
  bool has_replica(const ReplicaId& replica) const;
  // Every waiting operation, in timestamp order; the store is left empty.
  std::vector<Operation> take();
  std::size_t size() const { return ops_.size(); }
  std::size_t count_of(const ReplicaId& replica) const;
  // Forgets the replica's waiting operations.
  void drop_replica(const ReplicaId& replica);

 private:
  std::vector<Operation> ops_;
  std::vector<ReplicaId> replicas_;
};

}  // namespace kivo::editor::buffer
