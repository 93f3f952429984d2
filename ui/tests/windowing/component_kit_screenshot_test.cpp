// The component kit in a real SDL window under Xvfb with Mesa: a button hovered until its
// tooltip shows, a switch, a checkbox, a slider and a text field typed into through XTest. The
// window's pixels are saved beside the test and compared with a small golden image.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "elements/align.h"
#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/rect.h"
#include "elements/size_elements.h"
#include "elements/slider.h"
#include "fonts/font_fixture.h"
#include "presenter/contexts.h"
#include "ui_components/button.h"
#include "ui_components/checkbox.h"
#include "ui_components/styles.h"
#include "ui_components/switch.h"
#include "ui_components/tooltip.h"
#include "windowing/window_harness.h"

namespace kivoui::windowing::testing {
namespace {

using kivo_core::ui::style::Lengths;
using kivo_core::ui::style::PaintFill;
using ui_components::UiComponentStyles;

constexpr const char* kit_title = "kivo-component-kit";
constexpr int kit_width = 360;
constexpr int kit_height = 240;
// The page pads its content by 16 and Save, its first element, measures 96 by 28, so the middle is
// at 16 + 48 = 64 and 16 + 14 = 30. A change to the padding, the button's size or the order of
// elements must be carried over to here.
constexpr Vec2 save_button_centre{64, 30};
// Both the tooltip's fill and the colour the test looks for at tooltip_probe, so the two cannot
// drift apart.
constexpr Color tooltip_colour{60, 60, 66, 255};
constexpr Vec2 tooltip_probe{3, 52};  // inside the tooltip, left of its text, 4 px below the button

// Shared by the test body, the view and the typed field through one shared_ptr. The window's side
// appends to the text while the test's driver polls it, hence the mutex around that one field.
struct KitState {
  fonts::FamilyId family = 0;
  // These handles live here and not in render(), which builds new elements on every call; hover
  // and press state has to outlast a single element tree. Each control has its own handle, and the
  // switch needs two, one for its outer area and one for its knob.
  elements::MouseStateHandle save, cancel, switch_outer, switch_knob, checkbox, thumb;
  elements::SliderDragState slider;
  // Mutable, so that the const typed_text() can lock it.
  mutable std::mutex mutex;
  std::string typed;

  // Returns a copy made under the lock, so the caller never holds a reference to a string that the
  // next key may reallocate.
  std::string typed_text() const {
    std::lock_guard lock(mutex);
    return typed;
  }
};

// A one-line field that appends whatever is typed while its window has the keyboard.
class TypedField : public elements::SingleChild {
 public:
  TypedField(elements::ElementPtr child, std::shared_ptr<KitState> state)
      : SingleChild(std::move(child)), state_(std::move(state)) {}
  // Consumes each TypedCharacters event that arrives and returns true; other events go on to the
  // child. There is no focus test in here, so the field takes typed text wherever the pointer is.
  bool dispatch_event(const event::Event& e, elements::EventContext& ctx, const core::AppContext& app) override {
    if (const auto* typed = std::get_if<event::TypedCharacters>(&e)) {
      // The driver reads the same string through typed_text() while events are being handled, so
      // the append is made under that mutex.
      std::lock_guard lock(state_->mutex);
      state_->typed += typed->chars;
      // The visible text is built in render(), so new characters appear only once the view has
      // been rendered again.
      ctx.notify();
      return true;
    }
    return SingleChild::dispatch_event(e, ctx, app);
  }

 private:
  std::shared_ptr<KitState> state_;
};

// Fills in the three font fields and leaves the others as UiComponentStyles sets them. Callers add
// backgrounds, borders and sizes to the returned copy.
UiComponentStyles text_style(const KitState& s, Color colour, float size = 13) {
  UiComponentStyles style;
  style.font_family = s.family;
  style.font_size = size;
  style.font_color = colour;
  return style;
}

class KitView : public core::View {
 public:
  explicit KitView(std::shared_ptr<KitState> state) : state_(std::move(state)) {}
  std::string_view ui_name() const override { return "KitView"; }

