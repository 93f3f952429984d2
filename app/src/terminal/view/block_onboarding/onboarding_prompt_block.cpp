/*
 * Draws the two prompt cards and carries out what the user does on them. A click on a card or on
 * the bug-report link dispatches a typed action; the handlers registered at the bottom wrap it in
 * the variant and pass it to handle_action, which changes the state and redraws. Rendering is
 * const and reads that state back, so the frame of a card follows the stored pick and the card's
 * own hover flag. The registration function must have run on the app context for these actions to
 * reach a block.
 */
#include "terminal/view/block_onboarding/onboarding_prompt_block.h"

#include "context_chips/display_chip.h"
#include "context_chips/prompt.h"
#include "context_chips/prompt_snapshot.h"
#include "core/app_context_impl.h"
#include "elements/align.h"
#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/size_elements.h"
#include "errors/report_error.h"
#include "log.h"
#include "presenter/contexts.h"
#include "prompt_editor/prompt_choices.h"
#include "settings/declare.h"
#include "settings/session_settings.h"
#include "terminal/view/element_parts.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/link.h"
#include "ui_components/styles.h"
#include "ui_components/text.h"
#include "util/links.h"

namespace kivo::terminal::view::block_onboarding {
namespace {

constexpr std::string_view kModule = "kivo::terminal::view::block_onboarding::onboarding_prompt_block";

namespace builder = kivo_core::ui::builder;
namespace elements = kivoui::elements;
using element_parts::scaled;
using element_parts::with_top_margin;
using elements::ElementPtr;

constexpr float kCardCornerRadius = 16;
constexpr float kCardPadding = 16;
constexpr float kCardGap = 16;
constexpr float kLabelSize = 12;
// A multiple of the font size; the sample prompt line uses it too, although that line has the
// terminal's font size instead of kLabelSize.
constexpr float kLabelLineHeight = 1.2f;

// Joins several lambdas into one callable, from which std::visit picks the overload for the active
// alternative. handle_action lists no catch-all, so an action added to the variant does not
// compile until it has its own lambda there.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

auto logger() { return kivo::log::get(kModule); }

// The card labels' colour: the theme's main text at 90 %.
kivoui::Color label_colour(const builder::UiBuilder& ui) { return builder::text_color(ui, ui.theme.background, 0.9f); }

ElementPtr label(std::string_view text, kivoui::fonts::FamilyId font, kivoui::Color colour) {
  return kivoui::ui_components::Text{std::string(text), font, kLabelSize, colour, kLabelLineHeight}.build();
}

// The prompt the built-in card shows: a virtual environment, a folder and a git branch with
// two changed files, coloured as the terminal's prompt colours them.
context_chips::PromptSnapshot sample_prompt() {
  using context_chips::chip;
  using context_chips::ChipKind;
  context_chips::PromptSnapshot sample;
  sample.chips = {{chip(ChipKind::VirtualEnvironment), "(myenv)", {}},
                  {chip(ChipKind::WorkingDirectory), "~/myproject", {}},
                  {chip(ChipKind::ShellGitBranch), "main", {}},
                  {chip(ChipKind::GitDirtyFiles), "2", {}}};
  return sample;
}

}  // namespace

// The block's own choice is set before anything is stored and is not rolled back. Without the
// settings singleton the card is therefore still marked, while nothing is written and no error is
// reported.
void OnboardingPromptBlock::select_prompt(bool built_in, kivoui::core::ViewContext& cx) {
  selected_choice_ = built_in;
  if (cx.app.has_singleton_model<settings::SessionSettings>()) {
    // Starts out as success; it holds an error only when one of the two branches puts one there.
    std::expected<void, std::string> stored;
    if (built_in) {
      // No saved chips: the default arrangement, and the shell's PS1 no longer honoured.
      cx.app.update_model(context_chips::prompt_model(cx.app), [&](context_chips::Prompt& prompt, auto&) {
        // The result goes into a local captured by reference and is read after the call, so this
        // relies on update_model running the callback before it returns.
        stored = prompt.use_default_prompt(cx.app);
      });
    } else {
      // The setting reports failure with an error type of its own; its display text is taken so
      // that both branches end in the same string error.
      auto written = kivo_core::settings::set_setting<settings::SessionSettings, settings::HonorPS1>(cx.app, true);
      if (!written) stored = std::unexpected(written.error().display());
    }
    if (!stored) kivo_core::errors::report_error({stored.error(), {}}, kModule);
  }
  cx.notify();
  // No telemetry collector in this app: the event is only named in the log.
  logger()->info("Prompt Edited: {} (entry point: setup_guide)", built_in ? "built-in prompt" : "PS1");
}

// The one place from which selected_choice_ (through select_prompt) and confirmed_ change. Each of
// the three actions ends in a redraw request, even when its effect fails.
void OnboardingPromptBlock::handle_action(const OnboardingPromptBlockAction& action, kivoui::core::ViewContext& cx) {
  std::visit(Overloaded{
                 [&](const onboarding_prompt_action::SelectPrompt& a) { select_prompt(a.built_in, cx); },
                 [&](const onboarding_prompt_action::Confirm&) {
                   // Confirming does not look at selected_choice_, so a block can be confirmed
                   // with no choice made. Nothing sets the flag back to false.
                   confirmed_ = true;
                   cx.notify();
                 },
                 [&](const onboarding_prompt_action::OpenLink& a) {
                   // Comes before the check of the scheme, so a refused link redraws the block as
                   // well.
                   cx.notify();
                   // The block's own links are web pages; nothing else is handed to the desktop.
                   if (!a.url.starts_with("https://") && !a.url.starts_with("http://")) {
                     // The prefixes are compared case-sensitively, so an upper-case scheme ends
                     // here too. The refused URL itself is left out of the message.
                     logger()->warn("Not opening a link that is not a web page");
                     return;
                   }
                   cx.app.platform().open_url(a.url);
                 },
             },
             action);
}

// The sample is fixed text and not the session's own prompt, but its font, size and colours come
// from style_, so it follows the terminal's look.
ElementPtr OnboardingPromptBlock::render_built_in_content() const {
  const builder::UiBuilder& ui = style_.ui;
  const kivoui::Color title = label_colour(ui);
  auto sample = context_chips::styled_text_element(context_chips::prompt_line(sample_prompt(), style_.prompt_colors),
                                                   style_.terminal_font_family, style_.terminal_font_size,
                                                   kLabelLineHeight, title);
  elements::Container sample_box(std::move(sample));
  sample_box.with_background(kivo_core::ui::theme::foreground_overlay_5(ui.theme))
      .with_corner_radius(kivoui::scene::CornerRadius::points(4))
      .with_padding({12, 8, 12, 8})
      .with_margin({8, 0, 0, 0});
  elements::Container title_box(label(prompt_editor::kivo_prompt_label, style_.terminal_font_family, title));
  title_box.with_margin({0, 4, 0, 0});

  auto column = elements::Flex::column();
  column.child(title_box.finish());
  column.child(sample_box.finish());
  // The item with flex factor 1 takes the height that title and sample leave over, and the
  // alignment puts the note in the bottom right corner of that space.
  column.child(std::make_unique<elements::FlexItem>(
      std::make_unique<elements::Align>(
          label("Customizable in appearance settings.", style_.terminal_font_family, scaled(title, 0.6f)),
          kivoui::Vec2{1, 1}),
      1.0f));
  return column.finish();
}

ElementPtr OnboardingPromptBlock::render_shell_prompt_content() const {
  const builder::UiBuilder& ui = style_.ui;
  const kivoui::Color colour = label_colour(ui);
  const kivoui::fonts::FamilyId font = style_.terminal_font_family;

  auto column = elements::Flex::column();
  column.child(label(prompt_editor::shell_prompt_label, font, colour));
  // Without a captured prompt only this text changes: the card keeps its size, stays clickable and
  // can still be picked.
  column.child(with_top_margin(
      ps1_snapshot_ ? prompt_editor::render_shell_prompt(*ps1_snapshot_, font, style_.terminal_font_size, colour)
                    : label("No existing prompt.", font, colour),
      8));

  kivoui::ui_components::Link link;
  const builder::ThreeStyles accent = builder::accent_text_styles(ui);
  kivo_core::ui::style::UiComponentStyles sized;
  sized.font_family = font;
  sized.font_size = kLabelSize;
  link.default_style = accent.first;
  link.hovered_style = accent.second;
  link.clicked_style = accent.third;
  link.with_style(sized);
  link.text = "Let us know.";
  // The card's click handler captures the same handle. Through this shared state it learns that
  // the pointer is on the link; a separate handle here would make a click on the link pick the
  // card as well.
  link.mouse_state = link_state_;
  // Captures nothing: the URL is built when the link is clicked, not each time the card is drawn.
  link.callback = [](elements::EventContext& ctx) {
    ctx.dispatch_typed_action(onboarding_prompt_action::OpenLink(util::links::bug_report_url()));
  };
  auto report = elements::Flex::row();
  report.child(label("Look incorrect? ", font, scaled(colour, 0.6f)));
  report.child(std::move(link).build());
  column.child(with_top_margin(report.finish(), 8));
  return column.finish();
}

// Both cards are built here, so they share frame, size and click behaviour; built_in selects the
// content, the mouse state and the choice that a click dispatches.
ElementPtr OnboardingPromptBlock::render_card(bool built_in) const {
  const elements::MouseStateHandle& state = built_in ? built_in_card_state_ : shell_prompt_card_state_;
  const bool hovered = state.with([](const elements::MouseState& s) { return s.is_hovered; });
  const builder::UiBuilder& ui = style_.ui;
  const kivo_core::ui::style::UiComponentStyles outline = builder::outlined_container_style(ui);
  // The width falls back to 1 when the style names none. Marking the card below changes only the
  // fill, so the content does not shift when a card is hovered or picked.
  kivoui::scene::Border border = kivoui::scene::Border::all(outline.border_width.value_or(1),
                                                            kivoui::ui_components::scene_fill(outline.border_color));
  // selected_choice_ is an optional bool, and an empty one equals neither true nor false, so
  // before the first pick a card is marked only while hovered. Testing it as a plain condition
  // would ask whether there is a choice at all.
  if (selected_choice_ == built_in || hovered) {
    // The theme gives the opacity in percent: 60 becomes a share of 0.6.
    const float share = static_cast<float>(ui.theme.details.accent_button_opacity()) / 100.0f;
    border.fill = kivoui::ui_components::scene_fill(builder::paint_fill(ui.theme.accent.scale_alpha(share)));
  }

  elements::Container card(built_in ? render_built_in_content() : render_shell_prompt_content());
  card.with_padding(elements::Edges::all(kCardPadding))
      .with_corner_radius(kivoui::scene::CornerRadius::points(kCardCornerRadius))
      .with_border(std::move(border));
  elements::Hoverable hoverable(
      std::make_unique<elements::ConstrainedBox>(card.finish(), elements::SizeConstraint::strict(kPromptCardSize)),
      state);
  // The handler holds copies of the flag and the link handle rather than a pointer to the block,
  // so it does not depend on the block's lifetime.
  hoverable.with_cursor(kivoui::CursorShape::PointingHand)
      .on_click([built_in, link = link_state_](elements::EventContext& ctx, const kivoui::core::AppContext&,
                                               kivoui::Vec2) {
        // A click on the bug-report link is the link's: it does not pick the shell prompt too.
        if (link.get().is_mouse_over) return;
        ctx.dispatch_typed_action(onboarding_prompt_action::SelectPrompt(built_in));
      });
  return hoverable.finish();
}

ElementPtr OnboardingPromptBlock::render(const kivoui::core::AppContext&) const {
  auto cards = element_parts::row();
  cards.child(render_card(true));
  elements::Container second(render_card(false));
  // Edges are given top first, then left, so the gap lies between the two cards.
  second.with_margin({0, kCardGap, 0, 0});
  cards.child(second.finish());
  return cards.finish();
}

// The app takes one handler per concrete action type, while the block takes the variant, hence
// three handlers that only wrap. A new action needs an entry here besides its lambda in
// handle_action, or it is not delivered.
void register_onboarding_prompt_block_actions(kivoui::core::AppContext& app) {
  using namespace onboarding_prompt_action;
  app.add_action<OnboardingPromptBlock, SelectPrompt>(
      [](OnboardingPromptBlock& block, const SelectPrompt& a, kivoui::core::ViewContext& cx) {
        block.handle_action(OnboardingPromptBlockAction(a), cx);
      });
  app.add_action<OnboardingPromptBlock, Confirm>(
      [](OnboardingPromptBlock& block, const Confirm& a, kivoui::core::ViewContext& cx) {
        block.handle_action(OnboardingPromptBlockAction(a), cx);
      });
  app.add_action<OnboardingPromptBlock, OpenLink>(
      [](OnboardingPromptBlock& block, const OpenLink& a, kivoui::core::ViewContext& cx) {
        block.handle_action(OnboardingPromptBlockAction(a), cx);
      });
}

}  // namespace kivo::terminal::view::block_onboarding
