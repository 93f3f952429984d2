/*
 * Feeds JSON texts to read_hook_json and checks either the typed value it yields or the error text
 * it gives. Most tests are tables of a message and an expected piece of the error, run through
 * expect_case, where an empty error means the message must be read. The unavailable reasons have
 * many accepted forms, so helpers wrap a bare reason in its hook and unwrap the result. Values
 * that were read are then checked field by field where acceptance alone would not show that they
 * arrived.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <span>

#include <fmt/format.h>

#include "terminal/model/ansi/dcs_hooks.h"

namespace {

using namespace kivo::terminal::model::ansi;
using testing::HasSubstr;

// A failing message must fail with a text holding `error`; a readable one must be read.
struct Case {
  // Views suffice here because the tables hold string literals, which outlive them.
  std::string_view json;
  std::string_view error;  // empty: the message is read
};

void expect_case(std::string_view json, std::string_view error) {
  auto hook = read_hook_json(json);
  if (error.empty()) {
    // error() may be called only on a failed result, hence the check before it goes into the
    // message.
    EXPECT_TRUE(hook) << json << ": " << (hook ? "" : hook.error());
  } else {
    // ASSERT leaves only this function, so a table goes on with its next case; it also keeps
    // error() below from being called on a hook that was read.
    ASSERT_FALSE(hook) << json;
    EXPECT_THAT(hook.error(), HasSubstr(error)) << json;
  }
}

void expect_cases(std::span<const Case> cases) {
  for (const Case& c : cases) expect_case(c.json, c.error);
}

TEST(HookJson, WholeHookAsArrayOrWrongKind) {
  // The array form is a pair of name and value, so lengths 0, 1 and 3 fail with the length they
  // had. An empty array also serves as the value of Clear, which has no fields. Anything that is
  // neither an array nor an object gets the same error.
  const Case cases[] = {
      {R"(["Precmd", {"pwd": "/tmp"}])", ""},
      {R"(["Clear", []])", ""},
      {R"(["Precmd"])", "invalid length 1"},
      {R"([])", "invalid length 0"},
      {R"(["Clear", {}, {}])", "invalid length 3"},
      {R"(["Nope", {}])", "unknown variant `Nope`"},
      {R"(["Precmd", {"pwd": null}])", "invalid type for field `pwd`"},
      {R"("Precmd")", "expected internally tagged enum DProtoHook"},
      {R"(7)", "expected internally tagged enum DProtoHook"},
      {R"(null)", "expected internally tagged enum DProtoHook"},
  };
  expect_cases(cases);
  // The table shows only that the pair is accepted; this reads it again to see that pwd arrives.
  auto precmd = read_hook_json(R"(["Precmd", {"pwd": "/tmp"}])");
  ASSERT_TRUE(precmd);
  EXPECT_EQ(precmd->as<PrecmdValue>()->pwd, "/tmp");
}

TEST(HookJson, RecordArraysCheckTheirLength) {
  // The length in an error is not always the length sent. Precmd with four elements reports 9:
  // positions 4 to 8, counted from zero, have defaults, and position 9 is the first required one
  // that is missing. With two elements position 2 is already required, so it reports 2.
  // Bootstrapped needs 11 of its 19 elements, so 10 fails, and 20 is too many.
  const Case cases[] = {
      {R"({"hook":"InitSsh","value":["zsh"]})", "invalid length 1, expected struct InitSshValue with 2 elements"},
      {R"({"hook":"InitSsh","value":["zsh", null]})", ""},
      {R"({"hook":"InitSsh","value":["zsh", null, 1]})", "invalid length 3, expected struct InitSshValue with 2 elements"},
      {R"({"hook":"Preexec","value":["ls"]})", ""},
      {R"({"hook":"Preexec","value":["ls", "x"]})", "invalid length 2, expected struct PreexecValue with 1 element"},
      {R"({"hook":"Preexec","value":[]})", "invalid length 0, expected struct PreexecValue with 1 element"},
      {R"({"hook":"Clear","value":[1]})", "invalid length 1, expected struct ClearValue with 0 elements"},
      // Defaulted fields may be left off the end; the first missing required position is named.
      {R"({"hook":"InitShell","value":[1, "bash"]})", ""},
      {R"({"hook":"InitShell","value":[1]})", "invalid length 1, expected struct InitShellValue with 6 elements"},
      {R"({"hook":"Precmd","value":["/a", "$ "]})", "invalid length 2, expected struct PrecmdValue with 10 elements"},
      {R"({"hook":"Precmd","value":["/a", "$ ", null, null]})", "invalid length 9, expected struct PrecmdValue"},
      {R"({"hook":"Precmd","value":["/a", "$ ", null, null, "", "", "", "", "", null]})", ""},
      {R"({"hook":"Bootstrapped","value":["","","","","","","","","","",""]})", ""},
      {R"({"hook":"Bootstrapped","value":["","","","","","","","","",""]})",
       "invalid length 10, expected struct BootstrappedValue with 19 elements"},
      {R"({"hook":"Bootstrapped","value":["","","","","","","","","","","","","","","","","","","",""]})",
       "invalid length 20, expected struct BootstrappedValue with 19 elements"},
      {R"({"hook":"Bootstrapped","value":"x"})", "invalid type: string, expected struct BootstrappedValue"},
      {R"({"hook":"SshTmuxInstaller","value":3})", "expected a string"},
  };
  expect_cases(cases);
}

TEST(HookJson, RepeatedKeysFailOnlyWhereTheyNameAField) {
  // Unknown keys may repeat at any depth shown here, since their values are skipped. Aliases count
  // as the field they stand for: two `pkg` keys are reported as `package_manager`. A reason named
  // twice fails earlier, because its map must hold a single key.
  const Case cases[] = {
      {R"({"hook":"Clear","value":{},"hook":"Clear"})", "duplicate field `hook`"},
      {R"({"hook":"Clear","value":{},"value":{}})", "duplicate field `value`"},
      {R"({"hook":"Clear","value":{},"extra":1,"extra":2})", ""},
      {R"({"hook":"Preexec","value":{"command":"a","command":"b"}})", "duplicate field `command`"},
      {R"({"hook":"Preexec","value":{"command":"a","later":{"x":1,"x":2},"later":[]}})", ""},
      {R"({"hook":"Clear","value":{"a":1,"a":2}})", ""},
      {R"({"hook":"RemoteKivoificationIsUnavailable","value":{"Timeout":{},"Timeout":{}}})",
       "expected map with a single key"},
      {R"({"hook":"RemoteKivoificationIsUnavailable","value":{"UnsupportedTmuxVersion":{"os":"L","pkg":"a","shell":"s","pkg":"b"}}})",
       "duplicate field `package_manager`"},
      {R"({"hook":"RemoteKivoificationIsUnavailable","value":{"Timeout":{"is_tmux_install":true,"is_tmux_install":true,"is_shell_detection":true}}})",
       "duplicate field `is_tmux_install`"},
  };
  expect_cases(cases);
  // A repeated system key only drops the optional description.
  auto timeout = read_hook_json(
      R"({"hook":"RemoteKivoificationIsUnavailable","value":{"Timeout":{"is_tmux_install":true,"is_shell_detection":true,"os":"L","pkg":"a","shell":"s","shell":"t"}}})");
  ASSERT_TRUE(timeout) << timeout.error();
  EXPECT_EQ(std::get<unavailable::Timeout>(*timeout->as<KivoificationUnavailableReason>()).details, std::nullopt);
}

// The times travel as JSON strings holding a number. A bare 1.5 has the wrong type, a leading
// space makes the text invalid, and an empty string means no time.
TEST(HookJson, RcFileTimesAreNumberTexts) {
  const std::string required =
      R"("histfile":"","home_dir":"","path":"","aliases":"","abbreviations":"","function_names":"",)"
      R"("env_var_names":"","builtins":"","keywords":"","shell_version":"")";
  // Doubled braces are literal braces to fmt. The extra text follows a comma, so it must hold at
  // least one field for the result to be valid JSON.
  const auto boot = [&](std::string_view extra) {
    return fmt::format(R"({{"hook":"Bootstrapped","value":{{{},{}}}}})", required, extra);
  };
  const struct {
    // Owns its text, unlike Case, because boot returns a temporary string that a view would
    // outlive.
    std::string json;
    std::string_view error;
  } cases[] = {
      {boot(R"("rcfiles_start_time":"soon")"), "invalid float literal"},
      {boot(R"("rcfiles_end_time":" 1.5")"), "invalid float literal"},
      {boot(R"("rcfiles_start_time":1.5)"), "invalid type for field `rcfiles_start_time`"},
      {boot(R"("rcfiles_start_time":"")"), ""},
  };
  for (const auto& c : cases) expect_case(c.json, c.error);
  auto read = read_hook_json(boot(R"("rcfiles_start_time":"1718.25","rcfiles_end_time":"")"));
  ASSERT_TRUE(read) << read.error();
  // 1718.25 is exact in binary, so comparing with == is sound.
  EXPECT_EQ(read->as<BootstrappedValue>()->rcfiles_start_time, 1718.25);
  EXPECT_EQ(read->as<BootstrappedValue>()->rcfiles_end_time, std::nullopt);
}

// The value is pasted in as raw JSON, so a reason given as a plain name must bring its own quotes.
std::string unavailable_hook(std::string_view value) {
  return fmt::format(R"({{"hook":"RemoteKivoificationIsUnavailable","value":{}}})", value);
}

// Returns a copy, since the hook it points into ends with this function. If reading fails, the
// failure is recorded and a default reason comes back, so the caller can continue.
KivoificationUnavailableReason reason_of(std::string_view value) {
  auto hook = read_hook_json(unavailable_hook(value));
  EXPECT_TRUE(hook) << value << ": " << (hook ? "" : hook.error());
  if (!hook) return {};
  return *hook->as<KivoificationUnavailableReason>();
}

TEST(HookJson, UnavailableReasonForms) {
  // TmuxFailed carries no data and may be a string, or a map to null or to an empty object, but
  // not to an array. Reasons with data need a map with one key and an object inside. `os` and
  // `operating_system` are one field, so giving both is a duplicate. In UnsupportedTmuxVersion the
  // system details are required, so a missing shell fails; in UnsupportedShell a numeric `pkg`
  // does not.
  const struct {
    std::string_view value;
    std::string_view error;
  } cases[] = {
      {R"("TmuxFailed")", ""},
      {R"({"TmuxFailed":null})", ""},
      {R"({"TmuxFailed":{}})", ""},
      {R"({"TmuxFailed":[]})", "invalid type"},
      {R"("TmuxNotInstalled")", "expected newtype variant"},
      {R"("Elsewhere")", "unknown variant `Elsewhere`, expected one of `TmuxFailed`, `UnsupportedTmuxVersion`, "
                         "`TmuxNotInstalled`, `UnsupportedShell`, `Timeout`, `TmuxInstallFailed`"},
      {R"({"Elsewhere":{}})", "unknown variant `Elsewhere`"},
      {R"({})", "expected map with a single key"},
      {R"({"TmuxFailed":null,"Timeout":{}})", "expected map with a single key"},
      {R"(5)", "expected string or map"},
      {R"([])", "expected string or map"},
      {R"({"Timeout":[true,false]})", "expected struct variant KivoificationUnavailableReason::Timeout"},
      {R"({"UnsupportedShell":"zsh"})", "expected struct variant KivoificationUnavailableReason::UnsupportedShell"},
      {R"({"UnsupportedTmuxVersion":{"os":"Linux","pkg":"apt"}})", "missing field `shell`"},
      {R"({"UnsupportedTmuxVersion":{"os":"L","pkg":"a","shell":"sh","writable_home":"yes"}})", "writable_home"},
      {R"({"TmuxNotInstalled":{"root_access":"r","operating_system":"L","os":"L","package_manager":"a","shell":"sh"}})",
       "duplicate field `operating_system`"},
      {R"({"Timeout":{"is_tmux_install":true}})", "missing field `is_shell_detection`"},
      {R"({"UnsupportedShell":{"shell_name":"tcsh","os":"L","pkg":7}})", ""},
  };
  for (const auto& c : cases) expect_case(unavailable_hook(c.value), c.error);
}

TEST(HookJson, OptionalSystemDetailsNeverFailTheReason) {
  using namespace unavailable;
  // Details are all or nothing: a missing shell or a `writable_home` that is no boolean drops them
  // whole, while leaving out `writable_home` keeps them.
  const struct {
    std::string_view value;
    bool has_details;
  } cases[] = {
      {R"({"Timeout":{"is_tmux_install":true,"is_shell_detection":false}})", false},
      {R"({"Timeout":{"is_tmux_install":true,"is_shell_detection":false,"os":"L","pkg":"a"}})", false},
      {R"({"Timeout":{"is_tmux_install":true,"is_shell_detection":false,"os":"L","pkg":"a","shell":"sh","writable_home":"x"}})", false},
      {R"({"Timeout":{"is_tmux_install":true,"is_shell_detection":false,"os":"L","pkg":"a","shell":"sh"}})", true},
  };
  for (const auto& c : cases) {
    const auto reason = reason_of(c.value);
    // std::get throws on another alternative, so the kind is checked first.
    ASSERT_TRUE(std::holds_alternative<Timeout>(reason)) << c.value;
    const auto& timeout = std::get<Timeout>(reason);
    EXPECT_TRUE(timeout.is_tmux_install);
    EXPECT_EQ(timeout.details.has_value(), c.has_details) << c.value;
  }
  // A null line and absent fields both read as no value.
  const auto failed = std::get<TmuxInstallFailed>(reason_of(R"({"TmuxInstallFailed":{"line":null}})"));
  EXPECT_EQ(failed, (TmuxInstallFailed{std::nullopt, std::nullopt, std::nullopt}));
  const auto with_details = std::get<TmuxInstallFailed>(
      reason_of(R"({"TmuxInstallFailed":{"line":"12","os":"Linux","pkg":"apt","shell":"bash","writable_home":true}})"));
  EXPECT_EQ(with_details.line, "12");
  EXPECT_EQ(with_details.details, (SystemDetails{"Linux", "apt", "bash", true}));
  // The incomplete details are dropped, yet the shell name beside them survives.
  EXPECT_EQ(std::get<UnsupportedShell>(reason_of(R"({"UnsupportedShell":{"shell_name":"tcsh","os":"L"}})")).shell_name,
            "tcsh");
}

}  // namespace
