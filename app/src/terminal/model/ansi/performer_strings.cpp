// DCS and SOS/PM/APC strings: shell-integration hooks, tmux control mode, kitty graphics.
#include <string>

#include "channel/state.h"
#include "log.h"
#include "terminal/model/ansi/performer.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/utf8_text.h"
#include "terminal/model/tmux/control_mode.h"
#include "features/feature_flag.h"

namespace kivo::terminal::model::ansi {
namespace {

// Gathers DCS and APC strings byte by byte and acts on them once they end. The parser drives two
// sequences, hook, put, unhook and sos_pm_apc_start, put, end; their buffers and flags live in the
// Processor because a Performer is rebuilt for each parser call and a string may span several. A
// string over its limit is dropped whole, never delivered cut short.
spdlog::logger& logger() {
    static const auto instance = kivo::log::get("kivo::terminal::model::ansi");
    return *instance;
}

}  // namespace

void Performer::hook(const Params& params, const Intermediates&, bool, std::uint8_t final_byte) {
    // DCS 1000 p opens tmux's control mode (tmux -CC).
    if (final_byte == 'p' && params.group_count() == 1 && params.group(0).size() == 1 && params.group(0)[0] == 1000 &&
        kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::SSHTmuxWrapper)) {
        logger().debug("Entering tmux control mode, pending pane information.");
        processor_.tmux_ = std::make_unique<tmux::ControlMode>();
        // Makes interrupted() true so the parser can stop here; Processor::advance then gives the
        // remaining bytes to tmux_ and reports the start.
        processor_.interrupted_ = true;
    }
    // Recorded for unknown strings too, since unhook chooses the action from this byte alone.
    processor_.dcs_final_ = final_byte;
    processor_.dcs_data_.clear();
    processor_.dcs_overflow_ = false;
}

void Performer::put(std::uint8_t byte) {
    std::string& data = processor_.dcs_data_;
    // A string of exactly kMaxDcsBytes still fits; the next byte sets the flag, and later ones are
    // discarded without growing the buffer.
    if (data.size() >= Processor::kMaxDcsBytes) [[unlikely]] {
        processor_.dcs_overflow_ = true;
        return;
    }
    data.push_back(static_cast<char>(byte));
}

void Performer::unhook() {
    std::string& data = processor_.dcs_data_;
    const std::uint8_t final_byte = processor_.dcs_final_;
    // Tested first so that a truncated payload never reaches a hook.
    if (processor_.dcs_overflow_) {
        logger().warn("Dropped a DCS string longer than {} bytes", Processor::kMaxDcsBytes);
    } else if (final_byte == 'd' || final_byte == 'f') {
        const std::string text = utf8_lossy(data);
        if (is_development_channel()) {
            logger().debug("Received DCS string with JSON payload: {}", text);
        } else {
            logger().debug("Received DCS string");
        }
        if (final_byte == 'd') {
            handler_.receive_hex_hook(text);
        } else {
            handler_.receive_plain_hook(text);
        }
    }
    data.clear();
    processor_.dcs_overflow_ = false;
}

void Performer::sos_pm_apc_start(std::uint8_t introducer) {
    switch (introducer) {
        case 'X': processor_.string_kind_ = Processor::StringKind::Sos; break;
        case '^': processor_.string_kind_ = Processor::StringKind::Pm; break;
        default:
            processor_.string_kind_ = Processor::StringKind::Apc;
            // Only APC content is stored, so only this branch needs a clean buffer.
            processor_.apc_data_.clear();
            processor_.apc_overflow_ = false;
            break;
    }
}

void Performer::sos_pm_apc_put(std::uint8_t byte) {
    // SOS and PM content is skipped, as are bytes arriving while no string is open.
    if (processor_.string_kind_ != Processor::StringKind::Apc) return;
    std::string& data = processor_.apc_data_;
    if (data.size() >= Processor::kMaxApcBytes) [[unlikely]] {
        processor_.apc_overflow_ = true;
        return;
    }
    data.push_back(static_cast<char>(byte));
}

void Performer::sos_pm_apc_end() {
    if (processor_.string_kind_ == Processor::StringKind::Apc) {
        std::string& data = processor_.apc_data_;
        if (processor_.apc_overflow_) {
            logger().warn("Dropped an APC string longer than {} bytes", Processor::kMaxApcBytes);
        } else if (!data.empty() && data.front() == 'G') {  // kitty's graphics protocol
            // The leading 'G' is stripped. The view points into data, so the buffer may be cleared
            // only after this call returns.
            handler_.kitty_graphics_command(writer_, std::string_view(data).substr(1));
        }
        data.clear();
        processor_.apc_overflow_ = false;
    }
    processor_.string_kind_ = Processor::StringKind::None;
}

}  // namespace kivo::terminal::model::ansi
