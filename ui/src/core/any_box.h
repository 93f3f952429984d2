// An owned value of any type, with its type identity: the boxed event values, task outputs and
// actions that travel through the effect queue and the task table. Move-only; holds move-only
// values too (unlike std::any).
#pragma once

#include <memory>
#include <typeinfo>
#include <utility>

#include "core/type_id.h"

namespace kivoui {

class AnyBox {
 public:
  AnyBox() = default;
  template <class T>
  static AnyBox make(T value) {
    AnyBox box;
    box.holder_ = std::make_unique<Holder<std::decay_t<T>>>(std::move(value));
    return box;
  }

  explicit operator bool() const { return holder_ != nullptr; }
  const std::type_info& type() const { return holder_ ? holder_->type() : typeid(void); }
  TypeId type_id() const { return TypeId::of_value(type()); }

  template <class T>
  bool is() const { return holder_ && holder_->type() == typeid(T); }
  // Null when empty or of another type.
  template <class T>
  T* get() { return is<T>() ? &static_cast<Holder<T>*>(holder_.get())->value : nullptr; }
  template <class T>
  const T* get() const { return is<T>() ? &static_cast<const Holder<T>*>(holder_.get())->value : nullptr; }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
    virtual const std::type_info& type() const = 0;
  };
  template <class T>
  struct Holder final : HolderBase {
    explicit Holder(T v) : value(std::move(v)) {}
    const std::type_info& type() const override { return typeid(T); }
    T value;
  };
  std::unique_ptr<HolderBase> holder_;
};

}  // namespace kivoui
