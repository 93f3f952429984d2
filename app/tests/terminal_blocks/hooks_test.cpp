/*
 * Tests how shell hook messages travel from raw text to typed DProtoHook values and on to a
 * terminal model. JSON reading and writing come first, then the ways a hook can be carried: hex,
 * plain JSON and key/value fields. Later tests replay stored hooks into step callbacks, push whole
 * escape sequences through the processor into a TerminalModel, and build event records from
 * decoded values. Many failures show up only as logged text, so a LogCapture has to be alive while
 * the code under test runs, and its text is compared by substring.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "channel/state.h"
#include "terminal/event_listener.h"
#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/terminal_model.h"
#include "terminal/model/block/serialized_block.h"
#include "terminal_grid/grid_fixture.h"

namespace {

using kivo::terminal::model::block::encode_hex;

using namespace kivo::terminal::model::ansi;
using testing::HasSubstr;

// Collects what the processor, the hook reader and the terminal model log while it lives.
struct LogCapture : kivo::terminal::model::grid::testing::LogCapture {
  LogCapture()
      : kivo::terminal::model::grid::testing::LogCapture{"kivo::terminal::model::ansi",
                                                         "kivo::terminal::model::ansi::dcs_hooks",
                                                         "kivo::terminal::model::terminal_model"} {}
};

// The refused messages are as much a part of the contract as the accepted ones: they fix how
// strict the reader is about names, types, missing fields and duplicates.
TEST(HookMessages, ReadsOrRefusesEachMessage) {
  struct Case {
    std::string_view json;
    bool readable;
  };
  // An absent pwd is fine but a null one is refused, and a repeated key is refused at both levels.
  // The exit code 2147483648 is one above the largest 32-bit signed value, while -1 fits. A value
  // may also be an array with the fields in order, as in [3,"precmd-1-2"]. Of the three refused
  // Bootstrapped messages, the first lacks keywords, the second has a start time that is not a
  // number, and the third gives it as a JSON number instead of a string. Whitespace after the
  // closing brace is allowed, other text is not.
  const Case cases[] = {
      {R"({"hook":"Clear","value":{}})", true},
      {R"({"hook":"Clear","value":{"unrelated":1}})", true},
      {R"({"hook":"Clear"})", false},
      {R"({"hook":"Precmd","value":{}})", true},
      {R"({"hook":"Precmd","value":{"pwd":null}})", false},
      {R"({"hook":"precmd","value":{}})", false},
      {R"({"hook":"ClearOnNextBlock","value":{}})", false},
      {R"({"hook":"Clear","value":{},"hook":"Clear"})", false},
      {R"({"hook":"Precmd","value":{"pwd":"/a","pwd":"/b"}})", false},
      {R"({"hook":"CommandFinished","value":{"exit_code":2147483648,"next_block_id":"x"}})", false},
      {R"({"hook":"CommandFinished","value":{"exit_code":-1,"next_block_id":"x"}})", true},
      {R"({"hook":"CommandFinished","value":{"exit_code":1}})", false},
      {R"({"hook":"CommandFinished","value":[3,"precmd-1-2"]})", true},
      {R"({"hook":"InitShell","value":{"session_id":-4,"shell":"bash"}})", false},
      {R"({"hook":"Bootstrapped","value":{"histfile":"","home_dir":"","path":"","aliases":"","abbreviations":"","function_names":"","env_var_names":"","builtins":"","shell_version":""}})", false},
      {R"({"hook":"Bootstrapped","value":{"histfile":"","home_dir":"","path":"","aliases":"","abbreviations":"","function_names":"","env_var_names":"","builtins":"","keywords":"","shell_version":"","rcfiles_start_time":"soon"}})", false},
      {R"({"hook":"Bootstrapped","value":{"histfile":"","home_dir":"","path":"","aliases":"","abbreviations":"","function_names":"","env_var_names":"","builtins":"","keywords":"","shell_version":"","rcfiles_start_time":12.5}})", false},
      {R"({"hook":"SshTmuxInstaller","value":"kivo"})", true},
      {R"({"hook":"Clear","value":{}} x)", false},
      {"{\"hook\":\"Clear\",\"value\":{}}\n\t \r", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_hook_json(c.json).has_value(), c.readable) << c.json;
  }
}

TEST(HookMessages, ConvertsValues) {
  auto precmd = read_hook_json(R"({"hook":"Precmd","value":{"pwd":"   ","git_branch":"main","session_id":7}})");
  ASSERT_TRUE(precmd);
  EXPECT_EQ(precmd->name(), "Precmd");
  // A pwd made only of spaces counts as no value, so code that uses it does not have to deal with
  // a blank directory.
  EXPECT_EQ(precmd->as<PrecmdValue>()->pwd, std::nullopt);
  EXPECT_EQ(precmd->as<PrecmdValue>()->git_branch, "main");
  EXPECT_EQ(precmd->as<PrecmdValue>()->session_id, 7u);

  auto boot = read_hook_json(
      R"({"hook":"Bootstrapped","value":{"histfile":"","home_dir":"/h","path":"","aliases":"","abbreviations":"","function_names":"","env_var_names":"","builtins":"","keywords":"","shell_version":"5","shell_options":"a  b a","rcfiles_start_time":"","rcfiles_end_time":"12.5"}})");
  ASSERT_TRUE(boot) << boot.error();
  const auto* b = boot->as<BootstrappedValue>();
  EXPECT_EQ(b->keywords, std::nullopt);
  EXPECT_EQ(b->home_dir, "/h");
  // The option text is split into words and kept as a set: "a  b a" has a double space and a
  // repeated word, and gives just a and b.
  EXPECT_EQ(b->shell_options, (WordSet{"a", "b"}));
  EXPECT_EQ(b->rcfiles_start_time, std::nullopt);
  // The time travels as a string and is converted here, so "12.5" becomes the number 12.5. The
  // same time sent as a bare JSON number is refused in the test above.
  EXPECT_EQ(b->rcfiles_end_time, 12.5);

  auto init = read_hook_json(R"({"hook":"InitShell","value":{"session_id":1,"shell":"zsh","user":" alice\u0000 "}})");
  ASSERT_TRUE(init) << init.error();
  // The sent name has a space in front and a NUL plus a space behind it. Both ends are stripped,
  // so only the letters remain.
  EXPECT_EQ(init->as<InitShellValue>()->user, "alice");

  auto missing = read_hook_json(
      R"({"hook":"RemoteKivoificationIsUnavailable","value":{"TmuxNotInstalled":{"os":"linux","pkg":"","shell":"bash","root_access":"is_root","writable_home":true}}})");
  ASSERT_TRUE(missing) << missing.error();
  // The single key inside the value, TmuxNotInstalled, picks the variant alternative. std::get
  // throws if another one was chosen, which fails the test. The short JSON names os and pkg land
  // in operating_system and package_manager.
  const auto& reason = std::get<unavailable::TmuxNotInstalled>(*missing->as<KivoificationUnavailableReason>());
  EXPECT_EQ(reason.details.operating_system, "linux");
  EXPECT_EQ(reason.details.package_manager, "");
  // A reason is written for telemetry in snake case, here as a JSON string with its quotes, unlike
  // the CamelCase key used when reading.
  EXPECT_EQ(unavailable_reason_telemetry_json(unavailable::TmuxFailed{}), "\"tmux_failed\"");

  EXPECT_EQ(parse_tmux_installation_state("kivo"), TmuxInstallationState::InstalledByKivoInPriorSession);
  // The match is case-sensitive, as it is for hook names.
  EXPECT_EQ(parse_tmux_installation_state("KIVO").error(), "Invalid TmuxInstallationState");
}

TEST(HookMessages, WritesJsonInDeclarationOrder) {
  // Only pwd is set; the other fields are written as null instead of being left out. The
  // comparison is on the exact text, so adding a field or changing the order breaks it.
  PrecmdValue precmd;
  precmd.pwd = "/tmp";
  EXPECT_EQ(write_hook_json(DProtoHook{precmd}),
            R"({"hook":"Precmd","value":{"pwd":"/tmp","ps1":null,"ps1_is_encoded":null,"honor_ps1":null,"rprompt":null,"git_branch":null,"virtual_env":null,"conda_env":null,"kube_config":null,"session_id":null}})");
}

TEST(HookEnvelopes, HexPayloads) {
  const std::string clear = R"({"hook": "Clear", "value": {}})";
  struct Case {
    std::string hex;
    std::optional<std::string_view> hook;  // nothing: no hook reaches the receiver
    std::string_view log;
  };
  std::string upper = encode_hex(clear);
  // Hex digits are plain ASCII, so they can go to toupper without a cast to unsigned char first.
  // Digits 0 to 9 stay as they are.
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  // Dropping one digit from an even-length string leaves an odd count. Inserting a newline among
  // the digits also makes the length odd, yet the expected error is the invalid character, so that
  // error has to win. A newline encoded as part of the payload is harmless, because it is then
  // just whitespace after the JSON.
  const Case cases[] = {
      {encode_hex(clear), "Clear", "Received Clear hook"},
      {upper, "Clear", "Received Clear hook"},
      {encode_hex(clear).substr(1), std::nullopt, "Error when decoding payload: Odd number of digits"},
      {encode_hex(clear).insert(4, "\n"), std::nullopt, "Error when decoding payload: Invalid character"},
      {encode_hex(clear + "\n"), "Clear", "Received Clear hook"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    std::optional<HookResult> received;
    // The outer optional tells whether the callback ran at all, the inner result whether the JSON
    // was readable. Bad hex stops before the callback and is only logged, so received stays empty.
    decode_hex_hook(c.hex, [&](HookResult r) { received = std::move(r); });
    if (c.hook) {
      ASSERT_TRUE(received && *received) << c.hex;
      EXPECT_EQ((*received)->name(), *c.hook);
    } else {
      EXPECT_FALSE(received) << c.hex;
    }
    EXPECT_THAT(log.text(), HasSubstr(c.log));
  }

  // Trailing characters: the receiver gets the JSON error and logs it.
  std::optional<HookResult> received;
  decode_hex_hook(encode_hex(clear + "x"), [&](HookResult r) { received = std::move(r); });
  ASSERT_TRUE(received);
  EXPECT_FALSE(*received);
  // Opened only after the decoding, so the text checked below can come only from
  // log_deserialize_error.
  LogCapture log;
  log_deserialize_error(received->error());
  EXPECT_THAT(log.text(), HasSubstr("Error when deserializing escape sequence data: "));
}

TEST(HookEnvelopes, PlainFormOnlyForItsFourHooks) {
  std::vector<std::string> carried;
  const auto carry = [&](DProtoHook hook) { carried.emplace_back(hook.name()); };
  {
    LogCapture log;
    // Of these messages only the first reaches carry. The Precmd is well formed but may not travel
    // in plain form, and the last one lacks its closing brace, so it is logged as malformed.
    receive_plain_hook_text(R"({"hook":"InitSubshell","value":{"shell":"bash"}})", carry);
    receive_plain_hook_text(R"({"hook":"Precmd","value":{}})", carry);
    EXPECT_THAT(log.text(), HasSubstr("Received non hex-encoded hook that is not SourcedRcFileForKivo"));
    receive_plain_hook_text(R"({"hook":"SourcedRcFileForKivo")", carry);
    EXPECT_THAT(log.text(), HasSubstr("Received malformed SourcedRcFileForKivo hook "));
  }
  EXPECT_EQ(carried, std::vector<std::string>{"InitSubshell"});
}

TEST(HookEnvelopes, ReleaseChannelsLogNoPayloadText) {
  // The channel state is set for the whole process, so this runs in a child process and leaves the
  // other tests on their own channel. A failed expectation in the child would not reach the
  // parent, so the outcome is passed back as the exit code. The general error wording must be
  // present, while the detail "Odd number" and the payload words "Nope" and "secret-text" must be
  // absent.
  EXPECT_EXIT(
      {
        kivo_core::channel::ChannelConfig config;
        config.channel = kivo_core::channel::Channel::Stable;
        kivo_core::channel::ChannelState::init(config);
        LogCapture log;
        decode_hex_hook("abc", [](HookResult) {});
        decode_hex_hook(encode_hex(R"({"hook":"Nope","value":"secret-text"})"),
                        [](HookResult r) { log_deserialize_error(r.error()); });
        receive_plain_hook_text(R"({"hook":"secret-text"})", [](DProtoHook) {});
        const std::string text = log.text();
        const bool short_forms = text.find("Error when decoding payload") != std::string::npos &&
                                 text.find("Odd number") == std::string::npos &&
                                 text.find("secret-text") == std::string::npos &&
                                 text.find("Nope") == std::string::npos;
        std::exit(short_forms ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(KeyValueHooks, DefaultsAndFieldConversions) {
  auto finished = DProtoHook::default_for_name("CommandFinished");
  ASSERT_TRUE(finished);
  const auto& id = finished->as<CommandFinishedValue>()->next_block_id;
  EXPECT_TRUE(id.starts_with("manual-"));
  // The prefix "manual-" is 7 characters long and 36 more follow it.
  EXPECT_EQ(id.size(), 7u + 36u);
  EXPECT_EQ(finished->as<CommandFinishedValue>()->exit_code, 0);
  EXPECT_FALSE(DProtoHook::default_for_name("RemoteKivoificationIsUnavailable"));
  EXPECT_FALSE(DProtoHook::default_for_name("precmd"));
  // A default-constructed PrecmdValue leaves this field unset, as the null in the writing test
  // shows. The default for a hook built from key/value fields sets it to true.
  EXPECT_EQ(DProtoHook::default_for_name("Precmd")->as<PrecmdValue>()->ps1_is_encoded, true);

  struct ExitCase {
    std::string_view text;
    std::int32_t expected;
  };
  // Text that does not fit a 32-bit signed integer, or is not wholly a number, gives 0 instead of
  // an error, so "1a" does not become 1. A leading plus sign is accepted. Each pass starts from a
  // new hook, so no result carries over to the next.
  for (const ExitCase c : {ExitCase{"2147483648", 0}, {"-", 0}, {"1a", 0}, {"-1", -1}, {"+7", 7}}) {
    DProtoHook hook = *DProtoHook::default_for_name("CommandFinished");
    dcs_hooks::set_hook_field(hook, "exit_code", c.text);
    EXPECT_EQ(hook.as<CommandFinishedValue>()->exit_code, c.expected) << c.text;
  }

  DProtoHook precmd = *DProtoHook::default_for_name("Precmd");
  dcs_hooks::set_hook_field(precmd, "pwd", "");
  EXPECT_EQ(precmd.as<PrecmdValue>()->pwd, std::nullopt);
  dcs_hooks::set_hook_field(precmd, "pwd", "/a");
  // A later field replaces the earlier one, whereas a JSON message that repeats pwd is refused as
  // a whole.
  dcs_hooks::set_hook_field(precmd, "pwd", "/b");
  EXPECT_EQ(precmd.as<PrecmdValue>()->pwd, "/b");
  // Bad text never becomes a partial value: "12x" is not read as 12. The Precmd field then holds
  // no value, while the InitShell field below, which is not optional, holds 0. Booleans are
  // case-sensitive too, so "TRUE" does not count as true.
  dcs_hooks::set_hook_field(precmd, "session_id", "12x");
  EXPECT_EQ(precmd.as<PrecmdValue>()->session_id, std::nullopt);
  dcs_hooks::set_hook_field(precmd, "honor_ps1", "TRUE");
  EXPECT_EQ(precmd.as<PrecmdValue>()->honor_ps1, std::nullopt);

  DProtoHook init = *DProtoHook::default_for_name("InitShell");
  dcs_hooks::set_hook_field(init, "session_id", "12x");
  dcs_hooks::set_hook_field(init, "is_subshell", "TRUE");
  EXPECT_EQ(init.as<InitShellValue>()->session_id, 0u);
  EXPECT_FALSE(init.as<InitShellValue>()->is_subshell);

  dcs_hooks::set_hook_field(precmd, "git_branch", "$'main'");
  EXPECT_EQ(precmd.as<PrecmdValue>()->git_branch, "main");
  // After C++ unescaping the field holds a shell $'...' string with backslash escapes. The quoting
  // is removed, \e becomes the ESC byte, and the \001 and \002 markers that readline uses around
  // non-printing prompt text are dropped.
  dcs_hooks::set_hook_field(precmd, "ps1", "$'\\001\\e[32m\\002> '");
  EXPECT_EQ(precmd.as<PrecmdValue>()->ps1, "\x1b[32m> ");

  DProtoHook boot = *DProtoHook::default_for_name("Bootstrapped");
  dcs_hooks::set_hook_field(boot, "shell_options", "");
  EXPECT_EQ(boot.as<BootstrappedValue>()->shell_options, WordSet{});

  LogCapture log;
  DProtoHook ssh = *DProtoHook::default_for_name("SSH");
  // Fields of the SSH hook cannot be set this way, so socket_path keeps its default.
  dcs_hooks::set_hook_field(ssh, "socket_path", "/s");
  EXPECT_EQ(ssh.as<SSHValue>()->socket_path, "");
  // The two warnings differ: the one for Precmd names the unknown field, the one for
  // CommandFinished does not.
  dcs_hooks::set_hook_field(precmd, "bogus", "1");
  dcs_hooks::set_hook_field(finished.value(), "bogus", "1");
  EXPECT_THAT(log.text(), HasSubstr("Tried to add unknown field bogus to Precmd"));
  EXPECT_THAT(log.text(), HasSubstr("Tried to add unknown field to CommandFinished"));
}

// Stored bytes replayed into a block list reach only its block-level steps; a single grid takes
// none of them. Both refuse a hex SourcedRcFileForKivo and check SshTmuxInstaller values.
TEST(HookEnvelopes, ReplayedHooks) {
  std::vector<std::string> steps_taken;
  ReplayedHookSteps steps;
  steps.command_finished = [&](const CommandFinishedValue& v) { steps_taken.push_back("finished " + std::to_string(v.exit_code)); };
  steps.precmd = [&](const PrecmdValue& v) { steps_taken.push_back("precmd " + v.pwd.value_or("")); };
  steps.preexec = [&](const PreexecValue& v) { steps_taken.push_back("preexec " + v.command); };
  steps.bootstrapped = [&] { steps_taken.push_back("bootstrapped"); };
  steps.input_buffer = [&](const InputBufferValue& v) { steps_taken.push_back("input " + v.buffer); };
  const char* messages[] = {
      R"({"hook":"CommandFinished","value":{"exit_code":3,"next_block_id":"b"}})",
      R"({"hook":"Precmd","value":{"pwd":"/srv"}})",
      R"({"hook":"Preexec","value":{"command":"ls"}})",
      R"({"hook":"Bootstrapped","value":{"histfile":"","home_dir":"","path":"","aliases":"","abbreviations":"","function_names":"","env_var_names":"","builtins":"","keywords":"","shell_version":""}})",
      R"({"hook":"InputBuffer","value":{"buffer":"gi"}})",
      R"({"hook":"Clear","value":{}})",
      R"({"hook":"FinishUpdate","value":{"update_id":"u"}})",
  };
  // Seven messages give five steps, in the order they were sent. Clear and FinishUpdate have no
  // callback in ReplayedHookSteps, so replaying them leaves no trace in the list.
  for (const char* json : messages) replay_hex_hook(encode_hex(json), &steps);
  EXPECT_EQ(steps_taken, (std::vector<std::string>{"finished 3", "precmd /srv", "preexec ls", "bootstrapped", "input gi"}));
  // Without this the five entries of the first pass would still be there, and the check for an
  // empty list after the pass with no steps would fail.
  steps_taken.clear();
  for (const char* json : messages) replay_hex_hook(encode_hex(json), nullptr);
  EXPECT_TRUE(steps_taken.empty());

  LogCapture log;
  replay_hex_hook(encode_hex(R"({"hook":"SourcedRcFileForKivo","value":{"shell":"bash"}})"), &steps);
  EXPECT_THAT(log.text(), HasSubstr("Received hex-encoded SourcedRcFileForKivo escape sequence."));
  replay_hex_hook(encode_hex(R"({"hook":"SshTmuxInstaller","value":"KIVO"})"), nullptr);
  EXPECT_THAT(log.text(), HasSubstr("Received invalid SSH tmux installer value"));
  replay_plain_hook(R"({"hook":"Precmd","value":{}})");
  EXPECT_THAT(log.text(), HasSubstr("Received non hex-encoded hook that is not SourcedRcFileForKivo"));
  EXPECT_TRUE(steps_taken.empty());
}

// Every carrier, as bytes of PTY output through the processor into a terminal model: which hook
// the model carries out (a FinishUpdate reports its id, an InitSubshell the shell), or the exact
// error a bad envelope gives. Nothing stops the session.
TEST(HookEnvelopes, CarriersThroughTheTerminalModel) {
  namespace model = kivo::terminal::model;
  const std::string finish = R"({"hook": "FinishUpdate", "value": {"update_id": "u-1"}})";
  const std::string subshell = R"({"hook": "InitSubshell", "value": {"shell": "zsh"}})";
  struct Case {
    std::string bytes;
    std::string_view reported;  // update id or subshell shell; empty: nothing reported
    std::string_view log;
  };
  // The DCS forms end in the single byte 0x9c or in ESC and a backslash, the OSC forms in BEL.
  // Marker d carries hex, f plain JSON, and k a hook built up in parts: A names it, B sets one
  // field, C completes it. The value in a B part runs to the end, so "a;b" keeps its semicolon.
  // The marker dx is still read as d, but the part marker AB is refused.
  const Case cases[] = {
      {"\x1bP$d" + encode_hex(finish) + "\x9c", "u-1", "Received FinishUpdate hook"},
      {"\x1bP$d" + encode_hex(finish) + "\x1b\\", "u-1", "Received FinishUpdate hook"},
      {"\x1b]9278;d;" + encode_hex(finish) + "\a", "u-1", "Received FinishUpdate hook"},
      {"\x1b]9278;dx;" + encode_hex(finish) + "\a", "u-1", "Received FinishUpdate hook"},
      {"\x1bPf" + subshell + "\x9c", "zsh", ""},
      {"\x1b]9278;f;" + subshell + "\a", "zsh", ""},
      {"\x1b]9278;k;A;FinishUpdate\a\x1b]9278;k;B;update_id;a;b\a\x1b]9278;k;C\a", "a;b", ""},
      {"\x1b]9278;k;A;FinishUpdate\a\x1b]9278;k;A;Nope\a\x1b]9278;k;C\a", "", "Creating of pending Nope hook failed"},
      {"\x1b]9278;k;B;update_id;x\a", "", "Tried to unexpectedly update pending hook"},
      {"\x1b]9278;k;C\a", "", "Unexpectedly received an end to receiving a pending hook"},
      {"\x1b]9278;k;AB;x\a", "", "Invalid marker \"AB\" received for pending shell hook OSC"},
      {"\x1b]9278;k;A\a", "", "Start pending hook OSC did not contain shell hook"},
      {"\x1b]9278\a", "", "Could not retrieve OSC JSON marker"},
      {"\x1b]9278;x;1\a", "", "Invalid OSC JSON marker found: x"},
      {"\x1b]9278;d\a", "", "Kivo OSC marker did not contain payload"},
      {"\x1b]9278;d;abc\a", "", "Error when decoding payload"},
      {"\x1b]9278;d;" + encode_hex("{\"hook\": \"Clear\"}") + "\a", "", "Error when deserializing escape sequence data"},
      {"\x1b]9278;f;" + finish + "\a", "", "Received non hex-encoded hook that is not SourcedRcFileForKivo"},
      {"\x1b]9278;f;{\a", "", "Received malformed SourcedRcFileForKivo hook"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Each case gets its own model and event channel, so a pending hook or an unread event cannot
    // leak into the next one.
    auto [listener, receivers] = kivo::terminal::make_event_listener();
    model::TerminalModel terminal(listener, model::TerminalModelOptions{{24, 80, 8, 16}},
                                  std::make_unique<model::ansi::GridOperations>(), nullptr);
    model::ansi::Processor processor;
    model::ansi::DiscardingReplyWriter writer;
    LogCapture log;
    {
      // The model is changed only while its lock is held. The block ends before the events are
      // read, so the lock is already released by then.
      std::lock_guard guard(terminal.lock());
      processor.advance(terminal, c.bytes + "after", writer);
    }
    std::string reported;
    // Drains the queue without blocking until it is empty. If several matching events arrived, the
    // last one would be kept; other event types are passed over.
    while (auto event = receivers.events.try_recv()) {
      if (const auto* update = std::get_if<model::terminal_event::FinishUpdate>(&*event)) reported = update->update_id;
      if (const auto* init = std::get_if<model::terminal_event::InitSubshell>(&*event)) reported = init->value.shell;
    }
    EXPECT_EQ(reported, c.reported);
    EXPECT_THAT(log.text(), HasSubstr(c.log));
  }
}

}  // namespace

#include "terminal/model/ansi/dcs_hooks_records.h"

namespace {

TEST(HookRecords, BuiltFromHooksWithTheirDiagnosticText) {
  using kivo::terminal::ShellType;
  EXPECT_EQ(init_subshell_event({"bash", "Linux"}), (InitSubshellEvent{ShellType::Bash, "Linux"}));
  // A shell name that is not recognised yields no event at all, not one with a placeholder type.
  EXPECT_FALSE(init_subshell_event({"unknown", std::nullopt}));
  EXPECT_EQ(debug_text(*init_ssh_event({"zsh", "Linux"})), "InitSshEvent { shell_type: zsh, uname: Linux }");
  EXPECT_FALSE(init_ssh_event({"pwsh", std::nullopt}));  // reported as unavailable instead
  EXPECT_EQ(debug_text(*sourced_rc_file_event({"fish", std::nullopt, false})),
            "SourcedRcFileInSubshellEvent { shell_type: fish, uname: None, tmux: false }");

  std::optional<TmuxControlModeOrigin> origin;
  // With no recorded origin a subshell is reported as unsupported, and also when the tmux session
  // was started for SSH. Only the user-initiated origin turns the report off.
  EXPECT_TRUE(reports_unsupported_subshell(origin));
  origin = tmux_origin::UserInitiated{};
  EXPECT_FALSE(reports_unsupported_subshell(origin));
  // A user-initiated origin has no place for the installation state, so recording one leaves its
  // text unchanged. The SSH origin below does store it, and its text then shows it.
  record_tmux_installation(origin, TmuxInstallationState::InstalledByUser);
  EXPECT_EQ(debug_text(*origin), "UserInitiated");
  // The start time is 5 ms after the clock's epoch, which makes the printed "5 ms" predictable.
  // The installation state starts out empty and is filled in by record_tmux_installation.
  origin = tmux_origin::KivoInitiatedForSsh{{std::chrono::system_clock::time_point(std::chrono::milliseconds(5)), {}}};
  EXPECT_TRUE(reports_unsupported_subshell(origin));
  record_tmux_installation(origin, TmuxInstallationState::InstalledByKivoInPriorSession);
  EXPECT_EQ(debug_text(*origin),
            "KivoInitiatedForSsh(KivoInitiatedTmuxControlMode { start_time: 5 ms, tmux_installation: "
            "InstalledByKivoInPriorSession })");
}

}  // namespace
