// Typed actions: values that key bindings carry and views handle along the responder chain.
//
// An action type derives from `ActionBase<Self>`; handlers are found by the action's type.
#pragma once

#include <memory>
#include <string>

#include "core/type_id.h"

namespace kivoui {

class Action {
 public:
  virtual ~Action() = default;
  virtual TypeId type() const = 0;
  // Used in log records.
  virtual std::string debug() const = 0;
};

template <class Self>
class ActionBase : public Action {
 public:
  TypeId type() const override { return TypeId::of<Self>(); }
  std::string debug() const override { return TypeId::of<Self>().name(); }
};

using SharedAction = std::shared_ptr<const Action>;

}  // namespace kivoui
