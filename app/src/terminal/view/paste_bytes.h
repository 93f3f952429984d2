// The bytes a paste sends to a running program.
#pragma once

#include <string>
#include <string_view>

namespace kivo::terminal::view {

// Line breaks become carriage returns, as typed Enter keys. In bracketed-paste mode the text is
// wrapped in ESC [ 200 ~ and ESC [ 201 ~, and control characters other than tab and the line
// breaks are dropped, so pasted text can neither end the bracket early nor type a key the program
// would act on.
std::string bytes_to_paste(std::string_view text, bool bracketed);

}  // namespace kivo::terminal::view
