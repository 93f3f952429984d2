/*
 * Sets the log filter, then installs the console sink, logs the channel state and version, and
 * returns a default-made result.
 */
#include "start.h"

#include "channel/state.h"
#include "log.h"

#ifndef KIVO_VERSION
// Used only when the build defines no version.
#define KIVO_VERSION "0.0.0"
#endif

namespace kivo {

program::ProgramResult start() {
  log::set_filter(log::filter_from_environment("info"));
  log::install_console_sink();
  static const auto logger = log::get("kivo");
  logger->info("Starting kivo with channel state {} and version {}",
               kivo_core::channel::ChannelState::debug_description(), KIVO_VERSION);
  return {};
}

}  // namespace kivo
