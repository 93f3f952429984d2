// Fallback families downloaded after a frame, from a local server.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "captured_log.h"
#include "fonts/font_fixture.h"
#include "test_app.h"
#include "tiny_server.h"

namespace kivoui::core {
namespace {

using testing::TestApp;
using testing::TinyServer;

// Drives fallback font loading end to end: a failed glyph lookup records a family named by a
// provider, the load call for the window fetches its URLs from a local HTTP server, and the
// outcome is read from a model's subscription, the font cache and the log. A server has to be
// created before the fixture, because its URLs are handed to the provider there. Loading finishes
// after the call that starts it, so the tests run the app until an event or a log line appears and
// only then assert.
constexpr char32_t snowman = U'\u2603';  // in DejaVu Sans, not in Hack

// The length is the byte count of the body, so font data containing zero bytes is still framed
// correctly; "not a font" is announced as 10 bytes.
std::string http_ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string dejavu_file() {
  // A file that cannot be opened gives an empty string, not an error, so the download test depends
  // on this font being installed.
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Provider : fonts::ExternalFallbackProvider {
  std::vector<std::string> urls;
  std::optional<fonts::FallbackFamily> family_for(char32_t ch) const override {
    if (ch != snowman) return std::nullopt;
    return fonts::FallbackFamily{"Snow", urls};
  }
};

class Blank : public View {
 public:
  std::string_view ui_name() const override { return "Blank"; }
  elements::ElementPtr render(const AppContext&) const override { return nullptr; }
};

struct Heard {
  std::vector<std::string> families;
};

using kivoui::testing::captured_log;
using kivoui::testing::logged;

struct Fixture {
  TestApp t;
  WindowId window;
  // The font every lookup starts from; it has no snowman glyph, which forces the fallback path.
  fonts::FontId hack = 0;
  // Empty until the constructor's update creates the model; families_heard dereferences it without
  // a check.
  std::optional<ModelHandle<Heard>> heard;

  explicit Fixture(std::vector<std::string> urls) {
    captured_log();
    t.update([&](AppContext& cx) {
      auto provider = std::make_shared<Provider>();
      provider->urls = std::move(urls);
      cx.font_cache().set_external_fallback_provider(provider);
      auto family = cx.font_cache().backend().load_family_from_bytes(
          "Hack", {fonts::testing::bundled_bytes("bundled/fonts/hack/Hack-Regular.ttf")});
      hack = cx.font_cache().select_font(family.value(), {});
      window = cx.add_window<Blank>({}, [](ViewContext&) { return Blank{}; }).first;
      // Subscribing while the model is being built puts the listener in place before any miss can
      // start a download, so no announcement is lost.
      heard = cx.add_model<Heard>([&](ModelContext<Heard>& mc) {
        mc.subscribe<FallbackFamilyLoaded>(cx.get_singleton_model<FallbackFontModel>(),
                                           [](Heard& h, const FallbackFamilyLoaded& e, auto&) {
                                             h.families.push_back(e.family);
                                           });
        return Heard{};
      });
    });
  }

  // Misses the snowman once and drains the pending table as a frame of the window would.
  void miss_and_load() {
    t.update([&](AppContext& cx) {
      (void)cx.font_cache().glyph_for_char(hack, snowman, true);
      cx.load_pending_fallback_fonts(window);
      // Holds in both situations: the load call consumed the recorded miss, or the family was
      // already loaded and nothing was recorded.
      EXPECT_TRUE(cx.font_cache().take_pending_fallbacks().empty());
    });
  }
  std::vector<std::string> families_heard() {
    return t.app->read([&](const AppContext& cx) { return cx.read_model(*heard).families; });
  }
};

TEST(FallbackFonts, ADownloadedFamilyIsLoadedAnnouncedAndFound) {
  TinyServer server(http_ok(dejavu_file()));
  Fixture f({server.url("/snow.ttf")});
  f.miss_and_load();
  f.t.run_until([&] { return !f.families_heard().empty(); });
  EXPECT_EQ(f.families_heard(), std::vector<std::string>{"Snow"});
  f.t.update([&](AppContext& cx) {
    auto snow = cx.font_cache().loaded_fallback_family("Snow");
    // ASSERT_TRUE leaves only this lambda, so the second miss below still runs when the check
    // fails.
    ASSERT_TRUE(snow);
    // The remembered miss was forgotten: the lookup now lands in the new family.
    auto found = cx.font_cache().glyph_for_char(f.hack, snowman, true);
    ASSERT_TRUE(found);
    // Comparing font ids shows that the glyph comes from the downloaded family and not from
    // another installed font that has a snowman.
    EXPECT_EQ(found->first, cx.font_cache().select_font(*snow, {}));
  });

  // A second miss for a loaded family is not recorded again: nothing is downloaded twice.
  f.miss_and_load();
  // No event is expected this time, so there is no condition to wait for; the app is drained
  // instead, giving a wrong second download the chance to show up.
  f.t.app->run_until_idle();
  EXPECT_EQ(server.requests, 1);
  EXPECT_EQ(f.families_heard(), std::vector<std::string>{"Snow"});
}

TEST(FallbackFonts, AFamilyWithoutUsableFilesIsReportedAndNotLoaded) {
  TinyServer missing("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  TinyServer garbage(http_ok("not a font"));
  {
    Fixture f({missing.url("/a.ttf"), missing.url("/b.ttf")});
    f.miss_and_load();
    // The wait is for the family's message; the message about a single URL must have been logged
    // by then, so it is checked without another wait.
    f.t.run_until([] { return logged("Failed to load any fonts for the family Snow"); });
    EXPECT_TRUE(logged("kivoui::core::app: Unable to load requested fallback font: "));
    EXPECT_TRUE(logged("kivoui::core::app: Failed to load any fonts for the family Snow"));
    EXPECT_TRUE(f.families_heard().empty());
  }
  // This download succeeds with status 200, so the failure comes from parsing the bytes and is
  // reported by a different message.
  Fixture f({garbage.url("/c.ttf")});
  f.miss_and_load();
  f.t.run_until([] { return logged("Unable to load fallback family from bytes: "); });
  EXPECT_TRUE(logged("kivoui::core::app: Unable to load fallback family from bytes: "));
  EXPECT_TRUE(f.families_heard().empty());
  f.t.app->read([](const AppContext& cx) { EXPECT_FALSE(cx.font_cache().loaded_fallback_family("Snow")); });
}

}  // namespace
}  // namespace kivoui::core
