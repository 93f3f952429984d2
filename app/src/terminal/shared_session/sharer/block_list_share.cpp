#include "terminal/shared_session/sharer/block_list_share.h"

#include <chrono>
#include <memory>

#include "terminal/long_running.h"
#include "terminal/model/block/serialized_block.h"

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

std::string BlockListShare::serialized_block(std::size_t index) const {
  return model::block::SerializedBlock::from_block(blocks_.blocks()[index]).to_json();
}

std::function<std::string()> BlockListShare::copy_block(std::size_t index) const {
  auto copy = std::make_shared<const model::block::SerializedBlock>(
      model::block::SerializedBlock::from_block(blocks_.blocks()[index]));
  return [copy] { return copy->to_json(); };
}

bool BlockListShare::last_block_long_running() const {
  const auto& blocks = blocks_.blocks();
  return !blocks.empty() && terminal::is_long_running(blocks.back(), std::chrono::steady_clock::now());
}

}  // namespace kivo::terminal::shared_session::sharer
