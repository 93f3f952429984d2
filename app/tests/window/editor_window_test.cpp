// A command editor in a real window under a private Xvfb: keys and clicks from xdotool, the
// clipboard and the primary selection read and set with xclip, and the painted pixels read back.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "editor/view/editor_view.h"
#include "elements/flex/flex.h"
#include "elements/rect.h"
#include "elements/size_elements.h"
#include "presenter/presenter.h"
#include "windowing/window_harness.h"

namespace kivo::editor::view {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using kivoui::core::ViewHandle;
using namespace kivoui::windowing::testing;
namespace native = kivoui::windowing::native;

// The editor over a marker strip that sits right below it, wherever its height puts it.
struct MarkedHost final : kivoui::core::View {
  static constexpr kivoui::Color marker{0x20, 0xc0, 0x40, 0xff};
  ViewHandle<EditorView> editor;
  std::string_view ui_name() const override { return "MarkedHost"; }
  kivoui::elements::ElementPtr render(const AppContext&) const override {
    auto column = kivoui::elements::Flex::column();
    column.child(std::make_unique<kivoui::presenter::ChildView>(editor.id()));
    auto strip = std::make_unique<kivoui::elements::rect::Rect>();
    strip->with_background(marker);
    column.child(std::make_unique<kivoui::elements::ConstrainedBox>(std::move(strip),
                                                                    kivoui::elements::SizeConstraint::strict({200, 15})));
    return std::make_unique<kivoui::elements::Flex>(std::move(column));
  }
};

struct EditorWindow {
  WindowHarness h;
  ViewHandle<EditorView> editor;
  WindowGeometry g;

  void on_ui(const std::function<void(AppContext&)>& f) {
    std::atomic<bool> done{false};
    (void)h.platform->proxy().post(native::CustomEvent{native::CustomEvent::UpdateUIApp{[&](AppContext& cx) {
      f(cx);
      done = true;
    }}});
    ASSERT_TRUE(wait_until([&] { return done.load(); }));
  }
  std::string text() {
    std::string out;
    on_ui([&](AppContext& cx) { out = cx.read_view(editor).buffer_text(cx); });
    return out;
  }
  std::vector<std::uint64_t> carets() {
    std::vector<std::uint64_t> out;
    on_ui([&](AppContext& cx) { out = cx.read_view(editor).selection_starts(cx); });
    return out;
  }
  std::string selected() {
    std::string out;
    on_ui([&](AppContext& cx) { out = cx.read_view(editor).selected_text(cx).value_or(""); });
    return out;
  }
  void set_text(const std::string& text) {
    on_ui([&](AppContext& cx) {
      cx.update_view(editor, [&](EditorView& v, ViewContext& vcx) { v.set_buffer_text(text, vcx); });
    });
  }
  void key(const char* keys) { h.server->run({"xdotool", "key", "--clearmodifiers", keys}); }
  bool text_becomes(const std::string& expected) {
    return wait_until([&] { return text() == expected; });
  }
  std::string xclip(const char* selection) {
    std::string out;
    h.server->run({"xclip", "-o", "-selection", selection}, &out);
    return out;
  }
  // Screen position of row r, column c of the editor (13 px font, 1.2 line height).
  std::pair<int, int> at(int row, int column_px) { return {g.x + column_px, g.y + row * 15 + 8}; }
  void move(std::pair<int, int> p) {
    h.server->run({"xdotool", "mousemove", std::to_string(p.first), std::to_string(p.second)});
  }
  // Pixels of the hint colour's hue, at any coverage of anti-aliased text on black.
  int pixels_of_hue(kivoui::Color colour) {
    auto capture = h.server->capture(g.x, g.y, g.width, 40);
    int count = 0;
    for (auto pixel : capture.pixels) {
      const int r = pixel >> 16 & 0xff, gr = pixel >> 8 & 0xff, b = pixel & 0xff;
      if (r < 0x30) continue;
      const float k = static_cast<float>(r) / colour.r;
      count += std::abs(gr - k * colour.g) < 12 && std::abs(b - k * colour.b) < 12 ? 1 : 0;
    }
    return count;
  }
  int pixels_near(kivoui::Color colour, int height = 40) {
    auto capture = h.server->capture(g.x, g.y, g.width, height);
    int count = 0;
    for (auto pixel : capture.pixels) count += near_colour(pixel, colour) ? 1 : 0;
    return count;
  }

