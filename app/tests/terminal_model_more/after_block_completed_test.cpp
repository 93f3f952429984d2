// The report of a finished user command: its completion summary, its secret count and the delay
// from the shell's CommandFinished to its next prompt.
#include <gtest/gtest.h>

#include <chrono>

#include "terminal/model/block/block.h"
#include "terminal/model/blocks/completion_summary.h"
#include "terminal_model_more/list_model_fixture.h"

namespace kivo::terminal::model {
namespace {

using namespace std::chrono_literals;

class AfterBlockCompleted : public ListModelFixture {
protected:
    // Bootstrapped, then one user command that prints a secret.
    void run_user_command() {
        bootstrap();
        send_hook(R"({"hook":"CommandFinished","value":{"exit_code":0,"next_block_id":"user-1"}})");
        send_hook(R"({"hook":"Precmd","value":{"pwd":"/home/me"}})");
        send_hook(R"({"hook":"Preexec","value":{"command":"cat keys"}})");
        feed("key AKIAIOSFODNN7EXAMPLE\r\n");
        send_hook(R"({"hook":"CommandFinished","value":{"exit_code":3,"next_block_id":"user-2"}})");
    }
    const block::Block& finished() const { return list_->blocks()[list_->blocks().size() - 2]; }
};

TEST_F(AfterBlockCompleted, CarriesTheSummarySecretsAndDelay) {
    run_user_command();
    ASSERT_EQ(finished().id(), "user-1");
    const auto event = after_block_completed_event(finished(), 1500us);
    EXPECT_EQ(event.block_id, "user-1");
    EXPECT_EQ(event.exit_code, 3);
    EXPECT_EQ(event.redacted_secrets, 1u);
    EXPECT_EQ(event.precmd_delay, std::chrono::nanoseconds(1500us));
    ASSERT_TRUE(event.summary);
    EXPECT_EQ(event.summary->kind, blocks::CompletionKind::UserCommand);
    ASSERT_TRUE(event.summary->user_command);
    EXPECT_NE(event.summary->user_command->output.find("key "), std::string::npos);
    EXPECT_EQ(event.summary->user_command->redacted_output.find("AKIAIOSFODNN7EXAMPLE"), std::string::npos);
}

TEST_F(AfterBlockCompleted, TheNextPromptReportsTheBlockWithTheDelaySinceItFinished) {
    run_user_command();
    events();
    send_hook(R"({"hook":"Precmd","value":{"pwd":"/home/me"}})");
    auto reports = events_of<terminal_event::AfterBlockCompleted>();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].block_id, "user-1");
    EXPECT_EQ(reports[0].redacted_secrets, 1u);
    ASSERT_TRUE(reports[0].summary);
    EXPECT_EQ(reports[0].summary->kind, blocks::CompletionKind::UserCommand);
    ASSERT_TRUE(reports[0].precmd_delay);
    EXPECT_GE(*reports[0].precmd_delay, std::chrono::nanoseconds::zero());
    EXPECT_LT(*reports[0].precmd_delay, 10s);

    // A prompt redrawn without a command finishing between: same block, no delay measured.
    send_hook(R"({"hook":"Precmd","value":{}})");
    reports = events_of<terminal_event::AfterBlockCompleted>();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].precmd_delay);
}

}  // namespace
}  // namespace kivo::terminal::model
