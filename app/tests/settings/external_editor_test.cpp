// The external-editor group over a real preference file: the page's names, the stored names,
// and a choice that stays on this machine through sign-out.
#include "../../../ui/tests/captured_log.h"
#include "settings/external_editor.h"
#include "settings_fixture.h"

namespace kivo::settings::testing {
namespace {

using util::file::external_editor::settings::ExternalEditorSettings;
using util::file::external_editor::settings::OpenFileEditor;
using util::file::external_editor::settings::OpenFileEditorChoice;
using util::file::external_editor::settings::PreferMarkdownViewer;

TEST_F(SettingsTest, AnEditorChosenByItsShownNameIsStoredByItsJsonNameAndSurvivesSignOut) {
  write_file({{"OpenFileEditor", "\"vscode\""}});
  start();
  EXPECT_EQ(current("OpenFileEditor"), "null") << "names are case-sensitive";
  EXPECT_TRUE(kivoui::testing::logged("Failed to parse stored value for setting OpenFileEditor"));
  EXPECT_EQ(current("PreferMarkdownViewer"), "true");

  // The features page offers the shown names; pick "Android Studio".
  std::optional<OpenFileEditorChoice> picked;
  for (std::uint8_t i = 0; i < 23; ++i) {
    const auto choice = static_cast<OpenFileEditorChoice>(i);
    if (display_text(choice) == "Android Studio") picked = choice;
  }
  ASSERT_TRUE(picked);
  update([&](AppContext& app) {
    app.update_model(app.get_singleton_model<ExternalEditorSettings>(), [&](ExternalEditorSettings& g, auto& cx) {
      ASSERT_TRUE(g.set<OpenFileEditor>(picked, cx));
      ASSERT_TRUE(g.toggle<PreferMarkdownViewer>(cx));
    });
  });
  settle();
  EXPECT_EQ(on_disk()["OpenFileEditor"], "\"AndroidStudio\"");
  EXPECT_EQ(on_disk()["PreferMarkdownViewer"], "false");

  // Sign-out clears what is synced; the local editor choice stays.
  update([](AppContext& app) { clear_synced_settings(app); });
  settle();
  EXPECT_EQ(on_disk()["OpenFileEditor"], "\"AndroidStudio\"");
  EXPECT_FALSE(on_disk().contains("PreferMarkdownViewer"));
  start();
  EXPECT_EQ(current("OpenFileEditor"), "\"AndroidStudio\"");
  EXPECT_EQ(current("PreferMarkdownViewer"), "true");
}

}  // namespace
}  // namespace kivo::settings::testing
