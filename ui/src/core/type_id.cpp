/*
 * Demangles a type's name through the C++ ABI call; the owner frees its malloc'ed result, and a
 * failure yields the raw name.
 */
#include "core/type_id.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace kivoui {

std::string TypeId::name() const {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(index_.name(), nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(index_.name());
}

}  // namespace kivoui
