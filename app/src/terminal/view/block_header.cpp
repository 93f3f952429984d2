/*
 * Works out what the header of a finished block shows and turns it into an element that can be
 * laid out and painted. For each requested block, the closure looks up the session, takes the
 * content from its cache or works it out from the block, and hands it to the renderer, which
 * positions the prompt and the run time. The element's layout decides whether the run time fits
 * after the command, and the later passes read that decision, so layout has to come first. The
 * caches are mutable because the const provider call fills them.
 */
#include "terminal/view/block_header.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "context_chips/prompt_snapshot.h"
#include "elements/stack/stack.h"
#include "fonts/cache.h"
#include "log.h"
#include "terminal/grid_renderer/grid_renderer.h"
#include "terminal/shell/command_words.h"
#include "terminal/view/terminal_view.h"
#include "ui_components/tooltip.h"

namespace kivo::terminal::view {

namespace {

using kivoui::Vec2;
using kivoui::elements::ElementPtr;
using kivoui::elements::SizeConstraint;

// Every header that has been worked out once; a long session shows only some of them again.
constexpr std::size_t kept_contents = 512;
// How long the pointer rests on a run time before its tooltip shows.
constexpr auto time_tooltip_delay = std::chrono::milliseconds(500);
constexpr float time_tooltip_offset = 4;

// "Fri Jan 1 at 8:01 AM", in the offset the time was taken in.
std::string local_time_text(const model::block::LocalDateTime& at) {
  // Indexed by `c_encoding()`, which counts from Sunday as 0; the months below are indexed by the
  // calendar month less one.
  static constexpr const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  using namespace std::chrono;
  // The offset goes in before the split into day and time, so the date is the local one: 23:30 UTC
  // with an offset of 3600 becomes 0:30 on the next day. `floor` also keeps the time of day
  // non-negative for instants before 1970.
  const auto local = floor<minutes>(at.utc + seconds(at.utc_offset_seconds));
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss time{local - day};
  const auto hour = time.hours().count();
  // Hours 0 and 12 both read as 12: 0:05 gives "12:05 AM", 12:05 gives "12:05 PM" and 13:05 gives
  // "1:05 PM".
  const auto hour12 = hour % 12 == 0 ? 12 : hour % 12;
  char minute[3];
  std::snprintf(minute, sizeof minute, "%02d", static_cast<int>(time.minutes().count()));
  return std::string(weekdays[weekday{day}.c_encoding()]) + " " + months[static_cast<unsigned>(date.month()) - 1] + " " +
         std::to_string(static_cast<unsigned>(date.day())) + " at " + std::to_string(hour12) + ":" + minute +
         (hour < 12 ? " AM" : " PM");
}

// Without a precision, `to_chars` writes the fewest digits that read back as the same float, so 5
// gives "5" and 0.012 gives "0.012". Fixed notation rules out an exponent, and 64 characters hold
// any finite float written this way.
std::string shortest(float value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
  return std::string(buffer, end);
}

std::string fixed(float value, int decimals) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(value));
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The blocks' own prompt when it kept none: conda and virtual environments, the directory with
// the home shown as "~", and the git branch.
context_chips::PromptLine fallback_prompt(const model::block::Block& block, const model::session::Session* session,
                                          const context_chips::PromptColors& colors) {
  std::string text;
  if (block.conda_env) text += "(" + *block.conda_env + ") ";
  if (block.virtual_env) {
    // An environment given as a path is shown by its last component: "/work/app/.venv" gives
    // "(.venv) ". The trailing space separates it from what follows.
    const auto slash = block.virtual_env->rfind('/');
    text += "(" + (slash == std::string::npos ? *block.virtual_env : block.virtual_env->substr(slash + 1)) + ") ";
  }
  // The home kept with the block wins over the session's. `session` may be null, and then a block
  // without its own home leaves `home` unset.
  const std::optional<std::string> home = block.home_dir ? block.home_dir : session ? session->info().home_dir : std::nullopt;
  text += strip_home_for_display(block.pwd, home);
  context_chips::PromptLine line;
  line.push_back({std::move(text), colors.input_prompt_pwd, kivoui::fonts::Weight::Bold});
  if (block.git_branch) line.push_back({" git:(" + *block.git_branch + ")", colors.input_prompt_git, kivoui::fonts::Weight::Bold});
  return line;
}

}  // namespace

