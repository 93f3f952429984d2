// What the model keeps and reports of the session as the shell's hooks arrive over a real block
// list: the pending session information, the bootstrap stages, the ordered events of a sharer and
// the log line of a bootstrapped session.
#include <gtest/gtest.h>

#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/model/block/block.h"
#include "terminal_grid/grid_fixture.h"
#include "terminal_model_more/list_model_fixture.h"

namespace kivo::terminal::model {
namespace {

// Session 9, unlike the 7 that bootstrap() announces, so a test that sends both has two distinct
// sessions.
constexpr std::string_view kInitShell =
    R"({"hook":"InitShell","value":{"session_id":9,"shell":"zsh","is_subshell":false,"user":"u","hostname":"h"}})";

class HookSession : public ListModelFixture {};

TEST_F(HookSession, InitShellTakesTheTmuxInstallationAndNamesTheActiveBlock) {
    // The state is kept only while the terminal's own tmux flow for SSH runs, not in a tmux the
    // user started, and InitShell takes it.
    model_->handle_tmux_event(ansi::TmuxModelEvent::Started);
    send_hook(R"({"hook":"SshTmuxInstaller","value":"kivo"})");
    send_hook(kInitShell);
    ASSERT_TRUE(model_->pending_session_info());
    EXPECT_FALSE(model_->pending_session_info()->tmux_installation);

    // Replaces the context left by the Started event with one marked as begun by the program. The
    // two hooks that follow are the same as before, so only this flag accounts for the different
    // outcome.
    model_->set_tmux_context(TmuxControlModeContext{.started_by_program = true});
    send_hook(R"({"hook":"SshTmuxInstaller","value":"kivo"})");
    send_hook(kInitShell);
    const auto& info = model_->pending_session_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->tmux_installation, ansi::parse_tmux_installation_state("kivo").value());
    EXPECT_TRUE(info->tmux_control_mode);
    // The list is not bootstrapped yet, so the id is that of the block still last after the hook.
    // Once a bootstrap is complete, InitShell appends a block and the id names the one before it.
    EXPECT_EQ(info->init_block_id, list_->blocks().back().id());
    send_hook(kInitShell);
    EXPECT_FALSE(model_->pending_session_info()->tmux_installation);  // taken by the first
}

// The SSH hook's connection is held until an InitShell with is_subshell set moves it into that
// shell's subshell_info. The second InitShell has no SSH hook before it, so its subshell_info
// exists but carries no connection.
TEST_F(HookSession, ASubshellKeepsTheSshConnectionItRunsOver) {
    send_hook(R"({"hook":"SSH","value":{"socket_path":"/tmp/s","remote_shell":"zsh"}})");
    send_hook(R"({"hook":"InitShell","value":{"session_id":9,"shell":"zsh","is_subshell":true,"user":"u","hostname":"h"}})");
    const auto& info = model_->pending_session_info();
    ASSERT_TRUE(info && info->subshell_info && info->subshell_info->ssh_connection_info);
    EXPECT_EQ(info->subshell_info->ssh_connection_info->socket_path, "/tmp/s");
    EXPECT_EQ(info->subshell_info->ssh_connection_info->remote_shell, "zsh");
    send_hook(R"({"hook":"InitShell","value":{"session_id":9,"shell":"zsh","is_subshell":true,"user":"u","hostname":"h"}})");
    EXPECT_FALSE(model_->pending_session_info()->subshell_info->ssh_connection_info);  // taken
}

TEST_F(HookSession, AnUnsupportedSubshellIsReportedUnlessTheUserStartedTmux) {
    // Each call empties the event channel, so it counts only what was reported since the call
    // before; that is why the count can fall back to 0 after an earlier 1.
    const auto unavailable = [&] { return events_of<terminal_event::RemoteKivoificationIsUnavailable>().size(); };
    const std::string_view init_subshell = R"({"hook":"InitSubshell","value":{"shell":"tcsh"}})";
    send_hook(init_subshell);
    EXPECT_EQ(unavailable(), 1u);
    model_->handle_tmux_event(ansi::TmuxModelEvent::Started);  // the user's own tmux
    send_hook(init_subshell);
    EXPECT_EQ(unavailable(), 0u);
    model_->set_tmux_context(TmuxControlModeContext{.started_by_program = true});
    send_hook(init_subshell);
    EXPECT_EQ(unavailable(), 1u);
}

TEST_F(HookSession, AShellStartedInABootstrappedSessionBeginsItsBootstrapAgain) {
    bootstrap();
    ASSERT_EQ(list_->bootstrap_stage(), BootstrapStage::Bootstrapped);
    // Count and id are read before the hook, because InitShell appends a block here: the count
    // must grow by one, and init_block_id must name the block that was last until then, not the
    // new one.
    const std::size_t blocks = list_->blocks().size();
    const std::string before = list_->blocks().back().id();
    send_hook(kInitShell);
    EXPECT_EQ(list_->bootstrap_stage(), BootstrapStage::KivoInput);
    ASSERT_EQ(list_->blocks().size(), blocks + 1);
    EXPECT_EQ(model_->pending_session_info()->init_block_id, before);
    // The bootstrap input's end then moves on to the script, as for the first shell.
    send_hook(R"({"hook":"CommandFinished","value":{"exit_code":0,"next_block_id":"sub-script"}})");
    EXPECT_EQ(list_->bootstrap_stage(), BootstrapStage::ScriptExecution);
}

TEST_F(HookSession, BootstrappedLogsTheSessionWithoutItsAliasesOrNames) {
    // The capture has to be in place before bootstrap() runs, since the line is written while its
    // hooks are handled.
    grid::testing::LogCapture log{"kivo::terminal::model::terminal_model"};
    bootstrap();
    const std::string text = log.text();
    EXPECT_NE(text.find("info SessionInfo { session_id: SessionId(7), shell: Shell { shell_type: Bash, version: "
                        "Some(\"5.2\")"),
              std::string::npos)
        << text;
    // The counts follow from kBootstrapped: one alias, an empty abbreviations string, and the
    // function names f and g separated by a newline. The text hunter2 is part of the alias's
    // command, so its absence below shows that the definition itself is not logged.
    EXPECT_NE(text.find("aliases: 1 entries, abbreviations: 0 entries, function_names: 2 names"), std::string::npos);
    EXPECT_NE(text.find("environment_variable_names: 2 names"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

// Holds the channel in a base class so that it is built before the fixture that needs its sender;
// as a plain member of SharerHooks it would be constructed only after ListModelFixture.
struct OrderedChannel {
    std::pair<OrderedEventSender, kivo::sync::Receiver<OrderedTerminalEvent>> ordered =
        kivo::sync::unbounded<OrderedTerminalEvent>();
};

// Bases are built in the order listed, so OrderedChannel must stay first: the constructor reads
// ordered.first while initialising ListModelFixture.
class SharerHooks : protected OrderedChannel, public ListModelFixture {
protected:
    SharerHooks() : ListModelFixture(options(ordered.first)) {}
    static TerminalModelOptions options(OrderedEventSender sender) {
        TerminalModelOptions o{{24, 80, 8, 16}};
        o.shared_session_status = SharedSessionStatus::ActiveSharer;
        o.ordered_events = std::move(sender);
        return o;
    }
};

TEST_F(SharerHooks, CommandFinishedReachesTheViewers) {
    send_hook(R"({"hook":"CommandFinished","value":{"exit_code":3,"next_block_id":"next"}})");
    std::vector<OrderedTerminalEvent> finished;
    // Other kinds of ordered event are taken off the channel and discarded, so the count below
    // covers CommandFinished alone.
    while (auto e = ordered.second.try_recv()) {
        if (std::holds_alternative<ordered_event::CommandFinished>(*e)) finished.push_back(std::move(*e));
    }
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(name(finished[0]), "CommandFinished");
    EXPECT_EQ(std::get<ordered_event::CommandFinished>(finished[0]).value, (ansi::CommandFinishedValue{3, "next"}));
    EXPECT_EQ(name(OrderedTerminalEvent{ordered_event::Resize{}}), "Resize");
}

}  // namespace
}  // namespace kivo::terminal::model
