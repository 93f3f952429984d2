// Program stops for violated invariants.
//
// `fatal` logs the message at error level, hands it to the crash-reporting hook (when one is
// installed) and aborts. It never returns; callers state the invariant in the message.
#pragma once

#include <string_view>

namespace kivo {

// Called with the message before the abort; must be async-signal tolerant only in the sense that
// it runs once, on the failing thread.
using FatalHook = void (*)(std::string_view message);

void set_fatal_hook(FatalHook hook);

[[noreturn]] void fatal(std::string_view message);

}  // namespace kivo