  bool start(EditorViewOptions options = {}, bool vim = false, bool marked = false) {
    if (!h.start()) return false;
    h.at_launch = [this, options, vim, marked](AppContext& cx) {
      kivoui::platform::WindowOptions window;
      window.title = window_title;
      if (h.window_size) window.bounds = kivoui::platform::WindowOptions::ExactSize{*h.window_size};
      if (marked) {
        auto [id, host] = cx.add_window<MarkedHost>(window, [&](ViewContext& hcx) {
          MarkedHost made;
          made.editor = hcx.app.add_view<EditorView>(hcx.window_id(), [&](ViewContext& vcx) { return EditorView(options, vcx); });
          editor = made.editor;
          return made;
        });
        cx.focus(id, editor.id());
        return;
      }
      auto [id, view] = cx.add_window<EditorView>(window, [&](ViewContext& vcx) { return EditorView(options, vcx); });
      editor = view;
      cx.focus(id, view.id());
      if (vim) cx.update_view(view, [](EditorView& v, ViewContext& vcx) { v.set_vim_enabled(true, vcx); });
    };
    return true;
  }
  int run(const std::function<void()>& script) {
    return h.run(
        [&] {
          g = h.find_window();
          ASSERT_NE(g.window, 0u);
          h.focus(g);
          script();
        },
        {}, false);
  }
};

TEST(EditorWindow, CommandLineKeysClipboardAndUndo) {
  EditorWindow w;
  if (!w.start()) GTEST_SKIP() << "no X server could be started";
  w.run([&] {
    w.h.server->run({"xdotool", "type", "--delay", "20", "echo alpha beta"});
    ASSERT_TRUE(w.text_becomes("echo alpha beta"));
    w.key("ctrl+w");
    EXPECT_TRUE(w.text_becomes("echo alpha "));
    w.key("ctrl+z");
    EXPECT_TRUE(w.text_becomes("echo alpha beta"));
    w.key("ctrl+shift+z");
    EXPECT_TRUE(w.text_becomes("echo alpha "));
    w.key("ctrl+z");
    ASSERT_TRUE(w.text_becomes("echo alpha beta"));
    // Home goes to the first non-blank column, then to column 0; Ctrl+K cuts to the end.
    w.set_text("  echo alpha beta");
    w.key("Home");
    w.key("ctrl+k");
    EXPECT_TRUE(w.text_becomes("  "));
    w.set_text("  echo alpha beta");
    w.key("Home");
    w.key("Home");
    w.key("ctrl+k");
    EXPECT_TRUE(w.text_becomes(""));
    // Ctrl+Y deletes everything left of the caret.
    w.set_text("echo alpha beta");
    w.key("ctrl+y");
    EXPECT_TRUE(w.text_becomes(""));
    // Ctrl+Shift+C copies to the desktop's clipboard; Ctrl+C copies with a selection and
    // clears the input without one.
    w.set_text("echo alpha beta");
    w.key("ctrl+shift+Left");
    w.key("ctrl+shift+c");
    EXPECT_TRUE(wait_until([&] { return w.xclip("clipboard") == "beta"; }));
    w.key("ctrl+shift+Left");
    w.key("ctrl+c");
    EXPECT_TRUE(wait_until([&] { return w.xclip("clipboard") == "alpha beta"; }));
    EXPECT_EQ(w.text(), "echo alpha beta");
    w.key("End");
    w.key("ctrl+c");
    EXPECT_TRUE(w.text_becomes(""));
    w.set_text("echo alpha beta");
    w.key("ctrl+u");
    EXPECT_TRUE(w.text_becomes(""));
  });
}

// Characters of two and three UTF-8 bytes typed through the X keyboard land as characters, and
// word moves step over them by character offsets, not bytes.
TEST(EditorWindow, TypedAccentsAndCjkAreWholeCharactersForWordMoves) {
  EditorWindow w;
  if (!w.start()) GTEST_SKIP() << "no X server could be started";
  w.run([&] {
    w.h.server->run({"xdotool", "type", "--delay", "40", "h\u00e9llo \u4e16\u754c"});
    ASSERT_TRUE(w.text_becomes("h\u00e9llo \u4e16\u754c"));
    EXPECT_EQ(w.carets(), std::vector<std::uint64_t>{8});
    const std::pair<const char*, std::uint64_t> moves[] = {
        {"ctrl+Left", 6}, {"ctrl+Left", 0}, {"ctrl+Right", 5}, {"ctrl+Right", 8}, {"ctrl+Left", 6}};
    for (const auto& [keys, caret] : moves) {
      w.key(keys);
      EXPECT_TRUE(wait_until([&] { return w.carets() == std::vector<std::uint64_t>{caret}; })) << keys << " to " << caret;
    }
    w.h.server->run({"xdotool", "type", "--delay", "40", "\u00e0"});
    EXPECT_TRUE(w.text_becomes("h\u00e9llo \u00e0\u4e16\u754c"));
    EXPECT_EQ(w.carets(), std::vector<std::uint64_t>{7});
  });
}

// Alt+B and Alt+F move by words as in readline, beside the Alt keys that delete words.
TEST(EditorWindow, AltKeysMoveAndDeleteByWords) {
  EditorWindow w;
  if (!w.start()) GTEST_SKIP() << "no X server could be started";
  w.run([&] {
    w.set_text("echo one two three");
    ASSERT_TRUE(w.text_becomes("echo one two three"));
    w.key("End");
    const std::pair<const char*, std::uint64_t> moves[] = {{"alt+b", 13}, {"alt+b", 9}, {"alt+f", 12}};
    for (const auto& [keys, caret] : moves) {
      w.key(keys);
      EXPECT_TRUE(wait_until([&] { return w.carets() == std::vector<std::uint64_t>{caret}; })) << keys << " to " << caret;
    }
    w.key("alt+d");
    EXPECT_TRUE(w.text_becomes("echo one two"));
    w.key("alt+BackSpace");
    EXPECT_TRUE(w.text_becomes("echo one ")) << w.text();
  });
}

TEST(EditorWindow, ClicksDragsAndMiddleClickPaste) {
  EditorWindow w;
  EditorViewOptions options;
  options.size_to_content = false;
  if (!w.start(options)) GTEST_SKIP() << "no X server could be started";
  w.run([&] {
    w.set_text("echo alpha beta\nls -la");
    ASSERT_TRUE(w.text_becomes("echo alpha beta\nls -la"));
    // "alpha" starts at the sixth character: a point inside it, whatever the advance.
    std::string row;
    w.move(w.at(0, 8 * 7));
    w.h.server->run({"xdotool", "click", "--repeat", "2", "--delay", "60", "1"});
    EXPECT_TRUE(wait_until([&] { return w.selected() == "alpha"; })) << w.selected();
    // Another program reads the mouse-selected word as the primary selection.
    EXPECT_TRUE(wait_until([&] { return w.xclip("primary") == "alpha"; })) << w.xclip("primary");
    w.h.server->run({"sleep", "0.6"});
    w.h.server->run({"xdotool", "click", "--repeat", "3", "--delay", "60", "1"});
    EXPECT_TRUE(wait_until([&] { return w.selected() == "echo alpha beta"; })) << w.selected();
    // The primary selection set by another program arrives with a middle click.
    w.h.server->run({"sleep", "0.6"});
    w.key("ctrl+End");
    w.h.server->run({"sh", "-c", "printf ' primary' | xclip -selection primary -i"});
    // xclip takes the selection from its own background process, after the command returns.
    ASSERT_TRUE(wait_until([&] { return w.xclip("primary") == " primary"; }));
    w.h.server->run({"xdotool", "click", "2"});
    EXPECT_TRUE(w.text_becomes("echo alpha beta\nls -la primary"));

    // A drag held below the bottom edge keeps scrolling and selecting.
    std::string text;
    for (int i = 0; i < 80; ++i) text += "line " + std::to_string(i) + (i < 79 ? "\n" : "");
    w.set_text(text);
    w.key("ctrl+Home");
    w.move(w.at(0, 2));
    w.h.server->run({"xdotool", "mousedown", "1"});
    w.move({w.g.x + 40, w.g.y + w.g.height - 2});
    for (int i = 0; i < 20; ++i) {
      w.move({w.g.x + 41 + i % 2, w.g.y + w.g.height - 2});
      w.h.server->run({"sleep", "0.03"});
    }
    w.h.server->run({"xdotool", "mouseup", "1"});
    const std::string selected = w.selected();
    const auto rows = std::count(selected.begin(), selected.end(), '\n');
    EXPECT_GT(rows, w.g.height / 15) << selected;
  });
}

TEST(EditorWindow, SelectionBarAndBlockCursorPixels) {
  EditorWindow w;
  EditorViewOptions options;
  options.vim_supported = true;
  if (!w.start(options, true)) GTEST_SKIP() << "no X server could be started";
  const EditorStyle style;
  w.run([&] {
    w.set_text("echo alpha beta");
    ASSERT_TRUE(w.text_becomes("echo alpha beta"));
    // Insert mode: a 3 px bar.
    EXPECT_TRUE(wait_until([&] { return w.pixels_near(style.cursor) > 0; }));
    const int bar = w.pixels_near(style.cursor);
    w.key("shift+Left");
    w.key("shift+Left");
    w.key("shift+Left");
    // The selection is translucent, over the black of the window.
    const kivoui::Color selection = kivoui::Color::blend(kivoui::Color::black(), style.selection);
    EXPECT_TRUE(wait_until([&] { return w.pixels_near(selection) > 100; }));
    w.key("End");
    // Normal mode: a block one character wide.
    w.key("Escape");
    std::optional<vim::VimMode> mode;
    wait_until([&] {
      w.on_ui([&](AppContext& cx) { mode = cx.read_view(w.editor).vim_mode(); });
      return mode == vim::VimMode::Normal;
    });
    EXPECT_EQ(mode, vim::VimMode::Normal);
    EXPECT_TRUE(wait_until([&] { return w.pixels_near(style.cursor) > 2 * bar; }))
        << bar << " " << w.pixels_near(style.cursor) << " " << w.pixels_near(style.cursor, w.g.height);
  });
}

TEST(EditorWindow, PlaceholderInTheHintColour) {
  EditorWindow w;
  if (!w.start()) GTEST_SKIP() << "no X server could be started";
  EditorStyle style;
  // A hint colour no edge of white text on black comes near.
  style.hint_text = kivoui::Color{0xd0, 0x40, 0x90, 0xff};
  w.run([&] {
    w.on_ui([&](AppContext& cx) {
      cx.update_view(w.editor, [&](EditorView& v, ViewContext& vcx) {
        v.set_style(style, vcx);
        v.set_placeholder_text("Type a command", vcx);
      });
    });
    EXPECT_TRUE(wait_until([&] { return w.pixels_of_hue(style.hint_text) > 60; })) << w.pixels_of_hue(style.hint_text);
    w.h.server->run({"xdotool", "type", "x"});
    EXPECT_TRUE(w.text_becomes("x"));
    EXPECT_TRUE(wait_until([&] { return w.pixels_of_hue(style.hint_text) == 0; })) << w.pixels_of_hue(style.hint_text);
  });
}

// Removing rows draws the shorter text at once and moves what is below the editor up only after
// the shrink delay: some frame shows the text already short over the strip still in its old place.
TEST(EditorWindow, TheHeightDropsOnlyAfterTheShrinkDelay) {
  EditorWindow w;
  if (!w.start({}, false, true)) GTEST_SKIP() << "no X server could be started";
  w.run([&] {
    // Rows are 15.6 px high, the editor one pixel taller than its rows.
    constexpr int third_row = 38, strip_below_three = 55, strip_below_one = 24;
    const auto look = [&] { return w.h.server->capture(w.g.x, w.g.y, 40, 64); };
    const auto strip_at = [](const XServer::Capture& c, int y) { return near_colour(c.at(5, y), MarkedHost::marker); };
    const auto third_row_drawn = [&](const XServer::Capture& c) {
      for (int y = third_row - 5; y <= third_row + 5; ++y)
        for (int x = 0; x < 20; ++x)
          if ((c.at(x, y) & 0xff) > 0x60) return true;
      return false;
    };
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      w.set_text("a\nb\nc");
      ASSERT_TRUE(wait_until([&] {
        auto c = look();
        return strip_at(c, strip_below_three) && third_row_drawn(c);
      }));
      w.set_text("a");
      bool moved = false;
      wait_until([&] {
        auto c = look();
        if (!third_row_drawn(c) && strip_at(c, strip_below_three)) caught = true;
        moved = strip_at(c, strip_below_one) && !strip_at(c, strip_below_three);
        return moved;
      });
      ASSERT_TRUE(moved) << "the strip never moved up";
    }
    EXPECT_TRUE(caught) << "no frame showed the short text over the old height";
  });
}

}  // namespace
}  // namespace kivo::editor::view
