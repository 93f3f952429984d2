// Saved blocks rebuilt: their prompt data applied, their command and output bytes replayed
// through a processor into the list as live output would arrive.
#include <nlohmann/json.hpp>

#include "log.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"

namespace kivo::terminal::model::blocks {
namespace {

auto logger() { return log::get("kivo::terminal::model::blocks"); }

// Text that fails to parse becomes a discarded value instead of throwing, so it gives none, as
// does anything that is not an object. All three fields must be present as strings; one that is
// missing or of another type drops the metadata as a whole.
std::optional<block::AiMetadata> read_ai_metadata(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  // The pointers lead into `j`, so they hold only as long as it lives.
  auto field = [&](const char* key) -> const std::string* {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const std::string* action = field("action_id");
  const std::string* conversation = field("conversation_id");
  const std::string* phase = field("conversation_phase");
  if (action == nullptr || conversation == nullptr || phase == nullptr) return std::nullopt;
  // Blocks an AI action ran are shown by its AI block, not in the list.
  return block::AiMetadata{*action, *conversation, *phase, true};
}

// More lenient than the metadata reader: a field that is missing keeps its default, as does a flag
// or separator of the wrong type. Only text that is not a JSON object gives none.
std::optional<block::PromptSnapshot> read_prompt_snapshot(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  block::PromptSnapshot snapshot;
  // Kept as JSON text, whatever type the value has.
  if (auto it = j.find("chips"); it != j.end()) snapshot.chips_json = it->dump();
  if (auto it = j.find("same_line_prompt_enabled"); it != j.end() && it->is_boolean()) {
    snapshot.same_line_prompt_enabled = it->get<bool>();
  }
  if (auto it = j.find("separator"); it != j.end() && it->is_string()) snapshot.separator = it->get<std::string>();
  return snapshot;
}

}  // namespace

// Replays the saved items in order, then appends one fresh block for the KivoInput stage. That
// append happens even with nothing to restore, so the list never leaves here empty;
// restore_scrollback_blocks depends on this when it asks for the last block.
BlockList::BlockList(std::span<const RestoredItem> restored, block::BlockOptions options, block::BlockEvents events)
    : options_(std::move(options)), events_(std::move(events)), early_output_(events_.terminal) {
  stage_ = BootstrapStage::RestoreBlocks;
  if (!restored.empty()) {
    // The last item decides the time even if the loop below skips it, so a block saved without a
    // completion time leaves this empty.
    if (const auto* ai = std::get_if<RestoredAiBlock>(&restored.back())) {
      restored_session_time_ = ai->time;
    } else {
      restored_session_time_ = std::get<block::SerializedBlock>(restored.back()).completed_ts;
    }
    ansi::Processor processor;
    bool any_ai_block = false;
    for (const RestoredItem& item : restored) {
      if (const auto* ai = std::get_if<RestoredAiBlock>(&item)) {
        // The key is the index the next block will get. With one block restored so far, two AI
        // blocks in a row both go under key 1, in their saved order.
        restored_ai_blocks_[blocks_.size()].push_back(*ai);
        any_ai_block = true;
        continue;
      }
      const auto& record = std::get<block::SerializedBlock>(item);
      if (!record.start_ts || !record.completed_ts) {
        logger()->warn("Tried to restore a block that was either not started or not completed");
        continue;
      }
      restore_block(record, BootstrapStage::RestoreBlocks, processor);
    }
    // With AI blocks the separator goes in once their views exist, after them.
    if (!any_ai_block) heights_.push({height_item::RestoredSessionSeparator{1.5}});
  }
  append_block(new_block_id(), BootstrapStage::KivoInput, nullptr);
  stage_ = BootstrapStage::KivoInput;
  blocks_.back().start_new_output();
}

// Appends a block with the saved prompt data and replays as much as the record holds: the prompt
// alone without a start time, command and output but no finish without a completion time,
// otherwise everything up to the exit code and saved times.
void BlockList::restore_block(const block::SerializedBlock& record, BootstrapStage stage, ansi::Processor& processor) {
  const ansi::PrecmdValue precmd{
      .pwd = record.pwd,
      .ps1 = record.ps1,
      .ps1_is_encoded = std::nullopt,
      .honor_ps1 = record.honor_ps1,
      .rprompt = record.rprompt,
      .git_branch = record.git_branch,
      .virtual_env = record.virtual_env,
      .conda_env = record.conda_env,
      .kube_config = std::nullopt,
      .session_id = record.session_id,
  };
  append_block(record.id, stage, &precmd);
  Block& restored = blocks_.back();
  if (record.shell_host) restored.set_shell_host(record.shell_host);
  restored.header().restore_honor_ps1(record.honor_ps1);
  const std::size_t index = blocks_.size() - 1;
  if (!record.start_ts) {
    update_block_height(index);
    return;
  }
  // Replies to queries inside saved bytes go nowhere: this is a replay.
  ansi::DiscardingReplyWriter discard;
  if (record.is_background) {
    restored.start_as_background(std::nullopt);
  } else {
    restored.start_new_output();
  }
  if (record.ai_metadata) restored.ai_metadata = read_ai_metadata(*record.ai_metadata);
  processor.advance(*this, record.stylized_command, discard);
  // Execution starts between the two replays, so the command bytes arrive before it and the output
  // bytes after it. Output of a record that neither executed nor ran in the background is left
  // out.
  if (record.did_execute) {
    Block& active = blocks_.back();
    // Read only now, since the replay above delivers the command, and before the repair; the last
    // block is then looked up again rather than reused.
    const std::string command = active.header().command_text({});
    if (stage_ == BootstrapStage::PostBootstrapPrecmd) repair_command_from_background_block();
    blocks_.back().start_execution(command);
    processor.advance(*this, record.stylized_output, discard);
  } else if (record.is_background) {
    processor.advance(*this, record.stylized_output, discard);
  }
  Block& block = blocks_.back();
  // After the replay, which stamps the block as starting now.
  block.set_start_ts(*record.start_ts);
  // A block that is still running stays unfinished, and its exit code and prompt snapshot are not
  // applied.
  if (!record.completed_ts) {
    update_block_height(blocks_.size() - 1);
    return;
  }
  // Finishing comes first, so that the saved completion time is the one that stays.
  block.finish(record.exit_code);
  block.set_completed_ts(*record.completed_ts);
  update_block_height(blocks_.size() - 1);
  send_after_block_completed(block);
  if (record.prompt_snapshot) {
    block.prompt_snapshot = read_prompt_snapshot(*record.prompt_snapshot);
    if (block.prompt_snapshot) logger()->debug("Restored prompt: {}", *record.prompt_snapshot);
  }
}

// Finishes the current last block if its output is still open, so the replayed blocks follow a
// closed one. The stage moves on even when there are no records.
void BlockList::restore_scrollback_blocks(std::span<const block::SerializedBlock> records) {
  if (!blocks_.back().output_grid().finished()) {
    blocks_.back().finish(0);
    update_block_height(blocks_.size() - 1);
  }
  stage_ = BootstrapStage::Bootstrapped;
  if (records.empty()) return;
  ansi::Processor processor;
  // Stops before the last record, which is restored separately below and may lack its times. With
  // a single record the test is 1 < 1, so control goes straight there.
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    if (!records[i].start_ts || !records[i].completed_ts) {
      logger()->warn("A non-active scrollback block was either not started or not completed");
      continue;
    }
    restore_block(records[i], BootstrapStage::PostBootstrapPrecmd, processor);
  }
  // The sharer's active block, which may still be running.
  restore_block(records.back(), BootstrapStage::PostBootstrapPrecmd, processor);
}

}  // namespace kivo::terminal::model::blocks
