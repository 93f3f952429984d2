// The safe-mode setting's mirror: its listeners, and a terminal's grids following it (the
// alternate screen from construction on, then both it and the block list on a change).
#include <gtest/gtest.h>

#include "settings/safe_mode_settings.h"
#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "terminal_grid/grid_fixture.h"

namespace kivo::terminal::safe_mode_settings {
namespace {


// Runs with the setting's mirror at a known value, and leaves it as found.
class SafeModeValue {
 public:
  explicit SafeModeValue(bool on) : was_(SafeModeMirror::instance().safe_mode_enabled()) {
    SafeModeMirror::instance().follow(on);
  }
  ~SafeModeValue() { SafeModeMirror::instance().follow(was_); }

 private:
  bool was_;
};

TEST(SafeModeSettings, TheMirrorTellsListenersOfChangesOnly) {
  SafeModeValue reset(true);
  auto& mirror = SafeModeMirror::instance();
  EXPECT_FALSE(SafeModeSettings::is_safe_mode_disabled());
  std::vector<bool> seen;
  {
    auto subscription = mirror.subscribe([&](bool on) { seen.push_back(on); });
    mirror.follow(true);  // unchanged: no event
    mirror.follow(false);
    EXPECT_TRUE(SafeModeSettings::is_safe_mode_disabled());
  }
  mirror.follow(true);  // after the subscription went
  EXPECT_EQ(seen, std::vector<bool>{false});
}

// A base before the model's fixture, so the setting is on when the model is built.
struct SafeModeOn {
  SafeModeValue value_{true};
};

// A terminal model over a real block list, fed through the real processor.
class TerminalFollowsSafeMode : public SafeModeOn, public ::testing::Test {
 protected:
  TerminalFollowsSafeMode() {
    auto [listener, receivers] = make_event_listener();
    receivers_ = std::make_unique<EventListenerReceivers>(std::move(receivers));
    const model::grid::GridSize size{24, 80, 8, 16};
    auto list = std::make_unique<model::blocks::BlockList>(
        model::block::BlockOptions{.size = size, .max_scroll_limit = 1000},
        model::block::BlockEvents::from_listener(listener, [](model::grid::GridEvent) {}));
    list_ = list.get();
    model_ = std::make_unique<model::TerminalModel>(std::move(listener), model::TerminalModelOptions{size},
                                                    std::move(list), list_);
  }
  void feed(std::string_view bytes) { processor_.advance(*model_, bytes, writer_); }

  // Whether a secret printed on the alternate screen now is found.
  bool alt_screen_finds_secret() {
    feed("\x1b[?1049h\x1b[2J\x1b[H");
    const std::size_t before = model_->alt_screen().secret_index().size();
    feed("host 192.168.0.1 up\r\n");
    const bool found = model_->alt_screen().secret_index().size() > before;
    feed("\x1b[?1049l");
    return found;
  }
  bool output_scanned() { return !list_->active_block().output_grid().grid().skip_secret_scan(); }

  std::unique_ptr<EventListenerReceivers> receivers_;
  model::blocks::BlockList* list_ = nullptr;
  std::unique_ptr<model::TerminalModel> model_;
  model::ansi::Processor processor_;
  model::ansi::CollectingReplyWriter writer_;
  sync::FairMutex lock_;
};

TEST_F(TerminalFollowsSafeMode, AltScreenAndBlockListFollowTheSetting) {
  // Built while safe mode was on: the alternate screen scans.
  EXPECT_FALSE(model_->alt_screen().skip_secret_scan());
  EXPECT_TRUE(alt_screen_finds_secret());

  auto following = follow_in_terminal(*model_, *list_, lock_);
  SafeModeMirror::instance().follow(false);
  EXPECT_TRUE(model_->alt_screen().skip_secret_scan());
  EXPECT_FALSE(output_scanned());
  EXPECT_FALSE(alt_screen_finds_secret());

  SafeModeMirror::instance().follow(true);
  EXPECT_FALSE(model_->alt_screen().skip_secret_scan());
  EXPECT_TRUE(output_scanned());
  EXPECT_TRUE(alt_screen_finds_secret());
}

TEST(TerminalModelSafeMode, AltScreenIsBuiltWithoutScanningWhileSafeModeIsOff) {
  SafeModeValue off(false);
  auto [listener, receivers] = make_event_listener();
  auto grid = std::make_unique<model::grid::GridHandler>(model::grid::GridSize{4, 20, 8, 16}, 100,
                                                         [](model::grid::GridEvent) {}, false, false, true);
  model::TerminalModel terminal(std::move(listener), model::TerminalModelOptions{{4, 20, 8, 16}}, std::move(grid),
                                nullptr);
  EXPECT_TRUE(terminal.alt_screen().skip_secret_scan());
}

}  // namespace
}  // namespace kivo::terminal::safe_mode_settings