  // Builds the whole element tree anew from the shared state. Nothing is kept in the view between
  // calls: what must persist is in KitState, and the returned root owns the elements.
  elements::ElementPtr render(const core::AppContext&) const override {
    const KitState& s = *state_;
    auto gap = [](elements::ElementPtr e, Lengths margin) {
      return elements::Container(std::move(e)).with_margin(ui_components::container_edges(margin)).finish();
    };

    // The base for both buttons: Save uses it as it is, and Cancel starts from a copy further
    // down.
    UiComponentStyles primary = text_style(s, Color::white());
    primary.background = PaintFill::solid({38, 110, 230, 255});
    primary.corner_radius = kivo_core::ui::style::all_corners(kivo_core::ui::style::CornerRadius::points(4));
    primary.width = 96;
    primary.height = 28;
    // The pointer rests on Save when the picture is taken, so the golden image holds this lighter
    // blue for Save and not the primary one.
    UiComponentStyles hovered;
    hovered.background = PaintFill::solid({70, 140, 250, 255});
    ui_components::Button save(ui_components::ButtonContent{ui_components::ButtonContent::CenteredText{"Save"}}, s.save,
                               primary);
    save.with_hovered_styles(hovered).with_tooltip_below().with_cursor(CursorShape::PointingHand);
    // The closure keeps s by reference. That refers to the shared KitState and not to a local of
    // render(), so it stays valid after render() returns for as long as the state lives; capturing
    // a local style this way would leave it dangling.
    save.with_tooltip([&s] {
      UiComponentStyles tip = text_style(s, {230, 230, 230, 255}, 12);
      tip.background = PaintFill::solid(tooltip_colour);
      tip.corner_radius = kivo_core::ui::style::all_corners(kivo_core::ui::style::CornerRadius::points(3));
      tip.padding = Lengths{4, 4, 8, 8};
      return ui_components::Tooltip{tip, "Save the file", "Ctrl S"}.build_with_secondary_text();
    });
    // The copy keeps the primary button's font, 96 by 28 size and rounded corners; just the fill
    // and the border change.
    UiComponentStyles outlined = primary;
    outlined.background = PaintFill::none();
    outlined.border_width = 1;
    outlined.border_color = PaintFill::solid({150, 150, 160, 255});
    ui_components::Button cancel(ui_components::ButtonContent{ui_components::ButtonContent::CenteredText{"Cancel"}},
                                 s.cancel, outlined);
    // Save comes first in the row, which puts it in the page's top left corner where
    // save_button_centre expects it. Both buttons are moved from here and must not be used
    // afterwards.
    auto buttons = elements::Flex::row()
                       .child(std::move(save).build().finish())
                       .child(gap(std::move(cancel).build().finish(), {.left = 12}))
                       .finish();

    ui_components::Switch toggle;
    toggle.base_style.font_size = 13;
    // An empty style is put in first because the next line writes through the optional with ->,
    // which needs a value to be there.
    toggle.checked_style = UiComponentStyles{};
    toggle.checked_style->background = PaintFill::solid({38, 110, 230, 255});
    toggle.label = ui_components::Text::styled("Dim panes", text_style(s, Color::white()));
    toggle.label->margin.right = 8;
    toggle.outer_mouse_state = s.switch_outer;
    toggle.knob_mouse_state = s.switch_knob;
    toggle.hover_halo_size = 8;
    toggle.checked = true;

    ui_components::Checkbox check;
    check.default_style = text_style(s, Color::white(), 16);
    check.default_style.border_width = 1;
    check.default_style.border_color = PaintFill::solid({150, 150, 160, 255});
    check.default_style.background = PaintFill::solid({38, 110, 230, 255});
    check.default_style.corner_radius = kivo_core::ui::style::all_corners(kivo_core::ui::style::CornerRadius::points(3));
    // The icon is loaded from a bundled file and can be absent from the first frames, so the test
    // has to poll the pixels and not capture just once.
    check.check_icon = {"bundled/svg/check-thick.svg", Color::white()};
    check.label = ui_components::Text::styled("Keep", text_style(s, Color::white()));
    check.mouse_state = s.checkbox;
    check.checked = true;

    auto toggles = elements::Flex::row()
                       .cross_axis_alignment(elements::CrossAxisAlignment::Center)
                       .child(std::move(toggle).build().finish())
                       .child(gap(std::move(check).build().finish(), {.left = 20}))
                       .finish();

    elements::Slider slider;
    slider.name = "opacity";
    slider.thumb_state = s.thumb;
    slider.drag_state = s.slider;
    // A constant, as are the checked flags above: no handler changes them, so each render shows
    // the same picture.
    slider.value = 0.6f;
    slider.width = 220;
    slider.track_color = {90, 90, 100, 255};

    auto field_text = ui_components::Text::styled(s.typed_text(), text_style(s, Color::white()));
    // The caret is a plain rectangle that does not blink; a blinking one would keep two captures
    // in a row from being equal.
    auto caret = std::make_unique<elements::rect::Rect>();
    caret->with_background(Color{38, 110, 230, 255});
    auto field_row = elements::Flex::row()
                         .cross_axis_alignment(elements::CrossAxisAlignment::Center)
                         .child(field_text.build())
                         .child(ui_components::exactly(std::move(caret), {2, 16}))
                         .finish();
    elements::Container field(std::make_unique<TypedField>(std::move(field_row), state_));
    field.with_padding({6, 8, 6, 8})
                     .with_border(scene::Border::all(1, Color{150, 150, 160, 255}))
                     .with_corner_radius(scene::CornerRadius::points(4))
                     .with_background(Color{24, 24, 28, 255});
    auto sized_field = ui_components::exactly(field.finish(), {240, 30});

    // The button row ends at y 16 + 28 = 44, and the 44 px margin starts the toggles at 88. The
    // tooltip opens in that gap, where tooltip_probe at y 52 looks for it.
    auto column = elements::Flex::column()
                      .cross_axis_alignment(elements::CrossAxisAlignment::Start)
                      .child(std::move(buttons))
                      .child(gap(std::move(toggles), {.top = 44}))
                      .child(gap(slider.build(), {.top = 16}))
                      .child(gap(std::move(sized_field), {.top = 16}))
                      .finish();
    // Aligning to {-1, -1} holds the column in the top left corner, from which the pointer and
    // probe positions are counted.
    auto page = elements::Container(std::make_unique<elements::Align>(std::move(column), Vec2{-1, -1}))
                    .with_padding(elements::Edges::all(16))
                    .with_background(Color{32, 32, 38, 255})
                    .finish();
    // The minimum equals the captured area, so the page's background covers every captured pixel
    // even though the content is smaller.
    return std::make_unique<elements::ConstrainedBox>(std::move(page),
                                                      elements::SizeConstraint{{kit_width, kit_height}, {infinity, infinity}});
  }

