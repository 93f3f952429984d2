// The application's shared themed pieces: the icon catalogue, texts, icon buttons, dividers,
// title rows, label colours and styled child views, all built from the current theme during a
// view's render. Plain functions; none keeps state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "elements/hoverable.h"
#include "ui/appearance/appearance.h"
#include "ui/builder/ui_builder.h"
#include "ui_components/button.h"
#include "ui_components/text.h"

namespace kivoui::ui_components {

// The bundled icons, by value; each has the asset "bundled/svg/" + name + ".svg".
enum class Icon : std::uint8_t {
  layout_left = 0,
  plus = 1,
  copy = 2,
  copy_05 = 3,
  copy_07 = 4,
  notebook = 5,
  workflow = 6,
  x_close = 7,
  dots_vertical = 8,
  dots_horizontal = 9,
  trash_02 = 10,
  terminal = 11,
  terminal_input = 12,
  chevron_right_2 = 13,
  chevron_down_2 = 14,
  user_plus_01 = 15,
  folder = 16,
  find = 17,
  globe_01 = 18,
  search = 19,
  lightbulb = 20,
  gear = 21,
  keyboard = 22,
  ai_assistant = 23,
  pencil_line = 24,
  share_01 = 25,
  log_out_01 = 26,
  move = 27,
  block_text = 28,
  block_command = 29,
  block_bulletedlist = 30,
  block_ordered_list = 31,
  block_horizontal_rule = 32,
  block_embed = 33,
  block_tasklist = 34,
  block_header = 35,
  cloud_offline = 36,
  create_team = 37,
  kivo_drive = 38,
  kivo_drive_2 = 39,
  arrow_left = 40,
  arrow_right = 41,
  arrow_narrow_up = 42,
  arrow_narrow_down = 43,
  link_external_02 = 44,
  check_circle_broken = 45,
  link_03 = 46,
  refresh = 47,
  alert_triangle = 48,
  laptop = 49,
  tool_01 = 50,
  calendar_date = 51,
  gift_01 = 52,
  calendar_check_01 = 53,
  alpha_descending = 54,
  alpha_ascending = 55,
  reverse_left = 56,
  pencil_02 = 57,
  sort = 58,
  check = 59,
  filter_funnel = 60,
  filter_funnel_filled = 61,
  bug = 62,
  code_01 = 63,
  code_02 = 64,
  explain = 65,
  rocket = 66,
  rocket_01 = 67,
  regex = 68,
  case_sensitive = 69,
  import = 70,
  download_02 = 71,
  x_circle = 72,
  search_small = 73,
  vim_normal_mode = 74,
  vim_insert_mode = 75,
  vim_visual_mode = 76,
  vim_replace_mode = 77,
  info = 78,
  link_horizontal = 79,
  clock = 80,
  maximize_01 = 81,
  sharing = 82,
  distribute_spacing_vertical = 83,
  chevron_left = 84,
  chevron_down = 85,
  chevron_right = 86,
  chevron_up = 87,
  arrow_drop_down = 88,
  alert_circle = 89,
  edit_bold = 90,
  edit_italic = 91,
  edit_underline = 92,
  edit_code = 93,
  edit_strikethrough = 94,
  stars_01 = 95,
  agentmode = 96,
  loading_02 = 97,
  warning = 98,
  help_circle = 99,
  thumbs_up = 100,
  thumbs_down = 101,
  repeat_01 = 102,
  edit_01 = 103,
  edit_03 = 104,
  eye = 105,
  slash = 106,
  clock_refresh = 107,
  paperclip = 108,
  env_var_collection = 109,
  corner_right = 110,
  dashed_rectangle = 111,
  corners_of_box = 112,
  microphone = 113,
  stop = 114,
  minus_circle = 115,
  minus = 116,
  key = 117,
  onepassword = 118,
  lastpass = 119,
  slash_circle_01 = 120,
  users_02 = 121,
  navigation = 122,
  autoupdate = 123,
  bell = 124,
  gitbranch = 125,
  check_skinny = 126,
  lock_unlocked_01 = 127,
  download_01 = 128,
  corner_down_left = 129,
  powershell = 130,
  git_bash = 131,
  ubuntu = 132,
  debian = 133,
  kali = 134,
  linux = 135,
  cancelled = 136,
  book_open = 137,
  dots_0 = 138,
  dots_1 = 139,
  dots_2 = 140,
  dots_3 = 141,
  blinker_0 = 142,
  blinker_1 = 143,
  blinker_2 = 144,
  package_check = 145,
  liftoff_0 = 146,
  liftoff_1 = 147,
  liftoff_2 = 148,
  liftoff_3 = 149,
  liftoff_4 = 150,
  flip_forward = 151,
  flip_backward = 152,
  brush_01 = 153,
  gaming_pad_01 = 154,
  neurology = 155,
  lightning_02 = 156,
  orbit = 157,
  plus_circle = 158
};

std::string_view svg_path(Icon icon);
// The icon drawn in one colour: a gradient gives the mean of its two colours.
IconSpec icon_with_color(Icon icon, const kivo_core::ui::color::Fill& fill);

// A text in the theme's text style: a faint foreground box with readable text.
Text themed_text(const kivo_core::ui::builder::UiBuilder& theme, std::string text, bool soft_wrap = false);

// The text colour of a list label and of its secondary text, on the selected or the accent look.
kivo_core::ui::color::Fill label_text_color(bool selected, const kivo_core::ui::builder::UiBuilder& theme);
kivo_core::ui::color::Fill label_secondary_text_color(bool selected, const kivo_core::ui::builder::UiBuilder& theme);

// A 1-pixel line along the bottom, 15 pixels above what follows.
elements::ElementPtr divider_element(const kivo_core::ui::builder::UiBuilder& theme);
// A banner's title line: the icon at the monospace size plus 2, then the bold title.
elements::ElementPtr icon_title_row(std::string title, elements::ElementPtr icon,
                                    const kivo_core::ui::appearance::Appearance& appearance);
// A child view in a box decorated from the style as a button's is, sized by the style's width
// and height where it sets them.
elements::ElementPtr styled_child_view(const UiComponentStyles& style, EntityId child_view);

// A 24 x 24 icon button in the theme's icon-button styles for `kind` (0: foreground, else
// accent); `colour_override` colours the icon in every state and is taken.
Button themed_button(const kivo_core::ui::builder::UiBuilder& theme, Icon icon, bool active,
                     elements::MouseStateHandle mouse_state, std::uint8_t kind,
                     std::optional<kivo_core::ui::color::Fill>& colour_override);

}  // namespace kivoui::ui_components
