/*
 * Turns clicks, keys and scrolling into ShareBlockModalAction values; handle_action changes the
 * modal's fields and notifies, and render builds the elements afresh from those fields. Creating a
 * share copies the block out of the terminal model under its lock, sends the copy in the
 * background, and comes back to finish_create, which puts the link or snippet on the clipboard.
 * creation_state_ decides which controls are drawn, and generation_ ties an answer to the opening
 * that asked for it. Methods here that read the block take the model's lock themselves, so they
 * must be entered without it.
 */
#include "terminal/share_block_modal/share_block_modal.h"

#include <algorithm>
#include <cmath>

#include "core/app_context_impl.h"
#include "elements/align.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/image.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "keymap/binding.h"
#include "log.h"
#include "presenter/contexts.h"
#include "presenter/presenter.h"
#include "settings/safe_mode_settings.h"
#include "terminal/grid_renderer/terminal_paint.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "terminal/view/element_parts.h"
#include "ui/theme/theme_colors.h"

namespace kivo::terminal::share_block_modal {
namespace {

namespace el = kivoui::elements;
using editor::view::EditorView;
using el::ElementPtr;
using kivoui::Color;
using kivoui::Vec2;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using terminal::element_parts::icon;
using terminal::element_parts::padded;
using terminal::element_parts::scaled;
using K = ShareBlockModalAction::Kind;

auto logger() { return kivo::log::get("kivo::terminal::share_block_modal"); }

constexpr Color scrim_colour{0, 0, 0, 96};
// These go out in ShowToast as plain numbers, so whoever listens for the event depends on the
// values staying as they are.
constexpr std::uint8_t kToastLink = 0, kToastEmbed = 1, kToastError = 2;

ShareBlockModalAction with_share_type(ShareType type) {
  ShareBlockModalAction action(K::CreateBlock);
  action.share_type = type;
  return action;
}

// One block drawn on its own: the chosen sections at the terminal's cell size, clipped to its box
// and scrolled by lines. Layout and paint each read the block under the model's lock; a block that
// has gone meanwhile draws nothing.
class SingleBlock final : public el::ElementBase {
 public:
  struct Props {
    // The shared pointer keeps the model and its lock alive as long as the element. `list` and
    // `shapes` are borrowed: the list belongs to the terminal manager and is read with the model
    // locked, the bitmaps belong to the modal and must outlive the element.
    std::shared_ptr<model::TerminalModel> model;
    const model::blocks::BlockList* list = nullptr;
    std::size_t block = 0;
    DisplaySetting setting = DisplaySetting::CommandAndOutput;
    bool show_prompt = false;
    bool secrets_unredacted = false;
    // In lines, not pixels, and fractional: 2.5 hides two lines and half of the third.
    double scroll_top = 0;
    grid_renderer::RenderParams params;
    grid_renderer::ShapeBitmaps* shapes = nullptr;
  };
  explicit SingleBlock(Props props) : props_(std::move(props)) {}

  // Works in lines and converts through the cell height. With 40 lines of 20 pixels and a limit of
  // 300, the 800 pixels are clamped to 300, so visible_ is 15 and max_scroll_top_ is 25. A missing
  // block counts as 0 lines and takes the minimum height. paint_sections and dispatch_event use
  // these results, so layout has to run first.
  Vec2 layout(const el::SizeConstraint& constraint, el::LayoutContext&, const el::AppContext&) override {
    const float cell = props_.params.cell.line_height;
    std::lock_guard guard(props_.model->lock());
    const model::block::Block* block = props_.list->block_at(props_.block);
    total_ = block ? share_preview_height(*block, props_.setting, props_.show_prompt) : 0;
    const float height = std::clamp(static_cast<float>(total_) * cell, constraint.min.y, constraint.max.y);
    // A zero cell height would otherwise divide by zero and spoil the scroll range.
    visible_ = cell > 0 ? height / cell : 0;
    max_scroll_top_ = std::max(total_ - visible_, 0.0);
    // An unbounded width cannot be filled, so the element falls back to the minimum width there.
    size_ = Vec2{std::isfinite(constraint.max.x) ? constraint.max.x : constraint.min.x, height};
    return *size_;
  }

