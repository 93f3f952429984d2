/*
 * Turns the block list's prompt state into what the input shows: an upper part, a part on the
 * command's own line and a right prompt. The builder first decides which kind of prompt applies;
 * placeholder, agent, chip and starting text are finished at once, while the shell's own prompt
 * goes on to a choice between the source block's grids and the cached ones. Those are copied,
 * split at the cursor and measured to place the right part. A second step turns the parts into
 * elements, reading grids cell by cell. The list is only read; cutting happens on copies.
 */
#include "terminal/view/prompt_area.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/save_position.h"
#include "elements/text/text.h"
#include "terminal/grid_renderer/cell_colors.h"
#include "terminal/model/blocks/block_list.h"
#include "ui/color/contrast.h"
#include "ui_components/text.h"
#include "text/utf8.h"

namespace kivo::terminal::view {
namespace {

using namespace std::chrono_literals;

constexpr float kSameLinePadding = 4.0f;
// How old a new prompt's block must be before an unfinished prompt replaces the cached one; slower
// shells get the longer wait below.
constexpr auto kHandOverWait = 100ms;
constexpr auto kSlowShellHandOverWait = 1s;

kivoui::elements::ElementPtr prompt_text(std::string text, const PromptTextStyle& style, kivoui::Color color) {
  kivoui::ui_components::Text t;
  t.text = std::move(text);
  t.font_family = style.font_family;
  t.font_size = style.font_size;
  t.color = color;
  t.line_height_ratio = 1.2f;
  return t.build();
}

using model::grid::GridHandler;

// Rows up to the last one holding anything.
std::uint64_t content_rows(const GridHandler& grid) {
  // Counts back from the bottom, so blank rows between filled ones are kept and an empty grid
  // gives 0.
  std::uint64_t rows = grid.total_rows();
  while (rows > 0 && !grid.row_has_content(rows - 1)) --rows;
  return rows;
}

// The columns the grid's content takes: its widest row up to the row's last character.
std::uint64_t content_width(const GridHandler& grid) {
  // Stays 0 for an empty grid, since no row is visited.
  std::uint64_t width = 0;
  const std::uint64_t rows = content_rows(grid);
  for (std::uint64_t r = 0; r < rows; ++r) width = std::max<std::uint64_t>(width, model::grid::content_end(*grid.row(r)));
  return width;
}

// Takes the grid by value, so marking it finished leaves the block's own grid, perhaps still being
// printed, as it was.
GridHandler finished_copy(GridHandler grid) {
  grid.mark_finished();
  return grid;
}

bool is_blank(char32_t c) { return c == 0 || c == ' ' || c == '\t'; }

// The command-line row of a same-line prompt cut where the command starts: a cell the prompt
// wrote under the cursor (padding of a right part, below) goes too.
GridHandler cut_at_cursor(GridHandler grid) {
  const auto row = grid.row(grid.cursor_absolute_row());
  const std::size_t cursor = grid.cursor().point.col;
  // The size test comes first because the cursor may stand past the cells the row holds. An
  // untouched cell under the cursor means there is nothing to cut.
  if (cursor < row->size() && (*row)[cursor].c != 0) {
    // Attributes are reset before clearing so the emptied cells do not take on a background colour
    // the prompt left set.
    grid.terminal_attribute(model::ansi::Attr{.kind = model::ansi::Attr::Kind::Reset});
    grid.clear_line(model::ansi::LineClearMode::Right);
  }
  grid.mark_finished();
  return grid;
}

// What a prompt drew right of where the command starts, on that row (a bash prompt that saves
// the cursor, prints a part at the line's end and restores it): a right prompt of its own, moved
// to the first column, with the column it stood at.
std::optional<std::pair<GridHandler, std::uint64_t>> right_of_cursor(GridHandler grid) {
  namespace ansi = model::ansi;
  const std::uint64_t cursor = grid.cursor().point.col;
  std::optional<std::uint64_t> column;
  {
    const auto row = grid.row(grid.cursor_absolute_row());
    // The scan starts one past the cursor and stops at the first cell that is neither empty, space
    // nor tab.
    for (std::size_t c = cursor + 1; c < row->size() && !column; ++c) {
      if (!is_blank((*row)[c].c)) column = c;
    }
  }
  if (!column) return std::nullopt;
  // Shifted in the default colours, whatever colours the prompt left set.
  grid.terminal_attribute(ansi::Attr{.kind = ansi::Attr::Kind::Reset});
  grid.goto_col(ansi::Column{0});
  // Deleting from column 0 pulls the part to the left edge: found at column 70, it loses the 70
  // cells before it and starts at 0. The old column is returned beside the grid, as the shifted
  // grid no longer shows it.
  grid.delete_chars(*column);
  grid.goto_col(ansi::Column{grid.columns() - 1});
  grid.mark_finished();
  const std::uint64_t top = grid.cursor_absolute_row();
  // Rows above the cursor belong to the main prompt and are split off; on row 0 there are none, so
  // the whole grid is returned.
  if (top == 0) return std::pair{std::move(grid), *column};
  return std::pair{std::move(*grid.split_at_row(top).second), *column};
}

}  // namespace

std::string_view prompt_area_name(PromptArea area) {
  return area == PromptArea::PromptArea ? "prompt_area" : "rprompt_area";
}

// Owner 7 gives "prompt_area_7" or "rprompt_area_7", so areas of different owners keep separate
// saved positions.
std::string prompt_area_element_id(PromptArea area, std::uint64_t owner) {
  return fmt::format("{}_{}", prompt_area_name(area), owner);
}

// An empty name is treated like a missing one, to avoid a gap before the dots.
std::string starting_shell_text(std::optional<std::string_view> shell_name) {
  if (!shell_name || shell_name->empty()) return "Starting shell...";
  return fmt::format("Starting {}...", *shell_name);
}

kivoui::Color loading_prompt_color(kivoui::Color text_color) {
  return text_color.with_alpha(kivo_core::ui::color::to_channel(static_cast<float>(text_color.a) * 0.4f));
}

// Either PS1 flag forces the same line; the saved prompt's choice counts only when both are off,
// and a missing choice means a separate line.
bool same_line_prompt_enabled(bool honor_ps1_setting, bool block_honors_ps1, std::optional<bool> saved_prompt_same_line) {
  if (honor_ps1_setting || block_honors_ps1) return true;
  return saved_prompt_same_line.value_or(false);
}

// Agent mode keeps the standard padding even when the prompt shares the command's line.
float prompt_area_padding(bool same_line, bool agent_mode, float standard_padding) {
  return same_line && !agent_mode ? kSameLinePadding : standard_padding;
}

// The order of the tests sets the priority. Loading wins over everything, but only until the
// active block has its precmd; agent mode comes next and does not wait for bootstrapping; the PS1
// flag has no effect before bootstrapping is done.
PromptContent prompt_content(const PromptAreaState& state) {
  if (!state.active_block_has_precmd && state.loading_flag) return PromptContent::LoadingPlaceholder;
  if (state.agent_mode) return PromptContent::AgentPrompt;
  const bool bootstrapped = is_bootstrapped(state.stage);
  if (state.active_block_honors_ps1 && bootstrapped) return PromptContent::Ps1Grids;
  return bootstrapped ? PromptContent::ChipPrompt : PromptContent::StartingText;
}

// Decides when a new prompt takes over from the cached one. Without a cache there is no choice,
// and a cache made from the source block itself is preferred to that block.
PromptGridChoice choose_prompt_grids(const PromptHandOver& h) {
  if (!h.has_cached_grids) return PromptGridChoice::SourceBlock;
  if (h.cache_is_from_source) return PromptGridChoice::Cached;
  // Command content together with a known prompt end shows that the new prompt is ready, so no
  // wait is needed.
  if (h.source_command_has_content && !h.source_prompt_end_empty) return PromptGridChoice::SourceBlock;
  const auto wait = h.slow_shell ? std::chrono::steady_clock::duration(kSlowShellHandOverWait)
                                 : std::chrono::steady_clock::duration(kHandOverWait);
  // The previous prompt stays on screen while the new one is still being printed.
  return h.since_source_created >= wait ? PromptGridChoice::SourceBlock : PromptGridChoice::Cached;
}

// Splits row numbers only; the end of each range is exclusive. Three rows with the cursor on row 2
// give 0 to 2 above and 2 to 3 beside the command. A cursor on row 0 leaves no upper part, and one
// past the end is clamped, which makes the second range empty.
PromptSplit split_prompt(bool same_line, std::uint64_t cursor_row, std::uint64_t rows) {
  if (!same_line) return {PromptRows{0, rows}, std::nullopt};
  const std::uint64_t split = std::min(cursor_row, rows);
  if (split == 0) return {std::nullopt, PromptRows{0, rows}};
  return {PromptRows{0, split}, PromptRows{split, rows}};
}

// Fills just one of the parts, so the placeholder stands where the real prompt's last line will
// appear.
PromptTextParts loading_prompt_parts(const PromptTextStyle& style, bool same_line) {
  auto text = prompt_text(std::string(kLoadingPromptText), style, loading_prompt_color(style.text_color));
  PromptTextParts parts;
  (same_line ? parts.command_line : parts.upper) = std::move(text);
  return parts;
}

kivoui::elements::ElementPtr starting_text_element(const PromptTextStyle& style,
                                                   std::optional<std::string_view> shell_name) {
  return prompt_text(starting_shell_text(shell_name), style, style.text_color);
}

}  // namespace kivo::terminal::view

