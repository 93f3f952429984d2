// Small operations beside the block list: opening files in the chosen external editor, the drive
// panel's resize bounds and the input's AI autodetection switch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ai/autodetection.h"
#include "features/feature_flag.h"
#include "terminal_grid/grid_fixture.h"
#include "util/drive_panel_bounds.h"
#include "util/external_editor.h"

namespace {

using kivo::util::EditorPosition;
using kivo::util::ExternalEditor;

// The process id in the directory name keeps test processes running at the same time apart. Two
// live instances in one process would share the directory, and the first one destroyed would
// delete it for both.
struct TempFile {
  TempFile() : dir(std::filesystem::temp_directory_path() / ("kivo-editor-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir);
    file = dir / "main.cpp";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test uses it.
    std::ofstream(file) << "int main() {}\n";
  }
  ~TempFile() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  std::filesystem::path file;
};

// Who opened what: the editor's argument vector, or the fallback with the path.
struct Opened {
  // Stays empty when the launcher was not called, which is how the fallback cases tell that no
  // editor was started.
  std::vector<std::string> argv;
  std::optional<std::string> fallback;
};

// Replaces the fallback, the installed check and the launcher with lambdas, so no real program
// starts. They write to the local result by reference, so they have to run before
// open_in_external_editor returns.
Opened open(std::optional<ExternalEditor> editor, const std::string& path, std::optional<EditorPosition> position,
            bool installed = true) {
  Opened out;
  kivo::util::open_in_external_editor(
      editor, path, position, [&](const std::string& p) { out.fallback = p; },
      [&](ExternalEditor) { return installed; },
      [&](const std::vector<std::string>& argv) -> std::expected<void, std::string> {
        out.argv = argv;
        // An empty std::expected<void, ...> means success, so the launch counts as done.
        return {};
      });
  return out;
}

TEST(ExternalEditor, OpensFilesInEditorsWithALaunchAndFallsBackOtherwise) {
  const TempFile tmp;
  const std::string file = tmp.file.string();

  EXPECT_EQ(open(ExternalEditor::VSCode, file, EditorPosition{12, 4}).argv,
            (std::vector<std::string>{"code", "--goto", file + ":12:4"}));
  EXPECT_EQ(open(ExternalEditor::Cursor, file, EditorPosition{7, std::nullopt}).argv,
            (std::vector<std::string>{"cursor", "--goto", file + ":7"}));
  EXPECT_EQ(open(ExternalEditor::Windsurf, file, std::nullopt).argv,
            (std::vector<std::string>{"windsurf", "--goto", file}));

  struct Case {
    std::optional<ExternalEditor> editor;
    std::string path;
    bool installed;
  };
  for (const Case& c : {Case{std::nullopt, file, true},                     // the default application
                        Case{ExternalEditor::VSCode, tmp.dir.string(), true},  // a directory
                        Case{ExternalEditor::VSCode, file + ".missing", true},
                        Case{ExternalEditor::Sublime, file, true},          // no launch here
                        Case{ExternalEditor::VSCode, file, false}}) {       // not installed
    const Opened o = open(c.editor, c.path, std::nullopt, c.installed);
    EXPECT_TRUE(o.argv.empty()) << c.path;
    // The fallback gets the path exactly as passed in, even for the file that does not exist.
    EXPECT_EQ(o.fallback, c.path);
  }
}

TEST(ExternalEditor, AFailedLaunchIsLoggedAndNotRetried) {
  const TempFile tmp;
  // The capture has to be in place before the call, because the error is written to this log
  // target during it.
  kivo::terminal::model::grid::testing::LogCapture log{"kivo::util::file::external_editor::windows"};
  bool fell_back = false;
  kivo::util::open_in_external_editor(
      ExternalEditor::VSCode, tmp.file.string(), std::nullopt, [&](const std::string&) { fell_back = true; },
      [](ExternalEditor) { return true; },
      [](const std::vector<std::string>&) -> std::expected<void, std::string> {
        return std::unexpected(std::string("No such file or directory"));
      });
  EXPECT_FALSE(fell_back);
  EXPECT_NE(log.text().find("Error launching VSCode: No such file or directory"), std::string::npos) << log.text();

  EXPECT_EQ(kivo::util::display_name(ExternalEditor::Windsurf), "Windsurf");
  EXPECT_EQ(kivo::util::external_editor_from_byte(22), ExternalEditor::Windsurf);
  EXPECT_EQ(kivo::util::external_editor_from_byte(kivo::util::kDefaultApplication), std::nullopt);
}

TEST(DrivePanel, WidthBoundsKeepTheMinimumAndThreeQuartersOfTheWindow) {
  // Three quarters of 200 is 150, below the minimum of 250, so both bounds become 250. For 1000
  // the upper bound is 750.
  EXPECT_EQ(kivo::drive_panel::width_bounds(200), (std::pair<float, float>{250, 250}));
  EXPECT_EQ(kivo::drive_panel::width_bounds(1000), (std::pair<float, float>{250, 750}));
}

TEST(AiAutodetection, NeedsTheFeatureBothSettingsAndAnUnlockedInput) {
  using kivo_core::features::FeatureFlag;
  // The flag outlives this test, so its value is saved here and put back at the end. The checks
  // between are EXPECT, not ASSERT, so a failing one does not skip the restore.
  const bool was = kivo_core::features::is_enabled(FeatureFlag::AgentMode);
  kivo_core::features::set_enabled(FeatureFlag::AgentMode, true);
  EXPECT_TRUE(kivo::ai::is_autodetection_active(true, true, false));
  EXPECT_FALSE(kivo::ai::is_autodetection_active(false, true, false));
  EXPECT_FALSE(kivo::ai::is_autodetection_active(true, false, false));
  EXPECT_FALSE(kivo::ai::is_autodetection_active(true, true, true));
  kivo_core::features::set_enabled(FeatureFlag::AgentMode, false);
  // Same arguments as the first check, which gave true; only the feature flag differs.
  EXPECT_FALSE(kivo::ai::is_autodetection_active(true, true, false));
  kivo_core::features::set_enabled(FeatureFlag::AgentMode, was);
}

}  // namespace