  void paint(Vec2 origin, el::PaintContext& ctx, const el::AppContext& app) override {
    if (!size_) kivo::log::get("kivo::terminal::share_block_modal")->error("SingleBlock size should be set in layout");
    if (!size_) return;
    record_origin(ctx.scene, origin);
    const kivoui::Rect bounds = kivoui::Rect::from_origin_size(origin, *size_);
    // A partly scrolled first row is painted starting above the box, and the last one may run past
    // its bottom; the clip cuts both. The layer must be closed by stop_layer on the way out, also
    // when the block is gone.
    ctx.scene.start_layer(kivoui::scene::ClipBounds::bounded_by, bounds);
    ctx.scene.draw_rect_without_hit_recording(bounds).with_background(props_.params.theme.background.to_color());
    grid_renderer::RenderParams params = props_.params;
    // The pane's own parameters may say otherwise; the preview follows the dialog's redaction
    // choice, so it shows what would be sent.
    params.secrets_revealed = props_.secrets_unredacted;
    params.bounds_height = size_->y;
    grid_renderer::PaintTarget target{ctx.scene, app.font_cache(), *props_.shapes, &ctx.position_cache(),
                                      ctx.text_layouts()};
    {
      // The guard has its own scope so that the model is held just while rows are read from it.
      std::lock_guard guard(props_.model->lock());
      if (const model::block::Block* block = props_.list->block_at(props_.block)) paint_sections(*block, origin, params, target);
    }
    ctx.scene.stop_layer();
  }

  // Scrolling is not applied here. The new position travels as a ScrollPreview action to the
  // modal, which stores it and passes it to the SingleBlock built by the next render. Events
  // outside the box, under a covering element or with cmd held are left for others by returning
  // false.
  bool dispatch_event(const el::Event& event, el::EventContext& ctx, const el::AppContext&) override {
    const auto* wheel = std::get_if<kivoui::event::ScrollWheel>(&event);
    if (!wheel || wheel->modifiers.cmd || !origin_ || !size_) return false;
    if (!kivoui::Rect::from_origin_size(origin_->position, *size_).contains(wheel->position)) return false;
    if (ctx.is_covered(origin_->z_index, wheel->position)) return false;
    const float cell = props_.params.cell.line_height;
    // Precise deltas are in pixels and are divided by the cell height; the others already count
    // lines. At scroll top 10 with 20-pixel cells, a precise delta of -40 is -2 lines and moves
    // the top to 12, within 0 and max_scroll_top_.
    const double lines = wheel->precise ? (cell > 0 ? wheel->delta.y / cell : 0) : wheel->delta.y;
    ShareBlockModalAction action(K::ScrollPreview);
    action.scroll_top = std::clamp(props_.scroll_top - lines, 0.0, max_scroll_top_);
    ctx.dispatch_typed_action(action);
    return true;
  }

