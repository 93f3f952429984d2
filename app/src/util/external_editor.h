// Opening a file in the editor the user chose in the external-editor setting, at a line and
// column when given. Editors this platform cannot launch, a missing editor, a directory or a
// missing path all go to the caller's fallback opener (the system's default application).
//
// Platform layer: where the Windows build starts "explorer.exe" with the editor's URL scheme for
// VS Code, Cursor and Windsurf, this build runs the editor's own program ("code", "cursor",
// "windsurf") from PATH with "--goto path[:line[:column]]", as an argument vector, never through
// a shell. An editor counts as detected when its program is on PATH (looked up once).
// UI thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::util {

enum class ExternalEditor : std::uint8_t {
  VSCode = 0,
  VSCodeInsiders,
  PyCharm,
  PyCharmCE,
  IntelliJ,
  IntelliJCE,
  CLion,
  CLionCE,
  RustRoverPreview,
  RustRover,
  Sublime,
  Atom,
  WebStorm,
  PhpStorm,
  RubyMine,
  Zed,
  GoLand,
  Rider,
  DataSpell,
  DataGrip,
  AndroidStudio,
  Cursor,
  Windsurf,
};
// 23 in the setting's byte: the system's default application.
inline constexpr std::uint8_t kDefaultApplication = 23;

// The editor's display name ("VSCode", "PyCharmCE", ...), also used in log messages.
std::string_view display_name(ExternalEditor editor);
// The setting's byte; none for the default application or an unknown value.
std::optional<ExternalEditor> external_editor_from_byte(std::uint8_t value);

struct EditorPosition {
  std::uint64_t line = 0;
  std::optional<std::uint64_t> column;
};

// Starts a program from an argument vector without waiting for it; the error text on failure.
using ProgramLauncher = std::function<std::expected<void, std::string>(const std::vector<std::string>& argv)>;
// Whether an editor is installed.
using EditorDetector = std::function<bool(ExternalEditor)>;

// The argument vector that opens `path` in `editor`; none for an editor this platform has no
// launch for.
std::optional<std::vector<std::string>> editor_launch(ExternalEditor editor, const std::string& path,
                                                      const std::optional<EditorPosition>& position);

// Opens `path`: the default application, a path that is not an existing file, an editor that is
// not detected or has no launch go to `fallback`; a launch that fails is logged ("Error
// launching <editor>: <error>") and not retried with the fallback.
void open_in_external_editor(std::optional<ExternalEditor> editor, const std::string& path,
                             const std::optional<EditorPosition>& position,
                             const std::function<void(const std::string&)>& fallback,
                             const EditorDetector& detected = {}, const ProgramLauncher& launch = {});

}  // namespace kivo::util
