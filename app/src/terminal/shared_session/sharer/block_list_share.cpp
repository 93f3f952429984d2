#include "terminal/shared_session/sharer/block_list_share.h"

#include <chrono>
#include <memory>

#include "terminal/long_running.h"
#include "settings/safe_mode_settings.h"
#include "terminal/model/block/serialized_block.h"
#include "terminal/model/secrets.h"
#include "terminal/shared_session/sharer/output_redaction.h"

namespace kivo::terminal::shared_session::sharer {

bool BlockListShare::is_shareable(std::size_t index) const {
  const auto& block = blocks_.blocks()[index];
  if (block.is_in_band_command() || block.is_hidden()) return false;
  switch (block.bootstrap_stage()) {
    case model::BootstrapStage::RestoreBlocks:
    case model::BootstrapStage::Bootstrapped:
    case model::BootstrapStage::PostBootstrapPrecmd: return true;
    case model::BootstrapStage::KivoInput:
    case model::BootstrapStage::ScriptExecution: return false;
  }
  return false;
}

namespace {

// What viewers get of a block: with safe mode on, its command and output hide their secrets as
// the live output does (the prompts are serialised with the grid's own redaction).
std::string for_viewers(model::block::SerializedBlock& serialized, bool safe_mode) {
  if (safe_mode) {
    const auto matcher = model::secrets::default_matcher();
    OutputRedactor().redact(serialized.stylized_command, *matcher);
    OutputRedactor().redact(serialized.stylized_output, *matcher);
  }
  return serialized.to_json();
}

bool safe_mode_on() { return safe_mode_settings::SafeModeMirror::instance().safe_mode_enabled(); }

}  // namespace

std::string BlockListShare::serialized_block(std::size_t index) const {
  auto serialized = model::block::SerializedBlock::from_block(blocks_.blocks()[index]);
  return for_viewers(serialized, safe_mode_on());
}

// Only the copy is made here, under the caller's lock; the scan runs with the serialisation.
std::function<std::string()> BlockListShare::copy_block(std::size_t index) const {
  auto copy = std::make_shared<model::block::SerializedBlock>(model::block::SerializedBlock::from_block(blocks_.blocks()[index]));
  return [copy, safe_mode = safe_mode_on()] { return for_viewers(*copy, safe_mode); };
}

bool BlockListShare::last_block_long_running() const {
  const auto& blocks = blocks_.blocks();
  return !blocks.empty() && terminal::is_long_running(blocks.back(), std::chrono::steady_clock::now());
}

}  // namespace kivo::terminal::shared_session::sharer
