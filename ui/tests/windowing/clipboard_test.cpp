// HTML on the desktop's clipboard and primary selection, read back by xclip as another program
// would, and HTML offered by xclip read by the application.
#include <gtest/gtest.h>

#include <SDL.h>

#include <mutex>

#include "windowing/native/x11_selection.h"
#include "windowing/window_harness.h"

namespace kivoui::windowing::testing {
namespace {

TEST(ClipboardTest, HtmlTravelsWithItsTextAlternativeBothWays) {
  WindowHarness h;
  if (!h.start()) GTEST_SKIP() << "no X server could be started";
  std::mutex mutex;
  platform::ClipboardContent pasted;
  // Runs on the UI thread and waits for it.
  auto on_ui = [&](std::function<void(core::AppContext&)> f) {
    std::atomic<bool> done{false};
    (void)h.platform->proxy().post(native::CustomEvent{native::CustomEvent::UpdateUIApp{[&](core::AppContext& cx) {
      f(cx);
      done = true;
    }}});
    ASSERT_TRUE(wait_until([&] { return done.load(); }));
  };
  auto paste = [&](bool primary) {
    on_ui([&](core::AppContext& cx) {
      auto& clipboard = cx.platform().clipboard();
      auto content = primary ? clipboard.read_from_selection() : clipboard.read();
      std::lock_guard lock(mutex);
      pasted = content;
    });
    std::lock_guard lock(mutex);
    return pasted;
  };
  auto xclip_out = [&](const char* selection, const char* target) {
    std::string out;
    const int status = h.server->run({"xclip", "-o", "-selection", selection, "-t", target}, &out);
    return status == 0 ? out : "(refused)";
  };
  h.run([&] {
    ASSERT_NE(h.find_window().window, 0u);
    on_ui([](core::AppContext& cx) {
      cx.platform().clipboard().write({"bold text", std::nullopt, "<b>bold</b> text"});
      cx.platform().clipboard().write_to_selection({"picked", std::nullopt, "<i>picked</i>"});
    });
    EXPECT_EQ(xclip_out("clipboard", "text/html"), "<b>bold</b> text");
    EXPECT_EQ(xclip_out("clipboard", "UTF8_STRING"), "bold text");
    EXPECT_NE(xclip_out("clipboard", "TARGETS").find("text/html"), std::string::npos);
    EXPECT_EQ(xclip_out("primary", "text/html"), "<i>picked</i>");
    EXPECT_EQ(paste(false), (platform::ClipboardContent{"bold text", std::nullopt, "<b>bold</b> text"}));
    EXPECT_EQ(paste(true), (platform::ClipboardContent{"picked", std::nullopt, "<i>picked</i>"}));

    // Another program offers HTML alone: the text alternative is empty.
    h.server->run({"sh", "-c", "printf '<p>from xclip</p>' | xclip -selection clipboard -t text/html -i"});
    EXPECT_TRUE(wait_until([&] { return paste(false).html == "<p>from xclip</p>"; }));
    EXPECT_EQ(paste(false).plain_text, "");
    // An empty HTML fragment counts as none.
    h.server->run({"sh", "-c", "printf '' | xclip -selection clipboard -t text/html -i"});
    EXPECT_TRUE(wait_until([&] { return !paste(false).html.has_value(); }));

    // File paths go out as a URI list beside their text, and come back as paths.
    on_ui([](core::AppContext& cx) {
      cx.platform().clipboard().write({"a b.txt", std::vector<std::string>{"/tmp/a b.txt", "/tmp/\u00fc"}, std::nullopt});
    });
    EXPECT_EQ(xclip_out("clipboard", "text/uri-list"), "file:///tmp/a%20b.txt\r\nfile:///tmp/%C3%BC\r\n");
    EXPECT_EQ(xclip_out("clipboard", "text/html"), "(refused)");
    EXPECT_EQ(paste(false),
              (platform::ClipboardContent{"a b.txt", std::vector<std::string>{"/tmp/a b.txt", "/tmp/\u00fc"}, std::nullopt}));

    // A copy of text alone offers no HTML, and pastes none back.
    on_ui([](core::AppContext& cx) { cx.platform().clipboard().write({"just text", std::nullopt, std::nullopt}); });
    EXPECT_TRUE(wait_until([&] { return xclip_out("clipboard", "UTF8_STRING") == "just text"; }));
    EXPECT_EQ(xclip_out("clipboard", "text/html"), "(refused)");
    EXPECT_EQ(paste(false), (platform::ClipboardContent{"just text", std::nullopt, std::nullopt}));
  });
}

// SDL's own copy offers text alone, and SDL answers requests only when the UI thread pumps its
// events; a paste on the UI thread therefore must not ask it for HTML and wait.
TEST(ClipboardTest, OurOwnTextCopyIsNotAskedForHtml) {
  WindowHarness h;
  if (!h.start()) GTEST_SKIP() << "no X server could be started";
  std::mutex mutex;
  std::optional<std::expected<std::string, std::string>> answer;
  h.run([&] {
    ASSERT_NE(h.find_window().window, 0u);
    (void)h.platform->proxy().post(native::CustomEvent{native::CustomEvent::UpdateUIApp{[&](core::AppContext&) {
      auto owner = native::X11SelectionOwner::open();
      ASSERT_TRUE(owner);
      SDL_SetClipboardText("copied by SDL");
      SDL_HasClipboardText();
      owner->forget(native::X11Selection::clipboard);
      auto html = owner->read_target(native::X11Selection::clipboard, "text/html", std::chrono::seconds(5));
      std::lock_guard lock(mutex);
      answer = std::move(html);
    }}});
    EXPECT_TRUE(wait_until([&] {
      std::lock_guard lock(mutex);
      return answer.has_value();
    }, std::chrono::seconds(20)));
  });
  ASSERT_TRUE(answer);
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error(), "the owner offers no text/html");
}

TEST(ClipboardTest, UriListsBecomeLocalPathsOnly) {
  using native::paths_of_uri_list;
  EXPECT_EQ(paths_of_uri_list("# copied\r\nfile:///home/u/a%20b\r\nfile://localhost/etc/hosts\r\n"
                              "file://elsewhere/etc/passwd\r\nhttps://example.com/x\r\nfile:///bad%zz\r\n"
                              "file:///nul%00byte\r\nfile:///last"),
            (std::vector<std::string>{"/home/u/a b", "/etc/hosts", "/last"}));
  EXPECT_EQ(native::uri_list_of_paths({"/tmp/50%/x#y"}), "file:///tmp/50%25/x%23y\r\n");
  EXPECT_EQ(paths_of_uri_list(native::uri_list_of_paths({"/tmp/50%/x#y", "/\u00e9"})),
            (std::vector<std::string>{"/tmp/50%/x#y", "/\u00e9"}));
}

TEST(ClipboardTest, Utf16HtmlWithAByteOrderMarkBecomesUtf8) {
  using native::html_as_utf8;
  EXPECT_EQ(html_as_utf8(std::string("\xff\xfe<\0b\0>\0\xac\x20\0\0", 12)), "<b>\u20ac");
  EXPECT_EQ(html_as_utf8(std::string("\xfe\xff\0<\xd8\x3d\xde\x00", 8)), "<\U0001F600");
  EXPECT_EQ(html_as_utf8("<b>plain</b>"), "<b>plain</b>");
}

}  // namespace
}  // namespace kivoui::windowing::testing
