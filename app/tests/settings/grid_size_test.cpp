// The maximum grid size read from a real preference file bounds what a block's grid keeps of a
// real command's output.
#include <cstdio>
#include <string>

#include "settings/terminal_settings.h"
#include "settings_fixture.h"
#include "support/block_session.h"

namespace kivo::settings::testing {
namespace {

using terminal::settings::MaximumGridSize;
using terminal::settings::TerminalSettings;

// What `seq 1 <n>` prints, as a PTY hands it on (line feeds become CR LF).
std::string seq_output(int n) {
  std::string command = "seq 1 " + std::to_string(n);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') out += '\r';
      out += buffer[i];
    }
  }
  EXPECT_EQ(::pclose(pipe), 0);
  return out;
}

TEST_F(SettingsTest, SeqBeyondTheMaximumGridSizeKeepsThatManyRows) {
  write_file({{"MaximumGridSize", "10000"}});
  start();
  const std::uint64_t limit = read([&](const AppContext& app) { return group<TerminalSettings>(app).get<MaximumGridSize>(); });
  ASSERT_EQ(limit, 10'000u);

  test::BlockSession session(
      terminal::model::block::BlockOptions{.size = {24, 80, 8, 16}, .max_scroll_limit = limit});
  session.bootstrap("$ ");
  session.start("seq 1 20000");
  session.feed(seq_output(20'000));
  const auto& grid = session.list.active_block().output_grid().grid();
  // The limit counts the rows above the screen: 10,000 of them, plus the screen's own rows.
  EXPECT_EQ(grid.history_size(), limit);
  EXPECT_EQ(grid.total_rows(), limit + grid.visible_rows());
  EXPECT_GT(grid.dropped_rows(), 0u);
  // The newest rows are kept, in order, up to the last line written.
  const std::uint64_t end = grid.cursor_absolute_row() - 1;
  const auto row = [&](std::uint64_t r) {
    std::string text = grid.text_in_rows({r, 0}, {r, grid.columns() - 1}, {});
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    return text;
  };
  EXPECT_EQ(row(end), "20000");
  EXPECT_EQ(row(0), std::to_string(20'000 - end)) << "rows 0.." << end << " hold the newest lines";
}

}  // namespace
}  // namespace kivo::settings::testing
