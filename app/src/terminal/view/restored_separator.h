// The label of the band in front of blocks restored from an earlier session.
#pragma once

#include <optional>
#include <string>

#include "terminal/model/block/local_date_time.h"

namespace kivo::terminal::view {

// "Previous session from Mon Mar 4 at 9:05 PM" in the time's own offset, or "Previous session"
// when the restored blocks carry no time.
std::string restored_separator_text(const std::optional<model::block::LocalDateTime>& time);

}  // namespace kivo::terminal::view
