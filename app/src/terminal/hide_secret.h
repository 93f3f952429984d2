// Hiding a revealed secret again from the terminal view: the secret and every other secret of
// the same grid with identical text, so one secret never stays readable elsewhere in the output.
#pragma once

#include <expected>

#include "terminal/model/grid/grid_handler.h"

namespace kivo::terminal {

std::expected<void, model::secrets::SecretError> hide_secret_and_its_copies(model::grid::GridHandler& grid,
                                                                            model::secrets::SecretHandle handle);

}  // namespace kivo::terminal
