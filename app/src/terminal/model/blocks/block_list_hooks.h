// The block-list steps the shell's hooks drive, and the bootstrap stages they move a session
// through. The terminal model calls them; the block list implements them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/terminal_model_events.h"

namespace kivo::terminal::model {

namespace block {
class Block;
}  // namespace block

// Bootstrap stages of the block list, as the hooks move them.
// Stored blocks carry these numbers.
enum class BootstrapStage : std::uint8_t {
    RestoreBlocks = 0,
    KivoInput = 1,
    ScriptExecution = 2,
    Bootstrapped = 3,
    PostBootstrapPrecmd = 4,
};

// The shell has reported in: its Bootstrapped hook came, with or without the prompt after it.
inline bool is_bootstrapped(BootstrapStage stage) {
    return stage == BootstrapStage::Bootstrapped || stage == BootstrapStage::PostBootstrapPrecmd;
}

// The block-list steps the hooks drive, beyond the terminal operations. The block list
// implements it; the model calls it with the model's lock held.
class BlockListHooks {
public:
    virtual ~BlockListHooks() = default;
    // Finishes the active block; returns how the finished block's command came to run.
    virtual CommandType command_finished(const ansi::CommandFinishedValue& value) = 0;
    virtual void precmd(const ansi::PrecmdValue& value) = 0;
    virtual void preexec(const ansi::PreexecValue& value) = 0;
    virtual void clear_gap() = 0;
    virtual void input_buffer(const ansi::InputBufferValue& value) = 0;
    virtual BootstrapStage bootstrap_stage() const = 0;
    virtual void set_bootstrap_stage(BootstrapStage stage) = 0;
    // InitShell in a bootstrapped session: finish the active block and append a new one.
    virtual void start_new_shell_block() = 0;
    // Text of the active block's command (the spawning command of a subshell).
    virtual std::string active_block_command() const = 0;
    virtual void resize(grid::GridSize size) = 0;
    // The same without reflowing any row: a shared-session viewer keeps the sharer's line breaks.
    virtual void resize_without_reflow(grid::GridSize size) { resize(size); }
    // The grid that currently receives output in the active block.
    virtual grid::GridHandler& receiving_grid() = 0;
    // Where an inline image or kitty command lands; none drops it without a reply.
    virtual grid::GridHandler* image_grid() { return &receiving_grid(); }
    // Bash before 4.0 cannot report its input buffer faithfully: its typeahead is dropped.
    virtual void set_old_bash(bool /*old*/) {}
    // Typeahead comes from the shell's report, or (a shell that cannot report its input buffer)
    // from matching what was typed against the output.
    virtual void set_typeahead_mode(bool /*input_matching*/) {}
    // The working directory the active block reported (OSC 1337 file transfers land there).
    virtual std::optional<std::string> active_block_pwd() const { return std::nullopt; }
    // Every grid whose image placements a kitty delete reaches: each block's command grid while
    // it has not run, its output grid otherwise.
    virtual void for_each_image_grid(const std::function<void(grid::GridHandler&)>& visit) { visit(receiving_grid()); }
    // The block at an index of the list, or null past its end.
    virtual const block::Block* block_at(std::size_t /*index*/) const { return nullptr; }
    // A sharer stopped hiding secrets: every grid of the blocks from `first_block` on shows them
    // (and is redrawn), and the list lays itself out again.
    virtual void reveal_secrets_from(std::size_t /*first_block*/) {}
    // A command was sent for the active block (a shared session's executor ran it): the block
    // starts executing.
    virtual void start_active_block_execution() {}
    // The commands of the blocks restored from the last session (not background blocks), in
    // block order, for the Bootstrapped event.
    virtual std::vector<std::string> restored_block_commands() const { return {}; }
    // The list's last block (null only for a list without blocks).
    virtual const block::Block* active_block_if_any() const { return nullptr; }
    // Commands the terminal itself started in the shell that have not finished yet.
    virtual bool in_band_commands_pending() const { return false; }
};

}  // namespace kivo::terminal::model