namespace kivo::terminal::view {

// Gives the column where a right prompt must start to end near the grid's edge: 80 columns and a
// widest row of 12 give 67. The sum is signed, so a prompt as wide as the grid gives -1 instead of
// wrapping to a huge number. An unfinished or blank prompt has no column.
std::optional<std::int64_t> right_prompt_column(const model::block::BlockGrid& rprompt, std::uint64_t grid_columns) {
  if (!rprompt.finished() || rprompt.is_visibly_empty()) return std::nullopt;
  return static_cast<std::int64_t>(grid_columns) - 1 - static_cast<std::int64_t>(rprompt.widest_row());
}

// Returns finished copies of the prompt's pieces. The right prompt is always copied here; whether
// it is shown is decided by the caller.
PromptSplitGrids PromptAreaBuilder::split_prompt(bool same_line, const model::block::BlockGrid& prompt,
                                                 const model::block::BlockGrid& rprompt) {
  PromptSplitGrids out{.upper = std::nullopt, .command_line = std::nullopt,
                       .rprompt = finished_copy(rprompt.grid())};
  const GridHandler& grid = prompt.grid();
  if (!same_line) {
    out.upper = finished_copy(grid);
    return out;
  }
  const std::uint64_t cursor_row = grid.cursor_absolute_row();
  // With the cursor on the first row nothing stands above the command, and the grid is cut without
  // being split.
  if (cursor_row == 0) {
    out.command_line = cut_at_cursor(grid);
    return out;
  }
  auto [above, below] = grid.split_at_row(cursor_row);
  out.upper = finished_copy(std::move(above));
  // The lower piece may be missing, in which case the command line part stays unset.
  if (below) out.command_line = cut_at_cursor(std::move(*below));
  return out;
}

PromptAreaParts PromptAreaBuilder::build(const model::blocks::BlockList& list, const PromptAreaInputs& inputs,
                                         std::chrono::steady_clock::time_point now) {
  const model::block::Block& active = list.active_block();
  const bool honors_ps1 = active.header().honor_ps1();
  const bool same_line = same_line_prompt_enabled(inputs.honor_ps1_setting, honors_ps1, inputs.saved_prompt_same_line);
  PromptAreaParts parts;
  // Set before the switch because the early returns hand it out too, and the child views receive
  // it as well.
  parts.padding = prompt_area_padding(same_line, inputs.agent_mode, inputs.standard_padding);

  const PromptAreaState state{.active_block_has_precmd = active.precmd_received(),
                              .loading_flag = inputs.loading_flag,
                              .agent_mode = inputs.agent_mode,
                              .active_block_honors_ps1 = honors_ps1,
                              .stage = list.bootstrap_stage()};
  // Every case but the last fills one part and returns; only the shell's own grids need the work
  // after the switch.
  switch (prompt_content(state)) {
    case PromptContent::LoadingPlaceholder: {
      PromptText text{std::string(kLoadingPromptText), loading_prompt_color(inputs.text_color)};
      (same_line ? parts.command_line : parts.upper) = std::move(text);
      return parts;
    }
    case PromptContent::AgentPrompt:
      parts.upper = PromptChild{PromptChildView::AgentPrompt, parts.padding};
      return parts;
    case PromptContent::StartingText:
      parts.upper = PromptText{starting_shell_text(inputs.shell_name), inputs.text_color};
      return parts;
    case PromptContent::ChipPrompt:
      parts.upper = PromptChild{PromptChildView::ChipPrompt, parts.padding};
      return parts;
    case PromptContent::Ps1Grids: break;
  }

  // The prompt the shell printed last, still being printed when its block is the active one.
  const auto& blocks = list.blocks();
  // Remains the source when no block has received its precmd.
  const model::block::Block* source = &active;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    if (it->precmd_received()) {
      source = &*it;
      break;
    }
  }
  const auto& cached = list.cached_prompt_grids();
  const bool powershell = active.shell_host && active.shell_host->shell_type == ShellType::PowerShell;
  const PromptHandOver hand_over{
      .has_cached_grids = cached.has_value(),
      .cache_is_from_source = cached && list.cached_prompt_source_created_at() == source->created_at(),
      .source_command_has_content = source->command_grid().grid().has_content(),
      .source_prompt_end_empty = std::holds_alternative<model::block::prompt_end::Empty>(source->header().prompt_end()),
      .since_source_created = now - source->created_at(),
      .slow_shell = powershell || inputs.slow_session,
  };
  const bool use_cache = choose_prompt_grids(hand_over) == PromptGridChoice::Cached;
  const model::block::BlockGrid& prompt = use_cache ? cached->first : source->prompt_grid();
  const model::block::BlockGrid& rprompt = use_cache ? cached->second : source->rprompt_grid();