// The form depends on the whole seconds: below 60 the shortest decimal, below 3600 minutes and two
// decimals, above that hours and rounded seconds. For 65 s and 250,000,000 ns, `total` is 65,250
// ms, the rest within the minute is 5,250 ms, and the text is " (1m 5.25s)".
std::string format_block_duration(std::int64_t seconds, std::int32_t nanos) {
  // Whole milliseconds, the rest cut off: a run of 400 microseconds reads " (0s)".
  std::int64_t millis = nanos / 1'000'000;
  std::int64_t total = seconds * 1000;
  // A negative duration keeps its nanoseconds as a positive part of the second below.
  if (seconds < 0 && nanos > 0) {
    // Moves one second over so that both parts are zero or negative and the milliseconds are cut
    // towards zero, as for positive durations. With -1 s and 500,000,000 ns, `total` becomes 0 and
    // `millis` -500, which gives " (-0.5s)".
    total += 1000;
    millis = (static_cast<std::int64_t>(nanos) - 1'000'000'000) / 1'000'000;
  }
  total += millis;
  // Negative durations end here too, so the code below can count on at least 60 seconds.
  if (seconds < 60) return " (" + shortest(static_cast<float>(total) / 1000.0f) + "s)";
  const float within_minute = static_cast<float>(total % 60'000) / 1000.0f;
  if (seconds < 3600) return " (" + std::to_string(seconds / 60) + "m " + fixed(within_minute, 2) + "s)";
  const std::int64_t hours = seconds / 3600;
  const std::int64_t minutes = (seconds / 60) % 60;
  std::string text = " (" + std::to_string(hours) + "h ";
  // Zero minutes are left out: 7205 s gives " (2h 5s)".
  if (minutes != 0) text += std::to_string(minutes) + "m ";
  // Rounded without a carry into the minutes: 3779 s and 600,000,000 ns leave 59.6 s within the
  // minute, so the text is " (1h 2m 60s)".
  return text + fixed(within_minute, 0) + "s)";
}

// Both times are UTC instants, so differing offsets do not matter. The result is zero or negative
// when the end is not after the start; block_header_content drops such values.
std::optional<std::chrono::microseconds> block_run_time(const model::block::Block& block) {
  if (!block.start_ts() || !block.completed_ts()) return std::nullopt;
  return block.completed_ts()->utc - block.start_ts()->utc;
}

// `headers` does not repeat this test and builds a header for whichever valid index it is given,
// so the caller has to choose the blocks.
bool shows_block_header(const model::block::Block& block) {
  const auto state = block.state();
  const bool finished =
      state == model::block::BlockState::DoneWithExecution || state == model::block::BlockState::DoneWithNoExecution;
  // What the shell printed while it was being set up (a login message) is no command the user ran.
  const auto stage = block.bootstrap_stage();
  const bool user_block = stage == model::BootstrapStage::PostBootstrapPrecmd || stage == model::BootstrapStage::RestoreBlocks;
  return finished && user_block && !block.header().honor_ps1() && !block.is_hidden() && block.prompt_height() > 0;
}

std::string block_time_tooltip_text(const model::blocks::BlockList& list, std::size_t index) {
  const auto& blocks = list.blocks();
  if (index >= blocks.size()) return {};
  const model::block::Block& block = blocks[index];
  // Stays empty when neither time is known, and render_block_header then leaves out the hover.
  std::string text;
  if (block.start_ts()) text = "Started at: " + local_time_text(*block.start_ts());
  if (block.completed_ts()) text += "\nCompleted at: " + local_time_text(*block.completed_ts());
  return text;
}

context_chips::PromptLine block_header_prompt(const model::block::Block& block, const model::session::Session* session,
                                              const context_chips::PromptColors& colors) {
  // The shell's own prompt is drawn in the block's grid.
  if (block.header().honor_ps1()) return {};
  std::optional<context_chips::PromptSnapshot> kept;
  if (block.prompt_snapshot) kept = context_chips::PromptSnapshot::from_block_snapshot(*block.prompt_snapshot);
  return kept ? context_chips::chip_row_line(*kept, colors) : fallback_prompt(block, session, colors);
}

// Leaves the prompt and the tooltip text empty; content_of fills them in. The block id and the
// column count stored here are what content_of later compares to tell whether the entry still
// holds.
BlockHeaderContent block_header_content(const model::block::Block& block) {
  BlockHeaderContent content;
  content.block_id = block.id();
  const auto& command = block.command_grid().grid();
  content.columns = command.columns();
  if (const auto run = block_run_time(block); run && run->count() > 0) {
    // Splits microseconds into seconds and nanoseconds: 65,250,000 becomes 65 and 250,000,000. The
    // remainder is at most 999,999, so the product fits 32 bits.
    content.duration = format_block_duration(run->count() / 1'000'000, static_cast<std::int32_t>(run->count() % 1'000'000) * 1000);
  }
  const std::uint64_t rows = grid_renderer::content_rows(command);
  // The subtraction is unsigned, so an empty grid needs its own case; it counts as ending on row
  // 0.
  const std::uint64_t last = rows > 0 ? rows - 1 : 0;
  // The header starts below the banner and the top padding, so both come off the grid's top. With
  // a grid top of 3.5, a banner of 1, a padding of 0.5 and two rows, the last row lies 3 lines
  // down.
  content.command_row = block.command_grid_top() - (block.banner_height() + block.padding_top_height()) +
                        static_cast<double>(last);
  if (rows > 0) {
    // In cells, not characters: a wide character takes two and a combining mark none.
    if (const auto row = command.row(last)) {
      namespace flags = kivo_terminal::model::grid::flags;
      // Trailing blanks are trimmed so that the run time follows the last visible character: "ls
      // -l" with two spaces after it ends at 5. If the row is blank, `end` drops to 0 and the
      // label starts at the left padding.
      std::uint64_t end = row->size();
      while (end > 0 && ((*row)[end - 1].c == 0 || (*row)[end - 1].c == ' ' || (*row)[end - 1].c == '\t')) --end;
      // Trimming can take the blank second cell of a wide character. For one in cells 4 and 5 the
      // loop stops at 5, and this step brings the end back to 6.
      if (end > 0 && ((*row)[end - 1].flags & flags::WIDE)) ++end;
      content.command_end_column = end;
    }
  }
  return content;
}

// ---- The element -----------------------------------------------------------------------------

BlockHeaderElement::BlockHeaderElement(ElementPtr prompt, ElementPtr duration, float horizontal_padding, float duration_x,
                                       float command_row_y, float line_height, ElementPtr ellipsis, float cell_width)
    : prompt_(std::move(prompt)),
      duration_(std::move(duration)),
      horizontal_padding_(horizontal_padding),
      duration_x_(duration_x),
      command_row_y_(command_row_y),
      line_height_(line_height),
      ellipsis_(std::move(ellipsis)),
      cell_width_(cell_width) {}

// The returned size counts the label at its place after the command even when a cut is set, so it
// can be wider than the constraint.
Vec2 BlockHeaderElement::layout(const SizeConstraint& constraint, kivoui::elements::LayoutContext& ctx,
                                const kivoui::elements::AppContext& app) {
  const float width = std::isfinite(constraint.max.x) ? constraint.max.x : kivoui::infinity;
  const Vec2 prompt = prompt_->layout(SizeConstraint{{0, 0}, {std::max(0.0f, width - horizontal_padding_), line_height_}}, ctx, app);
  float right = horizontal_padding_ + prompt.x;
  float bottom = line_height_;
  // The element may be laid out again at another width, and a cut from an earlier pass must not
  // survive.
  command_cut_x_.reset();
  if (duration_) {
    // Measured without a width limit, so that the comparison below uses the label's full length.
    const Vec2 label = duration_->layout(SizeConstraint{{0, 0}, {kivoui::infinity, line_height_}}, ctx, app);
    right = std::max(right, duration_x_ + label.x);
    bottom = std::max(bottom, command_row_y_ + line_height_);
    // A cell width of 0, as before the font's cell is set, would make the division below
    // meaningless. With an unbounded width the comparison fails and nothing is cut.
    if (ellipsis_ && cell_width_ > 0 && duration_x_ + label.x > width) {
      // The command gives way, whole cells at a time; the run time is never cut.
      ellipsis_width_ = ellipsis_->layout(SizeConstraint{{0, 0}, {kivoui::infinity, line_height_}}, ctx, app).x;
      // With width 400, padding 10, cells of 8, a label of 60 and an ellipsis of 8, the room is
      // 322, or 40 whole cells. The cut is at 330, the label starts at 338 and ends at 398. When
      // the room is negative, the clamp to 0 cells puts the cut at the padding.
      const float room = width - label.x - ellipsis_width_ - horizontal_padding_;
      const float cells = std::max(0.0f, std::floor(room / cell_width_));
      command_cut_x_ = std::min(duration_x_, horizontal_padding_ + cells * cell_width_);
    }
  }
  size_ = Vec2{right, bottom};
  return *size_;
}

void BlockHeaderElement::after_layout(kivoui::elements::AfterLayoutContext& ctx, const kivoui::elements::AppContext& app) {
  prompt_->after_layout(ctx, app);
  if (duration_) duration_->after_layout(ctx, app);
  // The ellipsis was laid out only if a cut was found, so it joins the later passes only then.
  if (command_cut_x_) ellipsis_->after_layout(ctx, app);
}

// Ignores the cut: the label stays after the command and may run past the laid-out width.
void BlockHeaderElement::paint(Vec2 origin, kivoui::elements::PaintContext& ctx, const kivoui::elements::AppContext& app) {
  record_origin(ctx.scene, origin);
  prompt_->paint({origin.x + horizontal_padding_, origin.y}, ctx, app);
  if (duration_) duration_->paint({origin.x + duration_x_, origin.y + command_row_y_}, ctx, app);
}

void BlockHeaderElement::paint_fitted(Vec2 origin, kivoui::elements::PaintContext& ctx, const kivoui::elements::AppContext& app) {
  if (!command_cut_x_) {
    paint(origin, ctx, app);
    return;
  }
  record_origin(ctx.scene, origin);
  prompt_->paint({origin.x + horizontal_padding_, origin.y}, ctx, app);
  ellipsis_->paint({origin.x + *command_cut_x_, origin.y + command_row_y_}, ctx, app);
  // No null checks are needed here: layout sets a cut only when both the label and the ellipsis
  // exist.
  duration_->paint({origin.x + *command_cut_x_ + ellipsis_width_, origin.y + command_row_y_}, ctx, app);
}

bool BlockHeaderElement::dispatch_event(const kivoui::elements::Event& event, kivoui::elements::EventContext& ctx,
                                        const kivoui::elements::AppContext& app) {
  bool handled = prompt_->dispatch_event(event, ctx, app);
  // The label's call stands on the left of `||`, so it gets the event even if the prompt has
  // handled it.
  if (duration_) handled = duration_->dispatch_event(event, ctx, app) || handled;
  return handled;
}

ElementPtr TerminalView::render_block_header(std::size_t, const BlockHeaderContent& content, float horizontal_padding, bool,
                                             const BlockHeaderAppearance& appearance,
                                             std::optional<kivoui::elements::MouseStateHandle> duration_hover) {
  namespace el = kivoui::elements;
  const float h = appearance.line_height;
  ElementPtr duration;
  if (!content.duration.empty()) {
    duration = el::Text(content.duration, appearance.prompt.font_family, appearance.prompt.font_size)
                   .with_color(appearance.duration_color)
                   .with_line_height_ratio(appearance.prompt.line_height_ratio)
                   .finish();
    if (duration_hover && appearance.tooltip && appearance.tooltip->font_family && !content.time_tooltip.empty()) {
      el::Stack label;
      label.child(std::move(duration));
      // The tooltip is built only while hovered. The state comes from the handle passed to the
      // Hoverable below, which the closure keeps by block id, so it outlives this frame's
      // elements.
      if (duration_hover->get().is_hovered) {
        el::OffsetPositioning below;
        below.y.anchor_point = el::AnchorPoint::End;
        below.y.offset = time_tooltip_offset;
        label.overlay_child(kivoui::ui_components::Tooltip::build(*appearance.tooltip, content.time_tooltip), std::move(below));
      }
      el::Hoverable hoverable(label.finish(), *duration_hover);
      hoverable.with_hover_in_delay(time_tooltip_delay);
      duration = hoverable.finish();
    }
  }
  // With padding 10, end column 40 and cells of 8 the label starts at 330. Its text begins with a
  // space, which sets it off from the command.
  const float duration_x = horizontal_padding + static_cast<float>(content.command_end_column) * appearance.cell_width;
  // A text element puts its baseline where its own line height says; the grid's may lie lower.
  float label_y = static_cast<float>(content.command_row) * h;
  if (appearance.baseline > 0) {
    const auto& style = appearance.prompt;
    // Shifts the label by the difference between the two baselines: with the row at 40, a grid
    // baseline of 16 and a text baseline of 14, it is placed at 42.
    label_y += appearance.baseline - kivoui::fonts::Cache::baseline_offset(style.font_size, style.line_height_ratio, 0.8f);
  }
  ElementPtr ellipsis;
  // Only a run time can force the command to be cut, so a header without one gets no ellipsis.
  if (duration) {
    ellipsis = el::Text("\u2026", appearance.prompt.font_family, appearance.prompt.font_size)
                   .with_color(appearance.prompt.text)
                   .with_line_height_ratio(appearance.prompt.line_height_ratio)
                   .finish();
  }
  return std::make_unique<BlockHeaderElement>(input::prompt_element(content.prompt, appearance.prompt), std::move(duration),
                                              horizontal_padding, duration_x, label_y, h, std::move(ellipsis),
                                              appearance.cell_width);
}

// ---- The provider ----------------------------------------------------------------------------

BlockHeaderClosure::BlockHeaderClosure(Sessions sessions, float horizontal_padding, BlockHeaderAppearance appearance)
    : sessions_(std::move(sessions)), horizontal_padding_(horizontal_padding), appearance_(std::move(appearance)) {}

void BlockHeaderClosure::set_appearance(const BlockHeaderAppearance& appearance) {
  appearance_ = appearance;
  // The cached prompt lines carry colours from the old appearance. The cell size and tooltip style
  // are read at each render instead, so their setters can leave the cache alone.
  contents_.clear();
}

// `index` must be within the list. The returned reference lasts until the entry is replaced or the
// cache cleared, so use it before the next call.
const BlockHeaderContent& BlockHeaderClosure::content_of(std::size_t index, const model::blocks::BlockList& list,
                                                         const model::session::Session* session) const {
  const model::block::Block& block = list.blocks()[index];
  auto it = contents_.find(index);
  // An index can come to mean another block, hence the id check. Other changes to a block do not
  // refresh its entry, so the content should be final when first asked for.
  if (it != contents_.end() && it->second.block_id == block.id() && it->second.columns == block.command_grid().grid().columns()) {
    return it->second;
  }
  // A full cache is emptied as a whole, hover states included, which bounds it without tracking
  // use. `clear` invalidates `it`, so it is reset before the test below.
  if (contents_.size() >= kept_contents) {
    contents_.clear();
    duration_hovers_.clear();
    it = contents_.end();
  }
  BlockHeaderContent content = block_header_content(block);
  content.time_tooltip = block_time_tooltip_text(list, index);
  content.prompt = block_header_prompt(block, session, appearance_.colors);
  log::get("kivo::terminal::view")
      ->debug("Block header: {}{}", context_chips::line_text(content.prompt), content.duration);
  // An outdated entry is overwritten in place, because `emplace` would keep the old value under an
  // existing key.
  if (it != contents_.end()) {
    it->second = std::move(content);
    return it->second;
  }
  return contents_.emplace(index, std::move(content)).first->second;
}

std::vector<std::pair<std::size_t, ElementPtr>> BlockHeaderClosure::headers(std::vector<std::size_t> indices,
                                                                            const model::blocks::BlockList& list,
                                                                            const kivoui::elements::AppContext& app) const {
  std::vector<std::pair<std::size_t, ElementPtr>> out;
  out.reserve(indices.size());
  const auto& blocks = list.blocks();
  const model::session::Sessions& sessions = app.read_model(sessions_);
  bool first = true;
  for (const std::size_t index : indices) {
    // Indices past the end are skipped, so the result can be shorter than the request; each
    // element is therefore paired with its index.
    if (index >= blocks.size()) continue;
    const auto session = model::session::session_of(blocks[index], sessions);
    const auto& content = content_of(index, list, session.get());
    // The lookup creates a hover state the first time a block is seen and finds the same one in
    // later frames. It comes after content_of, which may have cleared the map.
    out.emplace_back(index, TerminalView::render_block_header(index, content, horizontal_padding_, first, appearance_,
                                                              duration_hovers_[blocks[index].id()]));
    first = false;
  }
  return out;
}

}  // namespace kivo::terminal::view
