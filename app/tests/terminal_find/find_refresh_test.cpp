// The refresh after output reads again only the rows of the newest block that may have changed
// since its last search; whatever the output did (rows dropped at the scroll limit, a rewritten
// screen, a wrapped line across the edge of the scrollback, a cleared scrollback, a resize), it
// finds what a whole new find finds. Fed straight into the terminal model, with the grid's flat
// scrollback on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "features/feature_flag.h"
#include "terminal/event_listener.h"
#include "terminal/find/model/terminal_find_model.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::find {
namespace {

using namespace kivo::terminal::model;
using settings::input_mode::InputMode;
namespace features = kivo_core::features;

// Six lines of twenty columns: small enough that fifty short rows already fill the screen and run
// into the scrollback.
const grid::GridSize kSize{6, 20, 8, 16};

// The model owns the block list; `list` is a plain pointer into it, usable only while `model`
// lives.
struct Session {
  std::unique_ptr<TerminalModel> model;
  blocks::BlockList* list = nullptr;
  ansi::Processor processor;
  ansi::DiscardingReplyWriter writer;

  // The raw pointer has to be taken before `owned` is moved into the model. The schedule callback
  // runs its task at once, so nothing the blocks put off waits for a timer.
  explicit Session(std::uint64_t scrollback) {
    auto [listener, receivers] = kivo::terminal::make_event_listener();
    auto owned = std::make_unique<blocks::BlockList>(
        block::BlockOptions{.size = kSize, .max_scroll_limit = scrollback},
        block::BlockEvents{.grid = {}, .terminal = {}, .wakeup = {}, .schedule = [](auto, auto task) { task(); }});
    list = owned.get();
    model = std::make_unique<TerminalModel>(listener, TerminalModelOptions{kSize}, std::move(owned), list);
    list->command_finished({0, "bootstrap"});
    list->set_bootstrap_stage(BootstrapStage::Bootstrapped);
    list->command_finished({0, "first"});
  }
  // Takes the model's lock for each call, so a caller that holds it must let go first, as the
  // resize step below does by closing its scope.
  void output(std::string_view bytes) {
    std::lock_guard guard(model->lock());
    processor.advance(*model, bytes, writer);
  }
  // Opens a block and leaves it running: the prompt goes between its start and end marks and is
  // cached, the name is echoed as typed, and only then does preexec begin execution. What `output`
  // writes next is the command's output, until command_finished.
  void start(const std::string& name) {
    ansi::PrecmdValue precmd;
    precmd.pwd = "/home/me";
    list->precmd(precmd);
    output("\x1b]133;A\x07$ \x1b]133;B\x07");
    list->cache_prompt_and_start_active_block();
    output(name + "\r\n");
    list->preexec({name});
  }
};

FindOptions literal(const char* text) {
  FindOptions o;
  o.query = std::make_shared<const std::string>(text);
  return o;
}

// Both ends are included, so lines(1, 3, "ab") gives three rows, and each such row holds one match
// for "ab".
std::string lines(int from, int to, const char* word) {
  std::string out;
  for (int i = from; i <= to; ++i) out += std::string(word) + " " + std::to_string(i) + "\r\n";
  return out;
}

class FindRefresh : public ::testing::TestWithParam<bool> {
 protected:
  // The old flag value is saved before the new one is set. The fixture is built before the test
  // body, so the flag is in place when Session creates its grids, and it is put back after they
  // are gone.
  FindRefresh() : was_(features::is_enabled(features::FeatureFlag::FlatStorage)) {
    features::set_enabled(features::FeatureFlag::FlatStorage, GetParam());
  }
  ~FindRefresh() override { features::set_enabled(features::FeatureFlag::FlatStorage, was_); }

 private:
  bool was_;
};

TEST_P(FindRefresh, ARefreshFindsWhatAWholeFindFindsAfterEveryKindOfOutput) {
  Session s(200);
  s.start("echo done");
  s.output(lines(1, 3, "ab"));
  s.list->command_finished({0, "done"});
  s.start("producer");
  s.output(lines(1, 50, "ab"));
  // The session is not rebuilt between modes: the second one starts from the rows and the 13
  // columns the first left behind.
  for (const InputMode mode : {InputMode::PinnedToBottom, InputMode::PinnedToTop}) {
    // This model lives through all the steps, so each refresh builds on the result of the one
    // before, and an error in one step would carry into the next.
    TerminalFindModel refreshed(s.model.get(), s.list, nullptr);
    refreshed.finish_run(refreshed.start_run(literal("ab"), mode)());
    struct Step {
      const char* what;
      std::string bytes;
      bool resize = false;
    };
    // The steps run in order on the same block. The wrapped line has 102 characters, six rows at
    // 20 columns; with four rows and the cursor's row after it, only its sixth row is still on the
    // screen. One match then lies in the scrollback and the other, at characters 101 and 102, on
    // the screen.
    const Step steps[] = {
        {"no new output", ""},
        {"lines below", lines(51, 120, "ab")},
        {"past the scroll limit", lines(121, 700, "ab")},
        {"a rewritten screen", "\x1b[3A\rxx ab ab xx\r\n\x1b[K\r\n"},
        {"a line across the scrollback's edge", std::string(70, 'a') + "b" + std::string(30, 'a') + "b\r\n" +
                                                     lines(1, 4, "cd")},
        {"a cleared screen", "\x1b[2J" + lines(1, 2, "ab")},
        {"a cleared scrollback", "\x1b[3J" + lines(1, 3, "ab")},
        {"a resize", lines(1, 30, "ab"), true},
        {"more after the resize", lines(31, 60, "ab")},
    };
    for (const Step& step : steps) {
      if (step.resize) {
        std::lock_guard guard(s.model->lock());
        s.list->resize(grid::GridSize{kSize.lines, 13, 8, 16});
      }
      s.output(step.bytes);
      refreshed.refresh_latest_block(mode);
      TerminalFindModel whole(s.model.get(), s.list, nullptr);
      whole.finish_run(whole.start_run(literal("ab"), mode)());
      ASSERT_TRUE(refreshed.block_list_run() && whole.block_list_run());
      // Compares the matches themselves, not just how many there are, so a match left at an
      // outdated row fails too.
      EXPECT_EQ(refreshed.block_list_run()->matches, whole.block_list_run()->matches) << step.what;
      // The running block has matches of its own at every step.
      const std::size_t newest = s.list->blocks().size() - 1;
      // Without this check, a step that left the running block with no matches would still pass,
      // since both models would agree on those of the finished block.
      EXPECT_TRUE(std::any_of(whole.block_list_run()->matches.begin(), whole.block_list_run()->matches.end(),
                              [&](const BlockListMatch& m) { return std::get<GridBlockMatch>(m).block_index == newest; }))
          << step.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FlatScrollback, FindRefresh, ::testing::Bool());

}  // namespace
}  // namespace kivo::terminal::find
