#include "ai/terminal_agent_models.h"

#include "errors/report_error.h"
#include "settings/ai.h"

namespace kivo::ai {

using settings::ai::AISettings;

namespace {

bool locked_by(const AISettings& ai) {
  return !(ai.get<settings::ai::IsAnyAIEnabled>() && ai.get<settings::ai::AIAutoDetectionEnabled>());
}

}  // namespace

BlocklistAIInputModel BlocklistAIInputModel::create(Context& cx) {
  if (!cx.app.has_singleton_model<AISettings>()) return BlocklistAIInputModel(false, false);
  auto ai = cx.app.get_singleton_model<AISettings>();
  BlocklistAIInputModel model(true, true);
  model.input_type_locked_ = locked_by(cx.app.read_model(ai));
  // Only a change of auto-detection re-locks: a change of the AI switch alone waits for the next one.
  cx.subscribe<AISettings::Event>(ai, [ai](BlocklistAIInputModel& m, const AISettings::Event& event, Context& mcx) {
    if (!event.is<settings::ai::AIAutoDetectionEnabled>()) return;
    m.set_input_type(m.input_type_, locked_by(mcx.app.read_model(ai)), mcx);
  });
  return model;
}

void BlocklistAIInputModel::set_input_type(std::uint8_t type, bool locked, Context& cx) {
  if (type == input_type_ && locked == input_type_locked_) return;
  if (locked) {
    last_unlocked_switch_.reset();
  } else if (type != 0) {
    last_unlocked_switch_ = std::chrono::steady_clock::now();
  }
  if (type == 0) {
    last_unlocked_switch_.reset();
  } else if (type != input_type_ && cx.app.has_singleton_model<AISettings>()) {
    auto ai = cx.app.get_singleton_model<AISettings>();
    const std::uint64_t entered = cx.app.read_model(ai).get<settings::ai::EnteredAgentModeNumTimes>();
    auto counted = settings::set_setting<AISettings, settings::ai::EnteredAgentModeNumTimes>(cx.app, entered + 1);
    if (!counted) kivo_core::errors::report_error({counted.error().display(), {}}, "kivo::ai::blocklist::input_model");
  }
  input_type_ = type;
  input_type_locked_ = locked;
  cx.emit(type);
}

std::string agent_command_text(std::string_view command, bool powershell) {
  if (!powershell) return std::string(command);
  constexpr std::string_view blank = " \t\r\n\f\v";
  const std::size_t begin = command.find_first_not_of(blank);
  if (begin == std::string_view::npos) return {};
  const std::string_view trimmed = command.substr(begin, command.find_last_not_of(blank) - begin + 1);
  if (trimmed.find('\n') == std::string_view::npos) return std::string(trimmed);
  return ". { " + std::string(trimmed) + " }";
}

std::string AIContextModel::attachment_label() const {
  if (selected_text_) return "selected text attached";
  const std::size_t blocks = attached_blocks_.size();
  if (blocks == 0) return {};
  if (blocks == 1) return "1 block attached";
  return std::to_string(blocks) + " blocks attached";
}

std::string AIContextModel::prompt_text() const { return text_.value_or("") + " " + attachment_label(); }

}  // namespace kivo::ai
