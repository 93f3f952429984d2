/*
 * Pins the exact debug text of several value types, so that a changed spelling, order or quoting
 * shows up as a failed comparison. Byte strings go through the escaping writer, either whole or
 * piece by piece into a sink; the other tests build a value and compare its printed form.
 */
#include <gtest/gtest.h>

#include <expected>

#include "auth/credentials_store_error.h"
#include "editor/view/select_action.h"
#include "terminal/model/session/command_executor/local_command_executor_debug.h"
#include "util/escaped_bytes.h"

namespace kivo {
namespace {

TEST(EscapedBytes, PrintsPlainBytesAndEscapesTheRest) {
  struct Case {
    std::string_view bytes;
    std::string_view printed;
  };
  // Quotes get a backslash, while control bytes, 0xFF and even ~ become two uppercase hex digits
  // in \{..}; braces and spaces stay as they are. The last case passes length 4 because a plain
  // literal would end at its leading NUL.
  const Case cases[] = {
      {std::string_view("ab\x1b\n"), R"("ab\{1B}\{0A}")"},
      {"~", R"("\{7E}")"},
      {R"(}{\")", R"("}{\"")"},
      {"", R"("")"},
      {std::string_view("\0\xff x", 4), R"("\{00}\{FF} x")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::escaped(c.bytes), c.printed);
    EXPECT_EQ(fmt::format("{}", util::EscapedBytes{c.bytes}), c.printed);
  }
}

TEST(EscapedBytes, StopsAtTheFirstFailureOfTheSink) {
  std::string written;
  int calls = 0;
  // The literal is split because \x01cd would be read as one hex escape. The first two pieces give
  // the opening quote and ab; the third call fails, and a fourth would have added to written, so
  // the final check proves that the writer stopped.
  auto result = util::write_escaped("ab\x01" "cd", [&](std::string_view piece) -> std::expected<void, std::string> {
    if (++calls == 3) return std::unexpected(std::string("sink full"));
    written += piece;
    return {};
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "sink full");
  EXPECT_EQ(written, "\"ab");
}

TEST(DiagnosticText, SessionTypes) {
  using terminal::ShellType;
  using terminal::model::session::debug_name;
  using terminal::model::session::local_command_executor_debug_text;
  EXPECT_EQ(debug_name(ShellType::Zsh), "Zsh");
  EXPECT_EQ(debug_name(ShellType::PowerShell), "PowerShell");

  std::mutex mutex;
  EXPECT_EQ(local_command_executor_debug_text(std::nullopt, ShellType::Fish, mutex, {}),
            "LocalCommandExecutor { local_shell_path: None, shell_type: Fish, spawned_children_pids: Mutex { data: {} } }");
  // The pids 14 and 12 are printed in ascending order.
  EXPECT_EQ(local_command_executor_debug_text(std::filesystem::path("/bin/bash"), ShellType::Bash, mutex, {14, 12}),
            "LocalCommandExecutor { local_shell_path: Some(\"/bin/bash\"), shell_type: Bash, "
            "spawned_children_pids: Mutex { data: {12, 14} } }");
}

TEST(DiagnosticText, EditorSelectAction) {
  using namespace editor::view;
  // Whole floats keep a decimal, 1 as 1.0, and the outer Select(...) appears only when the action
  // is wrapped in Select.
  EXPECT_EQ(debug_text(Select{select_action::Begin{{1, 2.5f}, true}}),
            "Select(Begin { position: Vec2 { x: 1.0, y: 2.5 }, add: true })");
  EXPECT_EQ(debug_text(SelectAction{select_action::Extend{{0, 0}, {3, -4}}}),
            "Extend { position: Vec2 { x: 0.0, y: 0.0 }, scroll_position: Vec2 { x: 3.0, y: -4.0 } }");
  EXPECT_EQ(debug_text(Select{select_action::End{}}), "Select(End)");
}

TEST(DiagnosticText, CredentialsStoreError) {
  using kivoui_extras::secure_storage::Error;
  const auth::CredentialsStoreError io{
      auth::credentials_store_error::SecureStorageError{Error{Error::Kind::io, std::make_error_code(std::errc::no_such_file_or_directory)}}};
  EXPECT_EQ(auth::debug_text(io), "SecureStorageError(IOError(\"No such file or directory\"))");
  // The decoding kind prints a fixed sentence, whereas io shows the message of its error code.
  const auth::CredentialsStoreError decoding{auth::credentials_store_error::SecureStorageError{Error{Error::Kind::decoding, {}}}};
  EXPECT_EQ(auth::debug_text(decoding), "SecureStorageError(DecodeError(\"failed to decode UTF-8 string from bytes\"))");
  EXPECT_EQ(auth::debug_text(auth::CredentialsStoreError{auth::credentials_store_error::SerializationError{"bad \"json\""}}),
            "SerializationError(\"bad \\\"json\\\"\")");
}

}  // namespace
}  // namespace kivo
