/*
 * Represents a command as a tree of immutable nodes and renders it by recursion. Leaves hold text
 * and null children, while the joining kinds hold two children and an empty text; the factories
 * keep that pairing, and `render` relies on it when it follows `left` and `right` without a null
 * test.
 */
#include "shell_command/shell_command.h"

namespace kivo_core::shell_command {
namespace {

// Sharing const children makes copying a command cheap: the pointers are copied, not the subtrees.
std::shared_ptr<const ShellCommand> boxed(ShellCommand command) {
  return std::make_shared<const ShellCommand>(std::move(command));
}

}  // namespace

std::string_view null_redirection(ShellFamily family) {
  switch (family) {
    case ShellFamily::Posix: return "2>/dev/null";
    case ShellFamily::PowerShell: return "2> $null";
    case ShellFamily::Cmd: return "2> NUL";
  }
  return "";
}

ShellCommand ShellCommand::plain(std::string text) { return {Kind::Text, std::move(text), nullptr, nullptr}; }
ShellCommand ShellCommand::silenced(std::string text) {
  return {Kind::SilencedText, std::move(text), nullptr, nullptr};
}
ShellCommand ShellCommand::both(ShellCommand left, ShellCommand right) {
  return {Kind::And, {}, boxed(std::move(left)), boxed(std::move(right))};
}
ShellCommand ShellCommand::pipe(ShellCommand left, ShellCommand right) {
  return {Kind::Pipe, {}, boxed(std::move(left)), boxed(std::move(right))};
}
ShellCommand ShellCommand::sequence(ShellCommand left, ShellCommand right) {
  return {Kind::Sequence, {}, boxed(std::move(left)), boxed(std::move(right))};
}

std::string ShellCommand::render(ShellFamily family) const {
  const std::string redirect(null_redirection(family));
  switch (kind) {
    case Kind::Text: return text;
    case Kind::SilencedText: return text + " " + redirect;
    case Kind::And: return left->render(family) + " && " + right->render(family);
    // For Posix, plain "ls" piped into silenced "wc" gives "ls 2>/dev/null | wc 2>/dev/null".
    case Kind::Pipe: return left->render(family) + " " + redirect + " | " + right->render(family);
    // Only a space joins the parts: "git" and "status" become "git status".
    case Kind::Sequence: return left->render(family) + " " + right->render(family);
  }
  return {};
}

}  // namespace kivo_core::shell_command
