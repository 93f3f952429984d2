// The key-binding context of the active block: bootstrap, alternate screen, block state and the
// 50 ms long-running latch.
#include <gtest/gtest.h>

#include <chrono>

#include "terminal/model/block/block.h"
#include "terminal_grid/block_fixture.h"
#include "terminal_model_more/model_fixture.h"

namespace kivo::terminal::model {
namespace {

using block::Block;
using namespace std::chrono_literals;

class StatusHooks final : public BlockListHooks {
public:
    explicit StatusHooks(grid::GridHandler& grid) : grid_(grid) {}
    CommandType command_finished(const ansi::CommandFinishedValue&) override { return {}; }
    void precmd(const ansi::PrecmdValue&) override {}
    void preexec(const ansi::PreexecValue&) override {}
    void clear_gap() override {}
    void input_buffer(const ansi::InputBufferValue&) override {}
    BootstrapStage bootstrap_stage() const override { return stage; }
    void set_bootstrap_stage(BootstrapStage) override {}
    void start_new_shell_block() override {}
    std::string active_block_command() const override { return {}; }
    void resize(grid::GridSize) override {}
    grid::GridHandler& receiving_grid() override { return grid_; }
    const Block* active_block_if_any() const override { return active; }
    BootstrapStage stage = BootstrapStage::PostBootstrapPrecmd;
    const Block* active = nullptr;

private:
    grid::GridHandler& grid_;
};

class ActiveStatus : public ::testing::Test {
protected:
    ActiveStatus() {
        auto [listener, receivers] = make_event_listener();
        receivers_ = std::make_unique<EventListenerReceivers>(std::move(receivers));
        auto list = std::make_unique<grid::GridHandler>(size_, 100, [](grid::GridEvent) {}, false, true, true);
        hooks_ = std::make_unique<StatusHooks>(*list);
        model_ = std::make_unique<TerminalModel>(std::move(listener), TerminalModelOptions{size_}, std::move(list),
                                                 hooks_.get());
        hooks_->active = &block_;
    }
    ActiveBlockStatus status() const { return model_->active_block_status(); }

    const grid::GridSize size_{10, 40, 8, 16};
    block::testing::BlockHarness harness_;
    Block block_ = harness_.make();
    std::unique_ptr<EventListenerReceivers> receivers_;
    std::unique_ptr<StatusHooks> hooks_;
    std::unique_ptr<TerminalModel> model_;
};

TEST_F(ActiveStatus, BootstrapAndAlternateScreenComeFirst) {
    for (BootstrapStage stage : {BootstrapStage::RestoreBlocks, BootstrapStage::KivoInput, BootstrapStage::ScriptExecution}) {
        hooks_->stage = stage;
        EXPECT_EQ(status(), ActiveBlockStatus::NotBootstrapped);
    }
    hooks_->stage = BootstrapStage::Bootstrapped;
    EXPECT_EQ(status(), ActiveBlockStatus::Normal);
    model_->enter_alt_screen(true);
    EXPECT_EQ(status(), ActiveBlockStatus::AltScreen);
    hooks_->stage = BootstrapStage::KivoInput;
    EXPECT_EQ(status(), ActiveBlockStatus::NotBootstrapped);
}

TEST_F(ActiveStatus, RunningBlockLatchesAfterFiftyMilliseconds) {
    EXPECT_EQ(status(), ActiveBlockStatus::Normal);  // no start yet
    block_.start_execution("sleep 1");
    block_.header().set_start_instant(std::chrono::steady_clock::now());
    EXPECT_EQ(status(), ActiveBlockStatus::Normal);
    EXPECT_FALSE(block_.long_running());
    block_.header().set_start_instant(std::chrono::steady_clock::now() - 60ms);
    EXPECT_EQ(status(), ActiveBlockStatus::LongRunning);
    EXPECT_TRUE(block_.long_running());
    // Latched: a later start instant does not take it back.
    block_.header().set_start_instant(std::chrono::steady_clock::now());
    EXPECT_EQ(status(), ActiveBlockStatus::LongRunning);
    block_.finish(0);
    EXPECT_EQ(status(), ActiveBlockStatus::Normal);
}

TEST_F(ActiveStatus, BackgroundBlockIsLongRunningUntilItsOwnFlagIsSet) {
    block_.start_as_background(std::nullopt);
    ASSERT_EQ(block_.state(), block::BlockState::Background);
    EXPECT_EQ(status(), ActiveBlockStatus::LongRunning);
    block_.latch_long_running();
    EXPECT_EQ(status(), ActiveBlockStatus::Normal);
}

// The block list always holds a block; a list without one is a broken invariant, not a status.
TEST_F(ActiveStatus, AnEmptyBlockListStopsTheProgram) {
    hooks_->active = nullptr;
    EXPECT_DEATH((void)status(), "Blocklist should not be empty");
}

}  // namespace
}  // namespace kivo::terminal::model
