/*
 * Keeps two lists in step: the waiting operations sorted by timestamp, and the replicas they came
 * from, each listed once. Asking about a replica reads the short list and need not scan the
 * operations. Whatever removes operations must update both, or has_replica would go on holding
 * back a replica with nothing waiting.
 */
#include "editor/view/model/buffer/deferred_ops.h"

#include <algorithm>

namespace kivo::editor::buffer {

const Lamport& timestamp_of(const Operation& operation) {
  return std::visit([](const auto& op) -> const Lamport& { return op.lamport_timestamp; }, operation);
}

void DeferredOps::insert(std::vector<Operation> operations) {
  if (operations.empty()) return;
  for (Operation& operation : operations) {
    // This reference points into the operation, so the replica is recorded before the operation is
    // moved into the store.
    const ReplicaId& replica = timestamp_of(operation).replica_id;
    if (!has_replica(replica)) replicas_.push_back(replica);
    ops_.push_back(std::move(operation));
  }
  if (ops_.size() > 1) {
    std::stable_sort(ops_.begin(), ops_.end(),
                     [](const Operation& a, const Operation& b) { return timestamp_of(a) < timestamp_of(b); });
  }
}

bool DeferredOps::has_replica(const ReplicaId& replica) const {
  return std::find(replicas_.begin(), replicas_.end(), replica) != replicas_.end();
}

std::vector<Operation> DeferredOps::take() {
  replicas_.clear();
  return std::exchange(ops_, {});
}

std::size_t DeferredOps::count_of(const ReplicaId& replica) const {
  return static_cast<std::size_t>(std::count_if(ops_.begin(), ops_.end(), [&](const Operation& operation) {
    return timestamp_of(operation).replica_id == replica;
  }));
}

void DeferredOps::drop_replica(const ReplicaId& replica) {
  std::erase_if(ops_, [&](const Operation& operation) { return timestamp_of(operation).replica_id == replica; });
  std::erase(replicas_, replica);
}

}  // namespace kivo::editor::buffer
