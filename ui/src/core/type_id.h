// Run-time type identity of models, views, actions and metadata, with a readable full name.
#pragma once

#include <string>
#include <typeindex>
#include <typeinfo>

namespace kivoui {

class TypeId {
 public:
  template <class T>
  static TypeId of() { return TypeId(typeid(T)); }
  static TypeId of_value(const std::type_info& info) { return TypeId(info); }

  // The demangled full name ("kivoui::fonts::Cache").
  std::string name() const;
  std::type_index index() const { return index_; }
  friend bool operator==(const TypeId&, const TypeId&) = default;

 private:
  explicit TypeId(const std::type_info& info) : index_(info) {}
  std::type_index index_;
};

}  // namespace kivoui

template <>
struct std::hash<kivoui::TypeId> {
  std::size_t operator()(const kivoui::TypeId& t) const noexcept { return std::hash<std::type_index>{}(t.index()); }
};
