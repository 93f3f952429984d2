/*
 * Defines the grid operations' non-empty defaults, which break a batch into single calls, in
 * order.
 */
#include "terminal/model/ansi/handler.h"

namespace kivo::terminal::model::ansi {

void GridOperations::input_ascii(std::string_view run) {
    // Without the unsigned char step, a negative char would sign-extend.
    for (const char c : run) input(static_cast<char32_t>(static_cast<unsigned char>(c)));
}

void GridOperations::input_text(const TextRun& run) {
    for (const char32_t c : run.chars) input(c);
}

void GridOperations::terminal_attributes(std::span<const Attr> attrs) {
    for (const Attr& attr : attrs) terminal_attribute(attr);
}

void GridOperations::end_synchronized_update() {
    unset_mode(Mode{Mode::Kind::SyncOutput});
}

}  // namespace kivo::terminal::model::ansi
