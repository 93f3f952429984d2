// The block that runs past the viewport's bottom edge, for the jump-to-bottom button: which one,
// how much of it shows, and what the button's tooltip says.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "elements/element.h"
#include "elements/hoverable.h"
#include "settings/input_mode.h"
#include "ui/builder/ui_builder.h"
#include "ui/color/fill.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/view/viewport.h"

namespace kivo::terminal::view {

inline constexpr float kJumpButtonIconSize = 20.0f;
inline constexpr float kJumpButtonPadding = 4.0f;
inline constexpr float kJumpButtonCornerRadius = 4.0f;
inline constexpr float kJumpButtonTooltipOffset = -5.0f;
// The button shows only while more than this much of the block is in view.
inline constexpr float kJumpButtonMinVisibleHeight = 70.0f;
inline constexpr std::string_view kJumpButtonIcon = "bundled/svg/vertical_align_bottom.svg";
inline constexpr std::string_view kShortcutOverflowIcon = "bundled/svg/horizontal-overflow.svg";
inline constexpr std::string_view kShortcutOverflowPositionId = "shortcut_overflow_button";

struct OverhangingBlock {
  std::size_t block_index = 0;
  float visible_height = 0;  // pixels from the block's top to the viewport's bottom, never negative
  bool is_last_block = false;  // the last block that has a height
  bool operator==(const OverhangingBlock&) const = default;
};

// What the layout recorded besides the viewport: the block-list area's and the input's heights.
struct OverhangLayout {
  settings::input_mode::InputMode mode = settings::input_mode::InputMode::PinnedToBottom;
  float line_height = 0;
  float visible_height = 0;     // pixels
  float block_area_height = 0;  // pixels
  float input_height = 0;       // pixels
};

// None when nothing overhangs by more than 0.01 lines, when the bottom edge is over anything but
// a block, or, in waterfall mode, while the whole list fits above the input. Under the model's
// lock.
std::optional<OverhangingBlock> overhanging_block(const ViewportState& viewport, const model::blocks::BlockList& list,
                                                  const OverhangLayout& layout);

// The jump button's tooltip.
std::string_view jump_to_bottom_tooltip(settings::input_mode::InputMode mode, bool is_last_block, bool long_running);

// The jump button: the icon in a padded box, tinted while hovered or pressed, with its tooltip
// above it while hovered. The caller shows it only past `kJumpButtonMinVisibleHeight` and
// attaches the click and the block hover.
struct JumpButtonLook {
  const kivo_core::ui::builder::UiBuilder* appearance = nullptr;
  settings::input_mode::InputMode mode = settings::input_mode::InputMode::PinnedToBottom;
  bool is_last_block = false;
  bool long_running = false;
};
std::unique_ptr<kivoui::elements::Hoverable> render_jump_to_bottom_button(kivoui::elements::MouseStateHandle state,
                                                                          const JumpButtonLook& look);

// The round three-dot button that opens the further shortcuts.
kivoui::elements::ElementPtr render_shortcut_overflow_button(kivoui::elements::MouseStateHandle state,
                                                             const kivo_core::ui::color::Fill& icon_fill,
                                                             const kivo_core::ui::color::Fill& hover_fill);

}  // namespace kivo::terminal::view
