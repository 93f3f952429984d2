// The block-list side of a model over one stand-alone grid: that grid receives output, and the
// active block's command, working directory and pending in-band commands are whatever the test
// sets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "terminal/model/terminal_model.h"

namespace kivo::terminal::model {

class OneGridHooks final : public BlockListHooks {
public:
    explicit OneGridHooks(grid::GridHandler& grid) : grid_(grid) {}
    CommandType command_finished(const ansi::CommandFinishedValue&) override { return {}; }
    void precmd(const ansi::PrecmdValue&) override {}
    void preexec(const ansi::PreexecValue&) override {}
    void clear_gap() override {}
    void input_buffer(const ansi::InputBufferValue&) override {}
    BootstrapStage bootstrap_stage() const override { return BootstrapStage::Bootstrapped; }
    void set_bootstrap_stage(BootstrapStage) override {}
    void start_new_shell_block() override {}
    std::string active_block_command() const override { return command; }
    void resize(grid::GridSize) override {}
    grid::GridHandler& receiving_grid() override { return grid_; }
    std::optional<std::string> active_block_pwd() const override { return pwd; }
    std::vector<std::string> restored_block_commands() const override { return restored; }
    bool in_band_commands_pending() const override { return in_band_pending; }
    std::optional<std::string> pwd;
    std::string command;
    std::vector<std::string> restored;
    bool in_band_pending = false;

private:
    grid::GridHandler& grid_;
};

}  // namespace kivo::terminal::model