 private:
  // Walks the sections from the block's top; `above` counts the block's lines over the current
  // section, `y` the lines already shown.
  void paint_sections(const model::block::Block& block, Vec2 origin, const grid_renderer::RenderParams& params,
                      grid_renderer::PaintTarget& target) const {
    const float cell = params.cell.line_height;
    const double top = props_.scroll_top;
    double above = 0, y = 0;
    // Passes over lines that are not grid rows, adding to `y` the part of them below the scroll
    // top. With top 1, a 1.5-line gap at the start adds 0.5 to `y` and 1.5 to `above`; with top 4
    // it adds nothing to `y`.
    const auto skip = [&](double lines) {
      y += std::max(0.0, std::min(lines, above + lines - top));
      above += lines;
    };
    const auto grid_section = [&](const model::block::BlockGrid& grid) {
      const auto rows = static_cast<double>(grid.content_lines());
      // How many rows of this grid lie above the scroll top, held between 0 and its row count.
      // With top 4 and 1.5 lines above the grid, 2.5 rows are hidden; of 10 rows, 7.5 remain.
      const double first = std::min(std::max(top - above, 0.0), rows);
      const double shown = rows - first;
      // A grid scrolled out entirely or starting below the box paints nothing, yet `y` and `above`
      // still advance below so that later sections land correctly.
      if (shown > 0 && y < visible_) {
        const auto first_row = static_cast<std::uint64_t>(std::floor(first));
        // The extra row makes up for a partly hidden first one. With first 2.5 and 5 visible
        // lines, rows 2 up to but not including 8 are taken; stopping at 7 would leave the last
        // half line empty.
        const auto end_row = std::min<std::uint64_t>(
            grid.content_lines(), first_row + static_cast<std::uint64_t>(std::ceil(visible_ - y)) + 1);
        // Row `first` falls on line `y`: a partly scrolled row shows only its lower part.
        const Vec2 grid_origin{origin.x + params.horizontal_offset, origin.y + static_cast<float>((y - first) * cell)};
        grid_renderer::paint_grid_rows(grid.grid(), first_row, end_row, grid_origin, params, target);
      }
      y += shown;
      above += rows;
    };
    // The sections walked from here on must add up to what share_preview_height returned in
    // layout, since the scroll range comes from that total. A height added in one place has to be
    // added in the other.
    skip(block.banner_height() + block.padding_top_height());
    if (props_.show_prompt && !block.header().honor_ps1()) skip(block.prompt_height());
    if (props_.setting != DisplaySetting::Output) {
      grid_section(block.command_grid());
      // The middle padding separates command from output, so it counts just when both are shown.
      if (props_.setting == DisplaySetting::CommandAndOutput) skip(block.padding_middle_height());
    }
    if (props_.setting != DisplaySetting::Command) grid_section(block.output_grid());
  }