  PromptSplitGrids split = split_prompt(same_line, prompt, rprompt);
  // Measured now, because the grid is moved into the parts below.
  const std::uint64_t command_line_width = split.command_line ? content_width(*split.command_line) : 0;
  const auto rprompt_column = right_prompt_column(source->rprompt_grid(), source->rprompt_grid().grid().columns());
  if (split.upper) parts.upper = std::move(*split.upper);
  if (split.command_line) parts.command_line = std::move(*split.command_line);
  parts.command_line_columns = command_line_width;
  // The right prompt is shown only if the command line part ends before it: a width of 40 against
  // column 67 passes, while 67 or more drops it so the two do not overlap.
  if (rprompt_column && static_cast<std::int64_t>(command_line_width) < *rprompt_column) {
    parts.rprompt = std::move(split.rprompt);
    parts.rprompt_column = *rprompt_column;
  } else if (!rprompt_column && same_line && !use_cache) {
    // The prompt as the shell printed it, right part and all, is in the command grid while the
    // command is still being typed here; the prompt grid ends at the cursor.
    if (auto right = right_of_cursor(source->command_grid().grid())) {
      parts.rprompt = std::move(right->first);
      parts.rprompt_column = static_cast<std::int64_t>(right->second);
    }
  }
  return parts;
}

