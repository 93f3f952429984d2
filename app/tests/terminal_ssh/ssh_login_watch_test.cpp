// The SSH login watch over a real block list: an ssh command's output, as a remote host sends it,
// goes through the real processor, and the watch reports when the login has ended.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "terminal/model/block/block.h"
#include "terminal_model_more/list_model_fixture.h"

namespace kivo::terminal::model {
namespace {

using S = SshLoginState;

class SshLoginWatch : public ListModelFixture {
protected:
    SshLoginWatch() : ListModelFixture(TerminalModelOptions{{24, 80, 8, 16}}) { bootstrap(); }

    // The shell's prompt, then `command` starts running in the active block.
    void run(std::string_view command, std::string_view next_block_id) {
        send_hook(fmt::format(R"({{"hook":"CommandFinished","value":{{"exit_code":0,"next_block_id":"{}"}}}})",
                              next_block_id));
        send_hook(R"({"hook":"Precmd","value":{"pwd":"/home/me"}})");
        feed(command);
        send_hook(fmt::format(R"({{"hook":"Preexec","value":{{"command":"{}"}}}})", command));
        feed("\r\n");
    }

    std::vector<S> detected() {
        std::vector<S> out;
        for (const auto& e : events_of<terminal_event::DetectedEndOfSshLogin>()) out.push_back(e.state);
        return out;
    }
};

// Each step feeds the output (one read), then, when asked, re-checks as after the user typed.
struct Step {
    std::string output;
    bool user_typed = false;
    std::vector<S> expected;
};

TEST_F(SshLoginWatch, EndsAtLastLoginAShellPromptOrAnAnsweredPrompt) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"last login", {{"Welcome\r\nLast login: Mon Dec 21 09:12:44 2026 from 10.0.0.1\r\nPassword: ", false, {S::ReadyToKivoify}},
                        {"more\r\n", true, {}}}},
        // Key-based login on a host that prints no "Last login:" line: its shell prompt ends it.
        {"prompt, no last login", {{"Welcome to Ubuntu 24.04 LTS\r\n\r\n * Documentation:  https://help.ubuntu.com\r\n", false, {}},
                                   {"\x1b]0;me@host: ~\x07\x1b[01;32mme@host\x1b[00m:\x1b[01;34m~\x1b[00m$ ", false, {S::ReadyToKivoify}}}},
        {"starship prompt", {{"\r\n~ \xe2\x9d\xaf ", false, {S::ReadyToKivoify}}}},
        {"password, answered", {{"me@host's password: ", false, {S::RecheckBeforeKivoifying}},
                                {"\r\n", false, {}},  // still the password line: not reported again
                                {"", true, {S::ReadyToKivoify}}}},
        {"host key then password", {{"The authenticity of host 'host (10.0.0.2)' can't be established.\r\n"
                                     "Are you sure you want to continue connecting (yes/no/[fingerprint])? ", false,
                                     {S::RecheckBeforeKivoifying}},
                                    {"yes\r\nPlease type 'yes', 'no' or the fingerprint: ", false, {}}}},
        // Nothing conclusive: a re-check as after typing sends the watch back to its start, so the
        // next prompt is reported again.
        {"inconclusive", {{"connecting...\r\n", false, {}},
                          {"Enter passphrase for key '/home/me/.ssh/id_ed25519': ", false, {S::RecheckBeforeKivoifying}},
                          {"\r\nno such identity\r\nstill waiting", true, {}},
                          {"\r\nAllow access? ", false, {S::RecheckBeforeKivoifying}}}},
        {"presence", {{"Confirm user presence for key ED25519-SK SHA256:abc", false, {S::RecheckBeforeKivoifying}}}},
        // Two blanks after the prompt character, or none, are no prompt end.
        {"near prompts", {{"me@host:~$  ", false, {}}, {"\r\nme@host:~$", false, {}}, {"\r\nPASSWORD:", false, {}}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = fmt::format("ssh-{}", n++);
        run("ssh me@host", id);
        events();
        model_->start_ssh_login_watch();
        for (const auto& step : c.steps) {
            if (!step.output.empty()) feed(step.output);
            if (step.user_typed) model_->check_ssh_login(true);
            EXPECT_EQ(detected(), step.expected) << c.name << " / " << step.output;
        }
    }
}

TEST_F(SshLoginWatch, BelongsToTheBlockItStartedOn) {
    run("ssh me@host", "first");
    model_->start_ssh_login_watch();
    feed("me@host's password: ");
    EXPECT_EQ(detected(), std::vector<S>{S::RecheckBeforeKivoifying});
    // The same command again in the next block: the first block's watch does not follow it.
    run("ssh me@host", "second");
    feed("Last login: Sun Dec 27 00:01:02 2026\r\nme@host:~$ ");
    model_->check_ssh_login(true);
    EXPECT_TRUE(detected().empty());
    model_->start_ssh_login_watch();
    feed("\r\nme@host:~$ ");
    EXPECT_EQ(detected(), std::vector<S>{S::ReadyToKivoify});
}

// The watch reads only what is new since its last look; a long banner read line by line still
// has its "Last login:" line found, also once the output grid has dropped rows at its limit, and
// a prompt wrapped over two rows counts as one line.
TEST_F(SshLoginWatch, FindsTheLoginEndInLongOutputReadPieceByPiece) {
    run("ssh me@host", "banner");
    model_->start_ssh_login_watch();
    for (int i = 0; i < 1100; ++i) feed(fmt::format("banner line {}\r\n", i));
    EXPECT_GT(list_->active_block().output_grid().grid().dropped_rows(), 0u);
    EXPECT_TRUE(detected().empty());
    feed("Last login: Sun Dec 27 00:01:02 2026 from 10.0.0.1\r\nWelcome back\r\n");
    EXPECT_EQ(detected(), std::vector<S>{S::ReadyToKivoify});

    // The line's start decides ("Enter " asks for input) though only its end arrives later.
    run("ssh me@host", "wrapped");
    model_->start_ssh_login_watch();
    feed("hello\r\nEnter " + std::string(160, 'x'));
    EXPECT_EQ(detected(), std::vector<S>{S::RecheckBeforeKivoifying});
    feed(" $ ");
    EXPECT_TRUE(detected().empty());
}

}  // namespace
}  // namespace kivo::terminal::model
