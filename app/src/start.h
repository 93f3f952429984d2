// The application entry: parses the command line and runs the application to its end.
#pragma once

#include "program/entry.h"

namespace kivo {

program::ProgramResult start();

}  // namespace kivo