// Rows of layout a part takes, at least one even for an empty grid; text and child views count as
// one.
std::uint64_t PromptAreaBuilder::rows_of(const PromptPart& part) {
  const auto* grid = std::get_if<GridHandler>(&part);
  return grid ? std::max<std::uint64_t>(content_rows(*grid), 1) : 1;
}

// Paints a grid as a column of lines, each line a row of runs. A run collects neighbouring cells
// until background, face or underline changes; text colour may vary inside a run, as it is stored
// per character.
kivoui::elements::ElementPtr PromptAreaBuilder::grid_element(const GridHandler& grid,
                                                             const model::grid::TerminalPalette& palette,
                                                             const PromptGridStyle& style) {
  using kivoui::elements::Flex;
  using kivoui::elements::Text;
  namespace cells = kivo_terminal::model::grid;
  // The cells' colours as the block list paints them (inverse, dim, the contrast rule), so that
  // the prompt looks the same in the input and in the finished blocks.
  static const grid_renderer::ColorOverrides no_overrides{};
  const grid_renderer::PaletteView colours{palette.entries(), no_overrides};
  grid_renderer::ContrastCache contrast;
  // One text per run of cells on one background and in one face, so that a prompt of coloured
  // segments keeps each segment's fill (the text element joins touching highlights into one).
  struct Run {
    std::string text;
    // Keyed by code point position within the run, not by grid column or byte.
    std::unordered_map<std::size_t, kivoui::Color> colors;
    std::size_t chars = 0;
    std::optional<kivoui::Color> background;
    kivoui::fonts::Properties face;
    bool underline = false;
  };
  const auto run_element = [&](Run run) -> kivoui::elements::ElementPtr {
    Text text(std::move(run.text), style.font_family, style.font_size);
    text.with_line_height_ratio(style.line_height_ratio)
        .with_color(palette.resolve(cells::default_fg))
        .with_properties(run.face);
    // The chars test guarantees that colour 0 exists. This must run before the colours are moved
    // into the text element below.
    if (run.underline && run.chars != 0) {
      kivoui::elements::TextHighlight line;
      for (std::size_t k = 0; k < run.chars; ++k) line.char_indices.push_back(k);
      line.style = kivoui::text_layout::TextStyle{.underline_color = run.colors.at(0)};
      line.properties = run.face;
      text.with_highlight(std::move(line));
    }
    text.with_char_colors(std::move(run.colors));
    auto element = text.finish();
    if (!run.background) return element;
    auto filled = std::make_unique<kivoui::elements::Container>(std::move(element));
    filled->with_background(kivoui::scene::Fill(*run.background));
    return filled;
  };
  Flex column = Flex::column();
  const std::uint64_t rows = content_rows(grid);
  // An empty grid still gets one line, so the prompt area does not collapse.
  for (std::uint64_t r = 0; r < std::max<std::uint64_t>(rows, 1); ++r) {
    // Starting with one empty run keeps back() valid and gives a blank row an element of its own.
    std::vector<Run> runs(1);
    if (r < rows) {
      const auto row = grid.row(r);
      const std::size_t end = std::min<std::size_t>(model::grid::content_end(*row), row->size());
      for (std::size_t c = 0; c < end; ++c) {
        const auto& cell = (*row)[c];
        const auto type = cell.cell_type();
        // The wide character itself already covers the second column; a spacer turned into a blank
        // would push the rest of the line right.
        if (type == cells::CellType::WideSpacer || type == cells::CellType::LeadingWideSpacer) continue;
        const grid_renderer::CellColors painted =
            grid_renderer::cell_colors(cell, colours, {}, 0xFF, style.minimum_contrast, contrast, std::nullopt);
        std::optional<kivoui::Color> background;
        // Alpha 0 is stored as no background, so such cells share a run and get no filled
        // container.
        if (painted.background.a != 0) background = painted.background;
        const kivoui::fonts::Properties face{
            (cell.flags & cells::flags::ITALIC) ? kivoui::fonts::Style::Italic : kivoui::fonts::Style::Normal,
            (cell.flags & cells::flags::BOLD) ? kivoui::fonts::Weight::Bold : kivoui::fonts::Weight::Normal};
        const bool underline = (cell.flags & (cells::flags::UNDERLINE | cells::flags::DOUBLE_UNDERLINE)) != 0;
        Run* run = &runs.back();
        if (run->background != background || run->face != face || run->underline != underline) {
          // An empty run is restyled in place, so the first cell never leaves a blank run before
          // it. Bold "ab" followed by plain "$" makes two runs.
          if (run->chars != 0) run = &runs.emplace_back();
          run->background = background;
          run->face = face;
          run->underline = underline;
        }
        const std::size_t before = run->text.size();
        if (cell.c != 0) row->append_text(c, run->text);
        // A cell that added no text becomes a space, which keeps later cells in their columns and
        // lets its background show.
        if (run->text.size() == before) run->text.push_back(' ');
        // One cell can hold several code points, such as a letter with a combining accent. Each
        // gets the cell's colour, and chars moves on by the same number so later keys stay aligned
        // with the text.
        const std::size_t n = kivo::text::code_point_count(std::string_view(run->text).substr(before));
        for (std::size_t k = 0; k < n; ++k) run->colors.emplace(run->chars + k, painted.text);
        run->chars += n;
      }
    }
    if (runs.size() == 1) {
      column.child(run_element(std::move(runs.front())));
      continue;
    }
    Flex line = Flex::row();
    for (Run& run : runs) line.child(run_element(std::move(run)));
    column.child(std::make_unique<Flex>(std::move(line)));
  }
  return std::make_unique<Flex>(std::move(column));
}

