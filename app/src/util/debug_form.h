// The diagnostic form in which logs and error reports print values: a record as
// "Name { field: value, other: value }", a variant with one payload as "Name(payload)", a variant
// without payload as its name, an optional as "None" or "Some(value)", a text in double quotes
// (text::debug_quoted of kivo_util).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo::util::debug_form {

// Builds "Name { a: 1, b: 2 }"; a record without fields prints as "Name".
class Record {
 public:
  explicit Record(std::string_view name) : text_(name) {}
  Record& field(std::string_view name, std::string_view value) {
    text_ += fields_ == 0 ? " { " : ", ";
    text_ += name;
    text_ += ": ";
    text_ += value;
    ++fields_;
    return *this;
  }
  std::string finish() const { return fields_ == 0 ? text_ : text_ + " }"; }

 private:
  std::string text_;
  int fields_ = 0;
};

inline std::string tuple(std::string_view name, std::string_view payload) {
  return std::string(name) + "(" + std::string(payload) + ")";
}

template <class T, class Print>
std::string optional(const std::optional<T>& value, Print&& print) {
  return value ? tuple("Some", print(*value)) : std::string("None");
}

}  // namespace kivo::util::debug_form