  Props props_;
  double total_ = 0;
  double visible_ = 0;
  double max_scroll_top_ = 0;
};

ElementPtr text(std::string value, const grid_renderer::RenderParams& params, float size, Color color) {
  auto t = std::make_unique<el::Text>(std::move(value), params.font_family, size);
  t->with_color(color);
  return t;
}

// A clickable text control: its look follows hover, `active` and `enabled`.
ElementPtr button(std::string label, const el::MouseStateHandle& mouse, ShareBlockModalAction action, bool enabled,
                  bool accent, float width, const grid_renderer::RenderParams& params, float text_size = 14) {
  const auto& theme = params.theme;
  // The mouse state lives in the modal and not in the element, because elements are rebuilt at
  // each render and would forget the hover. A disabled button ignores hover and gets no click
  // handler.
  const bool hovered = enabled && mouse.get().is_hovered;
  Color fill = accent ? theme.accent.to_color() : kivo_core::ui::theme::tint_over_background(theme, scaled(theme.foreground, 0.1f));
  if (hovered) fill = scaled(fill, 0.8f);
  el::Container face(std::make_unique<el::Align>(text(std::move(label), params, text_size, scaled(theme.foreground, enabled ? 0.9f : 0.4f)),
                                                 Vec2{0, 0}));
  face.with_padding(el::Edges::all(10)).with_corner_radius(kivoui::scene::CornerRadius::points(4)).with_background(fill);
  auto sized = std::make_unique<el::ConstrainedBox>(face.finish(), el::SizeConstraint{{width, 0}, {width, INFINITY}});
  el::Hoverable hoverable(std::move(sized), mouse);
  if (enabled) {
    hoverable.on_click([action](kivoui::presenter::EventContext& ctx, const AppContext&, Vec2) { ctx.dispatch_typed_action(action); });
  }
  return hoverable.finish();
}

// Passing no action gives a box that shows its state but cannot be clicked. The element does not
// flip itself: a click sends the action, and the new state arrives as `checked` with the next
// render.
ElementPtr checkbox(std::string label, bool checked, const el::MouseStateHandle& mouse,
                    std::optional<ShareBlockModalAction> action, const grid_renderer::RenderParams& params) {
  const auto& theme = params.theme;
  auto row = terminal::element_parts::row();
  el::Container box(checked ? icon("bundled/svg/check.svg", theme.foreground, 14) : std::make_unique<el::Empty>());
  box.with_border(kivoui::scene::Border::all(1, scaled(theme.foreground, 0.6f)))
      .with_corner_radius(kivoui::scene::CornerRadius::points(3));
  row.child(std::make_unique<el::ConstrainedBox>(box.finish(), el::SizeConstraint::strict({18, 18})));
  row.child(padded(text(std::move(label), params, 12, scaled(theme.foreground, 0.9f)), {0, 8, 0, 0}));
  el::Hoverable hoverable(row.finish(), mouse);
  if (action) {
    hoverable.on_click([action = *action](kivoui::presenter::EventContext& ctx, const AppContext&, Vec2) {
      ctx.dispatch_typed_action(action);
    });
  }
  return hoverable.finish();
}

}  // namespace

std::string ShareBlockModalAction::debug() const {
  // Indexed by the numeric value of Kind, so the names must keep the enum's order and count:
  // ScrollPreview is 4 and picks the fifth entry. A new kind needs its name at the same position.
  static constexpr const char* names[] = {"Close", "CopyLink", "CopyEmbed", "CreateBlock",
                                          "ScrollPreview", "ToggleShowPrompt", "ToggleRedactSecrets", "SelectDisplay"};
  return std::string("ShareBlockModalAction::") + names[static_cast<std::size_t>(kind)];
}

ShareBlockApi share_block_api(std::string server_root_url) {
  // The closure owns its copy of the URL, so it can be copied into a background task and outlive
  // the caller's string.
  return [url = std::move(server_root_url)](const ShareBlockRequest& request) { return share_block(url, request); };
}

// The first display option is the initial choice, since display_selection_ starts at 0.
// option_mouse_states_ takes its size from display_options_ and therefore has to stay declared
// after it in the class: members are initialized in declaration order, whatever the order written
// here.
ShareBlockModal::ShareBlockModal(ShareBlockApi api, ViewContext& cx)
    : api_(std::move(api)),
      display_options_{{"Command and Output", DisplaySetting::CommandAndOutput},
                       {"Command", DisplaySetting::Command},
                       {"Output", DisplaySetting::Output}},
      option_mouse_states_(display_options_.size()) {
  editor::view::EditorViewOptions options;
  options.single_line = true;
  options.font_size = 14;
  title_editor_ = cx.app.add_view<EditorView>(cx.window_id(), [&](ViewContext& ecx) { return EditorView(options, ecx); });
  cx.app.update_view(title_editor_, [](EditorView& e, ViewContext& ecx) { e.set_placeholder_text("Title", ecx); });
  // The title field keeps Escape for itself: it closes the dialog from there too.
  cx.subscribe_to<ShareBlockModal, editor::view::EditorEvent>(
      title_editor_.id(), [](ShareBlockModal& modal, const editor::view::EditorEvent& event, ViewContext& mcx) {
        if (event.kind == editor::view::EditorEvent::Kind::Escape && modal.is_open()) modal.close(mcx);
      });
}

void ShareBlockModal::register_type(AppContext& app) {
  app.add_action<ShareBlockModal, ShareBlockModalAction>(
      [](ShareBlockModal& modal, const ShareBlockModalAction& action, ViewContext& cx) { modal.handle_action(action, cx); });
  using kivoui::keymap::ContextPredicate;
  using kivoui::keymap::FixedBinding;
  // The binding applies where the keymap context holds "ShareBlockModal", the name that
  // keymap_context adds; the two strings must match.
  app.keymap().add_fixed_bindings({FixedBinding::make("escape", std::make_shared<ShareBlockModalAction>(K::Close),
                                                      ContextPredicate::identifier("ShareBlockModal"))});
}

// The manager and the block have to be stored before scan_secrets, which reads both and does
// nothing without them. Redaction starts from the safe mode setting at each opening, whereas the
// display choice and the prompt flag carry over from the last one.
void ShareBlockModal::open(kivoui::core::ModelHandle<local_tty::TerminalManager> manager, std::size_t block,
                           grid_renderer::RenderParams params, ViewContext& cx) {
  cx.focus_self();
  manager_ = std::move(manager);
  selected_block_ = block;
  params_ = std::move(params);
  secrets_unredacted_ = safe_mode_settings::SafeModeSettings::is_safe_mode_disabled();
  if (!secrets_unredacted_) scan_secrets(cx.app);
  cx.notify();
}

// Focus given to the dialog itself, as open does, is handed on to the title field so that the user
// can type at once.
void ShareBlockModal::on_focus(std::optional<kivoui::EntityId> focused, ViewContext& cx) {
  if (focused) return;  // the title editor inside has it
  cx.focus(title_editor_.id());
  cx.notify();
}

// Cases that return do their own notifying where they change something; those that break share the
// notify at the end.
void ShareBlockModal::handle_action(const ShareBlockModalAction& action, ViewContext& cx) {
  switch (action.kind) {
    case K::Close: return close(cx);
    case K::CopyLink: return copy_link(cx);
    case K::CopyEmbed: return copy_embed(cx);
    case K::CreateBlock: return create(action.share_type, cx);
    case K::ScrollPreview: preview_scroll_top_ = action.scroll_top; break;
    case K::ToggleShowPrompt: show_prompt_ = !show_prompt_; break;
    case K::ToggleRedactSecrets:
      secrets_unredacted_ = !secrets_unredacted_;
      // The dialog may have opened with redaction off and so without a scan; turning it on must
      // find the secrets before the next paint.
      if (!secrets_unredacted_) scan_secrets(cx.app);
      break;
    case K::SelectDisplay:
      // Keeps display_selection_ a valid index, which display_setting() relies on without
      // checking.
      if (action.display_index < display_options_.size()) display_selection_ = action.display_index;
      break;
  }
  cx.notify();
}

// Const because it changes what the model knows about the block, not the modal. It takes the
// model's lock itself, so the caller must not hold it.
void ShareBlockModal::scan_secrets(const AppContext& app) const {
  if (!manager_ || !selected_block_) return;
  const local_tty::TerminalManager& manager = app.read_model(*manager_);
  std::lock_guard guard(manager.model().lock());
  manager.edit_block_list().scan_block_secrets(*selected_block_);
}

std::string ShareBlockModal::title(const AppContext& app) const { return app.read_view(title_editor_).buffer_text(app); }

// Runs in three steps: copy the block under the lock, switch to Creating, then send the copy in
// the background. If the block index is no longer in the list, nothing is sent and the state stays
// as it was.
void ShareBlockModal::create(ShareType type, ViewContext& cx) {
  const std::string title_text = title(cx.app);
  const DisplaySetting setting = display_setting();
  if (!manager_) {
    logger()->error("Opened share modal without a model");
    creation_state_ = creation_state::Error{};
    cx.notify();
    return;
  }
  const local_tty::TerminalManager& manager = cx.app.read_model(*manager_);
  ShareBlockRequest request;
  {
    std::lock_guard guard(manager.model().lock());
    model::blocks::BlockList& list = manager.edit_block_list();
    if (!selected_block_ || *selected_block_ >= list.blocks().size()) return;
    // Scanned again on this lock: output printed since the dialog opened leaves masked too.
    if (!secrets_unredacted_) list.scan_block_secrets(*selected_block_);
    const model::block::Block& block = list.blocks()[*selected_block_];
    // The resolved flag is written back to the field, so the serialized block, request.show_prompt
    // and a later embed size agree. For a block with the shell's own prompt, CommandAndOutput
    // gives true and Output gives false, whatever the checkbox held.
    show_prompt_ = effective_show_prompt(block, setting, show_prompt_);
    request.block = serialize_block_for_sharing(block, show_prompt_, setting, secrets_unredacted_);
  }
  request.title = title_text;
  request.show_prompt = show_prompt_;
  request.display_setting = setting;
  creation_state_ = creation_state::Creating{type};
  cx.notify();
  // The first function runs off the UI thread and therefore owns the call and the request,
  // touching neither modal nor model. The second carries the generation of its start: if that was
  // 3 and close has made it 4, the answer is dropped without a toast or a clipboard write.
  cx.spawn<ShareBlockModal>(
      [api = api_, request = std::move(request)] { return api(request); },
      [type, generation = generation_](ShareBlockModal& modal, std::expected<std::string, std::string> result,
                                       ViewContext& mcx) {
        if (generation != modal.generation_) return;  // closed meanwhile
        modal.finish_create(type, std::move(result), mcx);
      });
}

void ShareBlockModal::finish_create(ShareType type, std::expected<std::string, std::string> result, ViewContext& cx) {
  if (!result) {
    // The footer draws the create buttons for Error just as for NotCreated, so the user can try
    // again. The service's own error text is not shown; the toast carries a fixed message.
    creation_state_ = creation_state::Error{};
    cx.emit(ShareBlockModalEvent{share_block_modal_event::ShowToast{std::string(kShareFailed), kToastError}});
    cx.notify();
    return;
  }
  // Must be set before the copy calls below, because both take the link from creation_state_ and
  // copy nothing in another state.
  creation_state_ = creation_state::Created{std::move(*result), type};
  if (type == ShareType::Permalink) {
    copy_link(cx);
  } else {
    copy_embed(cx);
  }
  cx.notify();
}

void ShareBlockModal::copy_link(ViewContext& cx) {
  const auto* created = std::get_if<creation_state::Created>(&creation_state_);
  if (!created) return;
  cx.app.platform().clipboard().write({created->link, std::nullopt, std::nullopt});
  cx.emit(ShareBlockModalEvent{share_block_modal_event::ShowToast{std::string(kLinkCopied), kToastLink}});
}

void ShareBlockModal::copy_embed(ViewContext& cx) {
  // Built anew at each copy and not stored, so it reflects the title and the block's size at this
  // moment.
  auto snippet = embed_snippet(cx.app);
  if (!snippet) {
    logger()->warn("Could not generate embed snippet");
    return;
  }
  cx.app.platform().clipboard().write({std::move(*snippet), std::nullopt, std::nullopt});
  cx.emit(ShareBlockModalEvent{share_block_modal_event::ShowToast{std::string(kEmbedCopied), kToastEmbed}});
}

std::optional<std::string> ShareBlockModal::embed_snippet(const AppContext& app) const {
  const auto* created = std::get_if<creation_state::Created>(&creation_state_);
  if (!created || !manager_ || !selected_block_) return std::nullopt;
  const local_tty::TerminalManager& manager = app.read_model(*manager_);
  // The lock covers just the measuring; the title and the HTML are put together after it is
  // released.
  EmbedSize size;
  {
    std::lock_guard guard(manager.model().lock());
    const model::block::Block* block = manager.block_list().block_at(*selected_block_);
    if (!block) return std::nullopt;
    // The choices as they stand now, not those the block was created with.
    size = embed_size(*block, display_setting(), show_prompt_);
  }
  return share_block_modal::embed_snippet(created->link, title(app), size);
}

// Raising the generation disowns a request still under way. Dropping the selected block is what
// makes is_open false and render return an empty element; the rest clears the state, scroll
// position and title for the next opening.
void ShareBlockModal::close(ViewContext& cx) {
  ++generation_;
  creation_state_ = creation_state::NotCreated{};
  preview_scroll_top_ = 0;
  selected_block_.reset();
  cx.app.update_view(title_editor_, [](EditorView& e, ViewContext& ecx) { e.set_buffer_text("", ecx); });
  cx.emit(ShareBlockModalEvent{share_block_modal_event::Close{}});
  cx.notify();
}

// ---- Render ------------------------------------------------------------------------------------

ElementPtr ShareBlockModal::render_preview(const AppContext& app) const {
  if (!manager_) {
    logger()->warn("Tried to render share modal without a model");
    return std::make_unique<el::Empty>();
  }
  const local_tty::TerminalManager& manager = app.read_model(*manager_);
  SingleBlock::Props props;
  props.model = manager.shared_model();
  props.list = &manager.block_list();
  props.block = selected_block_.value_or(0);
  props.setting = display_setting();
  props.show_prompt = show_prompt_;
  props.secrets_unredacted = secrets_unredacted_;
  props.scroll_top = preview_scroll_top_;
  props.params = params_;
  // shapes_ is mutable so that this const render can lend it out, and it stays with the modal so
  // that the bitmaps survive from one render to the next.
  props.shapes = &shapes_;
  // The preview grows with its block up to 300 pixels and scrolls beyond that; the width is left
  // to the parent.
  return std::make_unique<el::ConstrainedBox>(std::make_unique<SingleBlock>(std::move(props)),
                                              el::SizeConstraint{{0, 0}, {INFINITY, 300}});
}

// Once created, shows the link or the snippet with a Copy button for that same kind. In the other
// states it shows the two create buttons.
ElementPtr ShareBlockModal::render_footer(const AppContext& app) const {
  const auto& theme = params_.theme;
  auto footer = terminal::element_parts::row();
  if (const auto* created = std::get_if<creation_state::Created>(&creation_state_)) {
    // For an embed this calls embed_snippet, which locks the model, so the footer must not be
    // rendered with the lock held.
    std::string shown = created->type == ShareType::Permalink
                            ? created->link
                            : embed_snippet(app).value_or("Error generating embed snippet");
    auto line = std::make_unique<el::ConstrainedBox>(
        padded(text(std::move(shown), params_, 14, scaled(theme.foreground, 0.6f)), el::Edges::all(8)),
        el::SizeConstraint{{0, 0}, {INFINITY, 88}});
    footer.child(std::make_unique<el::FlexItem>(std::move(line), 1.0f));
    footer.child(button("Copy", copy_button_,
                        ShareBlockModalAction(created->type == ShareType::Permalink ? K::CopyLink : K::CopyEmbed), true,
                        false, 80, params_));
    return footer.finish();
  }
  const auto* creating = std::get_if<creation_state::Creating>(&creation_state_);
  // Changes the text of the button whose kind is being created; the other keeps its idle label and
  // is disabled meanwhile.
  const auto label = [&](ShareType type, std::string idle) {
    return creating && creating->type == type ? std::string("Creating block...") : std::move(idle);
  };
  footer.child(button(label(ShareType::HtmlEmbed, "Get embed"), embed_button_, with_share_type(ShareType::HtmlEmbed),
                      !creating || creating->type == ShareType::HtmlEmbed, false, 200, params_));
  footer.child(padded(button(label(ShareType::Permalink, "Create link"), link_button_,
                             with_share_type(ShareType::Permalink), !creating || creating->type == ShareType::Permalink,
                             true, 200, params_),
                      {0, 8, 0, 0}));
  return footer.finish();
}

ElementPtr ShareBlockModal::render(const AppContext& app) const {
  if (!selected_block_) return std::make_unique<el::Empty>();
  const auto& theme = params_.theme;
  const bool created = std::holds_alternative<creation_state::Created>(creation_state_);
  const bool creating = std::holds_alternative<creation_state::Creating>(creation_state_);
  auto column = el::Flex::column();
  column.cross_axis_alignment(el::CrossAxisAlignment::Stretch);

  auto heading = terminal::element_parts::row();
  // After creation the title field is gone and its text becomes the heading. The editor keeps that
  // text until close, as the embed snippet still needs it.
  heading.child(std::make_unique<el::FlexItem>(
      text(created ? title(app) : std::string("Share block"), params_, 24, scaled(theme.foreground, 0.9f)), 1.0f));
  heading.child(button("Manage shared blocks", manage_button_, ShareBlockModalAction(K::Close), !creating, false, 170, params_, 12));
  el::Hoverable close_icon(icon("bundled/svg/close.svg", scaled(theme.foreground, 0.9f), 24), close_button_);
  close_icon.on_click([](kivoui::presenter::EventContext& ctx, const AppContext&, Vec2) {
    ctx.dispatch_typed_action(ShareBlockModalAction(K::Close));
  });
  heading.child(padded(close_icon.finish(), {0, 8, 0, 0}));
  column.child(heading.finish());

  bool honor_ps1 = false;
  if (manager_) {
    const local_tty::TerminalManager& manager = app.read_model(*manager_);
    // Released at the end of this block, before render_footer, which may take the same lock
    // through embed_snippet.
    std::lock_guard guard(manager.model().lock());
    const model::block::Block* block = manager.block_list().block_at(*selected_block_);
    // A missing block counts as having the shell's own prompt, which hides the prompt checkbox
    // below.
    honor_ps1 = !block || block->header().honor_ps1();
  }
  // The title and the display choices belong to the request, so they disappear once the block has
  // been created.
  if (!created) {
    el::Container field(std::make_unique<kivoui::presenter::ChildView>(title_editor_.id()));
    field.with_padding(el::Edges::all(8))
        .with_border(kivoui::scene::Border::all(1, scaled(theme.foreground, 0.3f)))
        .with_corner_radius(kivoui::scene::CornerRadius::points(4));
    column.child(padded(std::make_unique<el::ConstrainedBox>(field.finish(), el::SizeConstraint{{800, 0}, {800, INFINITY}}),
                        {12, 0, 0, 0}));
    auto options = terminal::element_parts::row();
    // The index ties three things together: the option, its mouse state and the display_index sent
    // on click.
    for (std::size_t i = 0; i < display_options_.size(); ++i) {
      const bool chosen = i == display_selection_;
      el::Container entry(text(display_options_[i].first, params_, 12,
                               chosen ? theme.accent.to_color() : scaled(theme.foreground, 0.9f)));
      entry.with_padding({4, 8, 4, 8});
      el::Hoverable choice(entry.finish(), option_mouse_states_[i]);
      ShareBlockModalAction select(K::SelectDisplay);
      select.display_index = i;
      choice.on_click([select](kivoui::presenter::EventContext& ctx, const AppContext&, Vec2) { ctx.dispatch_typed_action(select); });
      options.child(choice.finish());
    }
    // For a block with the shell's own prompt, effective_show_prompt ignores the user's choice, so
    // none is offered.
    if (!honor_ps1) {
      options.child(padded(checkbox("Show prompt", show_prompt_, show_prompt_box_, ShareBlockModalAction(K::ToggleShowPrompt), params_),
                           {0, 16, 0, 0}));
    }
    column.child(padded(options.finish(), {12, 0, 12, 0}));
  }
  column.child(render_preview(app));
  if (!created) {
    // The box states the opposite of the field: it is checked while secrets_unredacted_ is false.
    column.child(padded(checkbox("Redact secrets (API keys, passwords, IP addresses, PII etc.)", !secrets_unredacted_,
                                 redact_box_, ShareBlockModalAction(K::ToggleRedactSecrets), params_),
                        {12, 0, 0, 0}));
  }
  column.child(padded(render_footer(app), {16, 0, 0, 0}));

  el::Container frame(column.finish());
  frame.with_padding(el::Edges::all(24))
      .with_corner_radius(kivoui::scene::CornerRadius::points(8))
      .with_background(theme.background.to_color())
      .with_border(kivoui::scene::Border::all(1, scaled(theme.foreground, 0.2f)));
  // Equal minimum and maximum width fix the dialog's width, while its height follows the content
  // up to kModalMaxHeight.
  auto sized = std::make_unique<el::ConstrainedBox>(
      frame.finish(), el::SizeConstraint{{kModalWidth, 0}, {kModalWidth, kModalMaxHeight}});
  el::Container scrim(std::make_unique<el::Align>(std::move(sized), Vec2{0, 0}));
  scrim.with_background(scrim_colour);
  return scrim.finish();
}

}  // namespace kivo::terminal::share_block_modal
