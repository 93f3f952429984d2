// Counted handles to the models and views that the application context owns.
//
// A handle is an entity id plus a weak reference to the shared count block. Copying a handle
// counts one more, destroying it one less; moving transfers the count. A handle whose block is
// gone (the application ended) or that was never attached copies and drops without counting.
// Copies allocate nothing: a weak_ptr copy, one uncontended lock and one hash-table update.
#pragma once

#include <optional>
#include <utility>

#include "core/ref_counts.h"
#include "core/type_id.h"

namespace kivoui::core {

namespace detail {

// Shared counting of model and view handles; `View` selects dec_view on drop.
template <bool View>
class Counted {
 public:
  Counted() = default;
  Counted(WeakCounts counts, WindowId window, EntityId id) : counts_(std::move(counts)), window_(window), id_(id) {}
  Counted(const Counted& o) : counts_(o.counts_), window_(o.window_), id_(o.id_) { inc(); }
  Counted(Counted&& o) noexcept : counts_(std::move(o.counts_)), window_(o.window_), id_(o.id_) {}
  Counted& operator=(const Counted& o) {
    if (this != &o) {
      Counted copy(o);
      swap(copy);
    }
    return *this;
  }
  Counted& operator=(Counted&& o) noexcept {
    if (this != &o) {
      Counted moved(std::move(o));
      swap(moved);
    }
    return *this;
  }
  ~Counted() { dec(); }

  EntityId id() const { return id_; }
  WindowId window_id() const { return window_; }
  const WeakCounts& counts() const { return counts_; }
  bool is_attached() const { return !counts_.expired(); }

 protected:
  // Adopts one count that the caller has already added.
  struct Adopt {};
  void inc() const {
    with_counts(counts_, [&](RefCounts& c) { c.inc_entity(id_); });
  }
  void dec() {
    if constexpr (View) {
      with_counts(counts_, [&](RefCounts& c) { c.dec_view(window_, id_); });
    } else {
      with_counts(counts_, [&](RefCounts& c) { c.dec_model(id_); });
    }
    counts_.reset();
  }
  void swap(Counted& o) noexcept {
    std::swap(counts_, o.counts_);
    std::swap(window_, o.window_);
    std::swap(id_, o.id_);
  }

  WeakCounts counts_;
  WindowId window_;
  EntityId id_;
};

}  // namespace detail

class AnyModelHandle;
class AnyViewHandle;

template <class T>
class ModelHandle : public detail::Counted<false> {
 public:
  ModelHandle() = default;
  // Counts the new handle (the count block must exist).
  static ModelHandle create(const std::shared_ptr<CountBlock>& block, EntityId id) {
    with_counts(block, [&](RefCounts& c) { c.inc_entity(id); });
    return ModelHandle(block, id);
  }
  AnyModelHandle into_any() &&;
  friend bool operator==(const ModelHandle& a, const ModelHandle& b) { return a.id() == b.id(); }

 private:
  friend class AnyModelHandle;
  ModelHandle(WeakCounts counts, EntityId id) : Counted(std::move(counts), WindowId{}, id) {}
};

class AnyModelHandle : public detail::Counted<false> {
 public:
  AnyModelHandle() = default;
  const TypeId& type() const { return *type_; }

  // Consumes the handle; a typed handle when the type matches, else none (the count is dropped).
  template <class T>
  std::optional<ModelHandle<T>> downcast() && {
    AnyModelHandle self(std::move(*this));
    if (!self.type_ || *self.type_ != TypeId::of<T>()) return std::nullopt;
    if (self.counts_.expired()) return std::nullopt;
    return ModelHandle<T>(std::move(self.counts_), self.id_);  // the count moves with it
  }

 private:
  template <class T>
  friend class ModelHandle;
  AnyModelHandle(WeakCounts counts, EntityId id, TypeId type) : Counted(std::move(counts), WindowId{}, id), type_(type) {}
  std::optional<TypeId> type_;
};

template <class T>
AnyModelHandle ModelHandle<T>::into_any() && {
  ModelHandle self(std::move(*this));
  return AnyModelHandle(std::move(self.counts_), self.id_, TypeId::of<T>());
}

template <class T>
class ViewHandle : public detail::Counted<true> {
 public:
  ViewHandle() = default;
  static ViewHandle create(const std::shared_ptr<CountBlock>& block, WindowId window, EntityId id) {
    with_counts(block, [&](RefCounts& c) { c.inc_entity(id); });
    return ViewHandle(block, window, id);
  }
  AnyViewHandle into_any() &&;
  ViewKey key() const { return {window_id(), id()}; }
  friend bool operator==(const ViewHandle& a, const ViewHandle& b) { return a.key() == b.key(); }

 private:
  friend class AnyViewHandle;
  ViewHandle(WeakCounts counts, WindowId window, EntityId id) : Counted(std::move(counts), window, id) {}
};

class AnyViewHandle : public detail::Counted<true> {
 public:
  AnyViewHandle() = default;
  const TypeId& type() const { return *type_; }
  ViewKey key() const { return {window_id(), id()}; }

  template <class T>
  std::optional<ViewHandle<T>> downcast() && {
    AnyViewHandle self(std::move(*this));
    if (!self.type_ || *self.type_ != TypeId::of<T>()) return std::nullopt;
    if (self.counts_.expired()) return std::nullopt;
    return ViewHandle<T>(std::move(self.counts_), self.window_, self.id_);
  }

 private:
  template <class T>
  friend class ViewHandle;
  AnyViewHandle(WeakCounts counts, WindowId window, EntityId id, TypeId type)
      : Counted(std::move(counts), window, id), type_(type) {}
  std::optional<TypeId> type_;
};

template <class T>
AnyViewHandle ViewHandle<T>::into_any() && {
  ViewHandle self(std::move(*this));
  return AnyViewHandle(std::move(self.counts_), self.window_, self.id_, TypeId::of<T>());
}

}  // namespace kivoui::core