 private:
  std::shared_ptr<KitState> state_;
};

// Writes a binary PPM: a text header, one newline, then the raw bytes. The header's size comes
// from the constants and not from the data, so rgb must hold 360 * 240 * 3 = 259200 bytes.
void write_ppm(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgb) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << kit_width << " " << kit_height << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

// Returns an empty vector when the file is missing or its header is not exactly the one
// write_ppm() produces: a failed extraction leaves values that do not match. The number of pixel
// bytes is not checked here; differing() notices a wrong length.
std::vector<std::uint8_t> read_ppm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // The last >> stops before the newline that ends the header. That one byte must be dropped, or
  // every channel would be shifted by one place. Skipping whitespace in general would not do,
  // since a pixel byte can have the value of a space.
  in.get();
  if (magic != "P6" || w != kit_width || h != kit_height || max != 255) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The capture as rows of RGB bytes, the golden image's layout.
std::vector<std::uint8_t> rgb_bytes(const XServer::Capture& frame) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(frame.pixels.size() * 3);
  for (std::uint32_t p : frame.pixels) {
    // A pixel carries red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, and each cast
    // cuts off what lies above. For example 0x00266EE6 becomes 38, 110, 230.
    rgb.push_back(static_cast<std::uint8_t>(p >> 16));
    rgb.push_back(static_cast<std::uint8_t>(p >> 8));
    rgb.push_back(static_cast<std::uint8_t>(p));
  }
  return rgb;
}

// Channel values further than `tolerance` from the golden image's.
std::size_t differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int tolerance = 8) {
  // Unequal lengths count as a difference in every value of the longer one, so a missing golden
  // image cannot match a real capture. Two empty vectors do give 0, which is why the test checks
  // for emptiness separately.
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  // A distance equal to the tolerance still passes: with 8, values 100 and 108 agree while 100 and
  // 109 add one.
  for (std::size_t i = 0; i < a.size(); ++i) n += std::abs(int(a[i]) - int(b[i])) > tolerance;
  return n;
}

