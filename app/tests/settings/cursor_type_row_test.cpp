// The appearance page's cursor-type row follows the editor settings.
#include "settings/cursor_type_row.h"
#include "settings_fixture.h"

namespace kivo::settings::testing {
namespace {

using editor::AppEditorSettings;

TEST_F(SettingsTest, TheCursorTypeRowOffersTheShapesUnlessVimModeIsOn) {
  // The stored value is JSON text, so the name carries its own quotes. Underline is the third of
  // the labels, which makes the selected index 2 counting from zero.
  write_file({{"CursorDisplayType", "\"Underline\""}});
  start();
  auto row = read([&](const AppContext& app) { return editor::cursor_type_row(group<AppEditorSettings>(app)); });
  EXPECT_EQ(row.title, "Cursor type");
  EXPECT_FALSE(row.disabled_text);
  ASSERT_TRUE(row.choices);
  EXPECT_EQ(row.choices->labels, (std::vector<std::string>{"Bar", "Block", "Underline"}));
  EXPECT_EQ(row.choices->selected, 2u);
  EXPECT_EQ(row.choices->text_size, 12.0f);

  // A row describes the settings as they were when it was built, so it has to be built again from
  // the group after Vim mode is switched on.
  ASSERT_TRUE(update([](AppContext& app) { return set_setting<AppEditorSettings, editor::VimModeEnabled>(app, true); }));
  row = read([&](const AppContext& app) { return editor::cursor_type_row(group<AppEditorSettings>(app)); });
  EXPECT_EQ(row.disabled_text, "Cursor type is disabled in Vim mode");
  EXPECT_FALSE(row.choices) << "whatever the stored shape, vim mode offers no choice";
}

}  // namespace
}  // namespace kivo::settings::testing
