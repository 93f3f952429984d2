// Showing and hiding a secret found in a block's output, from the terminal view.
#include <gtest/gtest.h>

#include "../../../ui/tests/captured_log.h"
#include "view_session.h"

namespace kivo::terminal::view {
namespace {

using testing::AppContext;
using testing::ViewContext;
using testing::ViewSession;

TEST(TerminalViewSecrets, RevealAndObfuscateReachTheGridAndUnknownHandlesAreLogged) {
  kivoui::testing::captured_log();
  ViewSession f;
  f.at_prompt();
  f.running("env");
  f.feed("KEY=AKIAIOSFODNN7EXAMPLE\r\nAGAIN=AKIAIOSFODNN7EXAMPLE\r\n");
  const std::size_t block = f.list->blocks().size() - 1;
  const auto output = [&] {
    std::lock_guard guard(f.model->lock());
    const auto& grid = f.active().output_grid().grid();
    std::string text;
    for (std::uint64_t row = 0; row <= grid.cursor_absolute_row(); ++row) {
      text += grid.row_text(row, 0, grid.columns() - 1, true, {}).value_or("");
    }
    return text;
  };
  std::optional<model::secrets::SecretHandle> handle;
  {
    std::lock_guard guard(f.model->lock());
    f.model->after_bytes_processed("KEY");
    const auto& grid = f.active().output_grid().grid();
    for (std::uint64_t row = 0; row <= grid.cursor_absolute_row() && !handle; ++row) {
      if (auto found = grid.secret_at({row, 6})) handle = found->first;
    }
  }
  ASSERT_TRUE(handle) << output();
  ASSERT_EQ(output().find("AKIA"), std::string::npos) << output();

  const auto act = [&](bool reveal, SecretInGrid secret) {
    f.t.update([&](AppContext& cx) {
      cx.update_view(*f.view, [&](TerminalView& v, ViewContext& vcx) {
        reveal ? v.reveal_secret(secret, vcx) : v.obfuscate_secret(secret, vcx);
      });
    });
  };
  act(true, {block, model::block::BlockGridKind::Output, *handle});
  EXPECT_NE(output().find("AKIAIOSFODNN7EXAMPLE"), std::string::npos) << output();
  act(false, {block, model::block::BlockGridKind::Output, *handle});
  EXPECT_EQ(output().find("AKIA"), std::string::npos) << output();  // the copy on the next line too

  // The same handle in another grid, the alternate screen, or a block past the end: no secret.
  act(true, {block, model::block::BlockGridKind::PromptAndCommand, *handle});
  act(false, {std::nullopt, model::block::BlockGridKind::Output, *handle});
  act(true, {block + 5, model::block::BlockGridKind::Output, *handle});
  const std::string id = std::to_string(*handle);
  EXPECT_TRUE(kivoui::testing::logged("kivo::terminal::view: Failed to reveal secret with id " + id));
  EXPECT_TRUE(kivoui::testing::logged("kivo::terminal::view: Failed to obfuscate secret with id " + id));
  EXPECT_EQ(output().find("AKIA"), std::string::npos);
}

// The tooltip's copy takes the secret's own characters while the screen shows it hidden; a
// handle that names nothing leaves the clipboard as it was.
TEST(TerminalViewSecrets, CopyingASecretTakesItsRealTextWhileItStaysHidden) {
  ViewSession f;
  f.at_prompt();
  f.running("env");
  f.feed("KEY=AKIAIOSFODNN7EXAMPLE\r\n");
  const std::size_t block = f.list->blocks().size() - 1;
  std::optional<model::secrets::SecretHandle> handle;
  {
    std::lock_guard guard(f.model->lock());
    f.model->after_bytes_processed("KEY");
    const auto& grid = f.active().output_grid().grid();
    for (std::uint64_t row = 0; row <= grid.cursor_absolute_row() && !handle; ++row) {
      if (auto found = grid.secret_at({row, 6})) handle = found->first;
    }
  }
  ASSERT_TRUE(handle);
  const auto clipboard = [&] { return f.t.update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; }); };
  f.t.update([](AppContext& cx) { cx.platform().clipboard().write({"before", std::nullopt, std::nullopt}); });
  f.dispatch(TerminalAction(action::CopyGridSecret{{block, model::block::BlockGridKind::Output, *handle + 1000}}));
  EXPECT_EQ(clipboard(), "before");
  f.dispatch(TerminalAction(action::CopyGridSecret{{block, model::block::BlockGridKind::Output, *handle}}));
  EXPECT_EQ(clipboard(), "AKIAIOSFODNN7EXAMPLE");
  {
    std::lock_guard guard(f.model->lock());
    const auto& grid = f.active().output_grid().grid();
    EXPECT_FALSE(grid.secret_index().all().at(*handle).is_revealed);
  }
  // The toggle action reaches the same grid.
  f.dispatch(TerminalAction(action::ToggleGridSecret{{block, model::block::BlockGridKind::Output, *handle}, true}));
  {
    std::lock_guard guard(f.model->lock());
    EXPECT_TRUE(f.active().output_grid().grid().secret_index().all().at(*handle).is_revealed);
  }
  EXPECT_EQ(TerminalAction(action::CopyGridSecret{{block, model::block::BlockGridKind::Output, *handle}}).debug().find("AKIA"),
            std::string::npos);
}

}  // namespace
}  // namespace kivo::terminal::view