TEST(ComponentKitScreenshot, MatchesTheGoldenImage) {
  WindowHarness h;
  if (!h.start()) GTEST_SKIP() << "no X server could be started";
  auto state = std::make_shared<KitState>();
  auto backend = std::make_unique<fonts::FontBackend>();
  // The family has to be loaded before the backend is moved into the options; the id in the state
  // belongs to that same backend.
  auto family = backend->load_family_from_bytes("Hack", {fonts::testing::bundled_bytes("bundled/fonts/hack/Hack-Regular.ttf")});
  ASSERT_TRUE(family.has_value());
  state->family = *family;
  native::PlatformAppOptions options;
  options.background_threads = 2;
  options.font_backend = std::move(backend);
  auto created = native::PlatformApp::create(std::move(options));
  ASSERT_TRUE(created.has_value()) << created.error();
  h.platform = std::move(*created);
  h.at_launch = [&](core::AppContext& cx) {
    platform::WindowOptions window;
    window.title = kit_title;
    window.bounds = platform::WindowOptions::ExactSize{{kit_width, kit_height}};
    cx.add_window<KitView>(window, [&](core::ViewContext&) { return KitView(state); });
  };

  const auto golden_path = std::filesystem::path(KIVO_WINDOWING_GOLDEN_DIR) / "component_kit.ppm";
  // Updating needs the value to be exactly 1; an unset variable or another value gives an ordinary
  // comparing run.
  const char* update = std::getenv("KIVO_UPDATE_GOLDEN");
  const bool updating = update && std::string(update) == "1";
  // Read before the window runs, because the polling below already compares each capture with it.
  const auto golden = read_ppm(golden_path);
  // Declared outside the driver so that the last capture survives a timeout and can still be
  // written out.
  std::vector<std::uint8_t> shot;
  int code = h.run(
      [&] {
        std::string out;
        h.server->run({"xdotool", "search", "--sync", "--onlyvisible", "--name", kit_title}, &out);
        // ASSERT leaves just this lambda, not the test. The shot is then still empty, and the
        // check after the run fails as well.
        ASSERT_FALSE(out.empty()) << "the window never showed";
        const WindowGeometry g = h.geometry(std::stoul(out));
        h.focus(g);
        h.server->run({"xdotool", "type", "--delay", "20", "kivo"});
        // The typed word is part of the golden image, so no capture is made before all four
        // letters have arrived.
        ASSERT_TRUE(wait_until([&] { return state->typed_text() == "kivo"; })) << state->typed_text();
        // The pointer is placed in screen coordinates: a window at 100, 50 puts it at 164, 80.
        h.server->run({"xdotool", "mousemove", std::to_string(g.x + static_cast<int>(save_button_centre.x)),
                       std::to_string(g.y + static_cast<int>(save_button_centre.y))});
        ASSERT_TRUE(wait_until([&] { return state->save.get().is_hovered; }));
        // The frame with the tooltip and the loaded check mark settles on screen.
        std::vector<std::uint8_t> previous;
        // An ordinary run stops at the first capture that matches the golden image. An updating
        // run has nothing to match, so it waits for two successive equal captures that also show
        // the tooltip's colour at the probe.
        const bool settled = wait_until([&] {
          shot = rgb_bytes(h.server->capture(g.x, g.y, kit_width, kit_height));
          if (!updating && differing(shot, golden) == 0) return true;
          const bool tooltip_shown = near_colour(h.server->pixel(g.x + static_cast<int>(tooltip_probe.x), g.y + static_cast<int>(tooltip_probe.y)), tooltip_colour);
          // Without the emptiness check, two failed captures in a row would be equal and count as
          // a settled frame.
          const bool same = tooltip_shown && !shot.empty() && shot == previous;
          previous = shot;
          return updating && same;
        });
        // A timeout in an ordinary run is not reported here; the final comparison does that, with
        // the number of differing values and the path of the saved picture.
        EXPECT_TRUE(settled || !updating);
      },
      {}, false);
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(shot.empty());
  // Saved before the comparison, so a failing run leaves its picture behind.
  write_ppm(std::filesystem::current_path() / "component_kit.ppm", shot);
  if (updating) {
    write_ppm(golden_path, shot);
    return;
  }
  ASSERT_FALSE(golden.empty()) << "missing golden image " << golden_path;
  EXPECT_EQ(differing(shot, golden), 0u) << "see " << (std::filesystem::current_path() / "component_kit.ppm");
}

}  // namespace
}  // namespace kivoui::windowing::testing