// Builds one part and saves its position under the owner's id. The result is null when the part
// cannot be drawn: a grid without a palette, or a child view without a renderer or for which the
// renderer returns null.
kivoui::elements::ElementPtr PromptAreaBuilder::element(const PromptPart& part, bool is_rprompt, std::uint64_t owner,
                                                        float padding, const Renderers& renderers) {
  kivoui::elements::ElementPtr inner;
  if (const auto* text = std::get_if<PromptText>(&part)) {
    PromptTextStyle style = renderers.text;
    // The part's own colour replaces the shared style's, which is how the loading text stays
    // dimmed.
    style.text_color = text->color;
    kivoui::ui_components::Text t;
    t.text = text->text;
    t.font_family = style.font_family;
    t.font_size = style.font_size;
    t.color = style.text_color;
    t.line_height_ratio = 1.2f;
    inner = t.build();
  } else if (const auto* grid = std::get_if<GridHandler>(&part)) {
    if (renderers.palette == nullptr) return nullptr;
    inner = grid_element(*grid, *renderers.palette, renderers.grid);
  } else if (renderers.child) {
    inner = renderers.child(std::get<PromptChild>(part));
  }
  if (!inner) return nullptr;
  auto placed = std::make_unique<kivoui::elements::Container>(std::move(inner));
  placed->with_padding(kivoui::elements::Edges{.top = padding});
  const PromptArea area = is_rprompt ? PromptArea::RPromptArea : PromptArea::PromptArea;
  return std::make_unique<kivoui::elements::SavePosition>(std::move(placed), prompt_area_element_id(area, owner));
}

// Missing parts stay null in the result, so callers must test each element before placing it.
PromptAreaBuilder::Elements PromptAreaBuilder::elements(const PromptAreaParts& parts, std::uint64_t owner,
                                                        const Renderers& renderers) {
  Elements out;
  if (parts.upper) out.upper = element(*parts.upper, false, owner, parts.padding, renderers);
  if (parts.command_line) out.command_line = element(*parts.command_line, false, owner, parts.padding, renderers);
  if (parts.rprompt) out.rprompt = element(*parts.rprompt, true, owner, parts.padding, renderers);
  return out;
}

}  // namespace kivo::terminal::view
