// GCC 12 wrongly takes the other alternatives of the view's event for uninitialized where the
// event is moved into its effect.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "terminal/view/terminal_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "accessibility/announcements.h"
#include "settings/safe_mode_settings.h"
#include "settings/scroll.h"
#include "elements/container.h"
#include "elements/event_handler.h"
#include "elements/hoverable.h"
#include "elements/flex/flex.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "keymap/binding.h"
#include "log.h"
#include "presenter/presenter.h"
#include "settings/input_mode.h"
#include "terminal/grid_renderer/cell_metrics.h"
#include "elements/save_position.h"
#include "settings/session_settings.h"
#include "terminal/view/prompt_area.h"
#include "terminal/hide_secret.h"
#include "context_chips/display_chip.h"
#include "terminal/input/chip_prompt.h"
#include "terminal/long_running.h"
#include "terminal/model/blocks/selection.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/rich_content_position.h"
#include "terminal/view/bookmark_preview.h"
#include "terminal/view/overhanging_block.h"
#include "terminal/view/paste_bytes.h"
#include "themes/built_in_themes.h"
#include "terminal/find/view/find.h"
#include "terminal/view/find_highlights.h"
#include "text/utf8.h"
#include "ui/builder/ui_builder.h"

namespace kivo::terminal::view {

using kivo_core::semantic_selection::SemanticSelection;

using kivoui::core::ModelHandle;
using kivoui::core::ViewContext;
using kivoui::core::ViewHandle;

namespace {

auto logger() { return log::get("kivo::terminal::view"); }

// How long an Enter waits for the keys the shell got while the last command ran: the shell is
// asked for them once its prompt has been ready for a moment, and answers at once.
constexpr auto typeahead_wait = std::chrono::milliseconds(500);
// A shell that never comes back to its prompt must not hold the Enter for ever.
constexpr auto typeahead_busy_wait = std::chrono::seconds(5);
constexpr auto typeahead_poll_interval = std::chrono::milliseconds(10);

// The framework keys subscriptions by emitter id, and views share that id space with models;
// the short-lived handle only counts on top of the child's own handle.
template <class E, class C, class F>
void subscribe_to_child(ViewContext& cx, const ViewHandle<C>& child, F&& reaction) {
  auto emitter = ModelHandle<C>::create(cx.app.ref_counts(), child.id());
  cx.subscribe<TerminalView, E>(emitter, std::forward<F>(reaction));
}

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte that starts none.
std::size_t sequence_length(unsigned char lead) {
  // The high bits pick the length: 0xC3 >> 5 is 6, so it starts two bytes, and 0xE2 >> 4 is 0xE,
  // so three. A continuation byte such as 0x82 gives 4, 8 and 0x10 in the three shifts, matches
  // none of them and falls through to 0.
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 0;
}

// Typed bytes as the characters the shell will echo; each byte of a malformed sequence counts
// as one U+FFFD.
std::u32string decode_typed(std::string_view bytes) {
  // Walks the bytes once, taking either a whole sequence or a single bad byte per turn, so the
  // loop always moves forward. An empty input gives an empty string.
  std::u32string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = sequence_length(lead);
    // The checks run from cheap to costly, and the length must fit before the sequence is
    // validated. A sequence cut off at the end, such as E2 82 alone, asks for three bytes where
    // two are left, so each of the two becomes its own U+FFFD.
    if (length > 0 && i + length <= bytes.size() && text::is_valid_utf8(bytes.substr(i, length))) {
      // The mask drops the length bits of the lead byte, and each following byte adds six bits.
      // For C3 A9 the length is 2: 0xC3 & 0x1F is 3, then 3 << 6 | 0x29 gives 0xE9. A one-byte
      // character is taken as it is.
      char32_t c = length == 1 ? lead : lead & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      out.push_back(c);
      i += length;
    } else {
      out.push_back(U'\uFFFD');
      // Stepping one byte, not the length the lead byte claimed, lets a good character right after
      // a broken lead byte still be decoded.
      ++i;
    }
  }
  return out;
}

constexpr std::size_t normal_cyan = 6;

// An empty text counts as blank, because all_of holds over an empty range; on_input_event relies
// on that to ignore an Enter on an empty input.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Where the input sits decides which way "next" goes; read anew for every find operation.
settings::input_mode::InputMode input_mode(const kivoui::core::AppContext& app) {
  using settings::input_mode::InputModeSettings;
  using settings::input_mode::InputModeState;
  // An app without the settings model is treated as having its input pinned to the bottom, so find
  // still gets a direction.
  if (!app.has_singleton_model<InputModeSettings>()) return settings::input_mode::InputMode::PinnedToBottom;
  return app.read_model(app.get_singleton_model<InputModeSettings>()).get<InputModeState>();
}

// Hands on the height the pane offers its blocks and input, which bounds the input's growth.
class PaneHeightProbe : public kivoui::elements::SingleChild {
 public:
  PaneHeightProbe(kivoui::elements::ElementPtr child, std::function<void(float)> on_height)
      : SingleChild(std::move(child)), on_height_(std::move(on_height)) {}
  kivoui::Vec2 layout(const kivoui::elements::SizeConstraint& c, kivoui::elements::LayoutContext& ctx,
                      const kivoui::elements::AppContext& app) override {
    // An unbounded constraint carries infinity, which is no height to limit anything by, so it is
    // not reported. The child gets the same constraint either way; the probe does not change the
    // layout.
    if (std::isfinite(c.max.y)) on_height_(c.max.y);
    return child_->layout(c, ctx, app);
  }

 private:
  std::function<void(float)> on_height_;
};

// Builds a child view of type C in this view's window, for the children that need nothing but a
// name. The name is moved into the child, so callers that also want it in children_ record it
// separately.
template <class C>
ViewHandle<C> add_child(ViewContext& cx, std::string name) {
  return cx.app.add_view<C>(cx.window_id(), [&](ViewContext&) { return C(std::move(name)); });
}

}  // namespace

// The order of the steps matters. The events model exists before the models built on it, sessions_
// and the events model exist before the input gets its session, and the find model comes before
// the find bar that reads it. Subscriptions go to children through subscribe_to_child and to
// models directly, and each lands in a method of this view.
TerminalView::TerminalView(TerminalViewOptions options, ViewContext& cx)
    : session_(std::move(options.session)),
      window_(cx.window_id()),
      id_(cx.view_id()),
      sharing_(std::move(options.sharing)),
      render_(std::move(options.render)) {
  // A path found under a resting pointer redraws the view, and the pointer, still where it
  // rested, is moved over the new link once more so that it takes the link's shape.
  frame_->path_hover = std::make_shared<link_detection::PathHover>(
      cx.app.foreground_handle(), [weak = cx.app.weak_self(), window = window_, id = id_](kivoui::Vec2 pointer) {
        auto cell = weak.lock();
        if (!cell) return;
        auto app = cell->borrow_mut();
        app->invalidate_view(window, id);
        app->dispatch_event(window, kivoui::event::MouseMoved{pointer, false, false, true});
        app->update_windows();
      });
  // The agent's models come first: the input and the restored AI blocks hold their handles.
  model_events_ = options.model_events;
  // The rest of the constructor dereferences the events model without a check, so a view that was
  // given none makes its own.
  if (!model_events_) model_events_ = cx.app.add_model<TerminalModelEvents>([](auto&) { return TerminalModelEvents{}; });
  // A view without a terminal manager has no shell to register; its registry stays empty.
  sessions_ = options.sessions ? *options.sessions
                               : model::session::add_sessions_model(
                                     cx.app, sync::unbounded<writeable_pty::PtyControllerRequest>().first);
  working_directory_ = cx.app.add_model<ai::AIWorkingDirectoryModel>(
      [&](ai::AIWorkingDirectoryModel::Context& mcx) { return ai::AIWorkingDirectoryModel::create(*model_events_, mcx); });
  record_child("AIWorkingDirectoryModel");
  relevant_files_ = cx.app.add_model<ai::GetRelevantFilesController>([](auto&) { return ai::GetRelevantFilesController{}; });
  record_child("GetRelevantFilesController");
  ai_action_ = cx.app.add_model<ai::BlocklistAIActionModel>(
      [&](auto& mcx) { return ai::BlocklistAIActionModel::create(*model_events_, mcx); });
  agent_command_executor_ = cx.app.add_model<ai::AgentCommandExecutor>([](auto&) { return ai::AgentCommandExecutor{}; });
  record_child("BlocklistAIActionModel");
  ai_input_ = options.ai_input ? *options.ai_input
                               : cx.app.add_model<ai::BlocklistAIInputModel>(
                                     [](auto& mcx) { return ai::BlocklistAIInputModel::create(mcx); });
  ai_context_ = cx.app.add_model<ai::AIContextModel>([](auto&) { return ai::AIContextModel{}; });
  ai_controller_ = cx.app.add_model<ai::BlocklistAIController>(
      [&](auto&) { return ai::BlocklistAIController(ai_input_, ai_context_, working_directory_, id_); });
  record_child("BlocklistAIController");
  // Without a terminal model and a block list there is nothing to search, so find_model_ stays
  // empty, and with it the find bar further down. Code that uses either one later tests for it
  // first.
  if (session_.model && session_.block_list) {
    find_model_ = cx.app.add_model<find::TerminalFindModel>(
        [&](auto&) { return find::TerminalFindModel(session_.model, session_.block_list, session_.owner); });
    record_child("TerminalFindModel");
    cx.subscribe<TerminalView, find::FindModelEvent>(
        *find_model_, [](TerminalView& view, const find::FindModelEvent& event, ViewContext& vcx) {
          view.on_find_model_event(event, vcx);
        });
  }
  std::set<ai::ConversationId> restored_conversations;
  // The call fills restored_conversations, which is moved into the history model further down,
  // once that model is known to exist.
  restore_ai_blocks(std::move(options.restored_ai_exchanges), restored_conversations, cx);

  cx.subscribe<TerminalView, model::TerminalEvent>(
      *model_events_, [](TerminalView& view, const model::TerminalEvent& event, ViewContext& vcx) {
        view.handle_model_event(event, vcx);
      });
  if (options.wakeups) {
    cx.spawn_stream<TerminalView>(
        std::move(*options.wakeups), [](TerminalView& view, Wakeup, ViewContext& vcx) { view.on_wakeup(vcx); },
        [](TerminalView&, ViewContext&) {});
  }

  input_ = cx.app.add_view<Input>(cx.window_id(), [](ViewContext& icx) { return Input("Input", icx); });
  record_child("Input");
  subscribe_to_child<InputEvent>(cx, input_, [](TerminalView& view, const InputEvent& event, ViewContext& vcx) {
    view.on_input_event(event, vcx);
  });
  // The history is one singleton for the app: the first view that finds it missing adds it, and
  // later views reuse it. Each view files its restored conversations under its own view id.
  if (!cx.app.has_singleton_model<ai::BlocklistAIHistoryModel>()) {
    cx.app.add_singleton_model<ai::BlocklistAIHistoryModel>([](auto&) { return ai::BlocklistAIHistoryModel{}; });
  }
  cx.app.update_model(cx.app.get_singleton_model<ai::BlocklistAIHistoryModel>(),
                      [&](ai::BlocklistAIHistoryModel& history, auto&) {
                        history.set_restored_conversations(id_, std::move(restored_conversations));
                      });
  cx.subscribe<TerminalView, ai::AgentCommandRequest>(
      agent_command_executor_, [](TerminalView& view, const ai::AgentCommandRequest& request, ViewContext& vcx) {
        view.on_agent_command(request, vcx);
      });
  cx.app.update_view(input_, [&](Input& in, ViewContext& icx) {
    // keys_held_ is handed over as a handle, not as its value: the methods that hold keys write
    // through it later, and the input is meant to see that change. context_menu_open_ goes along
    // in the same way.
    in.set_session(
        input::InputSession{session_.model, session_.block_list, false, sessions_, model_events_, context_menu_open_,
                            keys_held_});
    in.set_style(input_style(), icx);
  });
  // The chip prompt is attached only when the shell's own prompt is not honoured. It needs the
  // input to exist, and it also creates the block headers, so without it block_headers_ stays
  // empty and render skips the header provider.
  if (!options.honor_ps1) attach_chip_prompt(cx);

  if (find_model_) {
    find::FindStyle find_style{render_.theme, render_.font_family, 12.0f, 1.2f};
    find_bar_ = cx.app.add_view<find::Find>(cx.window_id(), [&](ViewContext& fcx) {
      return find::Find(*find_model_, find_style, {}, fcx);
    });
    record_child("Find");
    subscribe_to_child<find::FindEvent>(cx, *find_bar_, [](TerminalView& view, const find::FindEvent& event,
                                                           ViewContext& vcx) { view.on_find_event(event, vcx); });
  }
  block_filter_editor_ = cx.app.add_view<BlockFilterEditor>(cx.window_id(), [&](ViewContext& ecx) {
    return BlockFilterEditor(BlockFilterEditorStyle{render_.theme, render_.font_family, 13.0f, 1.2f}, ecx);
  });
  record_child("BlockFilterEditor");
  subscribe_to_child<BlockFilterEditorEvent>(
      cx, block_filter_editor_,
      [](TerminalView& view, const BlockFilterEditorEvent& event, ViewContext& vcx) { view.on_block_filter_event(event, vcx); });

  menus_.push_back(add_child<MenuView>(cx, "Menu"));
  record_child("Menu");
  incompatible_configuration_banner_ = add_child<InlineBanner>(cx, "IncompatibleConfigurationBanner");
  record_child("IncompatibleConfigurationBanner");
  subscribe_to_child<InlineBannerEvent>(
      cx, incompatible_configuration_banner_, [](TerminalView& view, InlineBannerEvent event, ViewContext& vcx) {
        // The pointer to member says which banner's flag a close clears, so both banners can share
        // one handler.
        view.on_banner_event(&TerminalView::show_incompatible_configuration_banner_, event, vcx);
      });
  cx.subscribe<TerminalView, model::session::SessionsEvent>(
      sessions_, [](TerminalView& view, const model::session::SessionsEvent& event, ViewContext& vcx) {
        view.handle_sessions_event(event, vcx);
      });
  completions_not_working_banner_ = add_child<InlineBanner>(cx, "CompletionsNotWorkingBanner");
  record_child("CompletionsNotWorkingBanner");
  subscribe_to_child<InlineBannerEvent>(
      cx, completions_not_working_banner_, [](TerminalView& view, InlineBannerEvent event, ViewContext& vcx) {
        view.on_banner_event(&TerminalView::show_completions_not_working_banner_, event, vcx);
      });
  for (int i = 0; i < 2; ++i) {
    other_banners_.push_back(add_child<InlineBanner>(cx, "Banner"));
    record_child("Banner");
  }
  menus_.push_back(add_child<MenuView>(cx, "Menu"));
  record_child("Menu");
  subscribe_to_window_activation(cx);
  subscribe_to_terminal_settings(cx);
  subscribe_to_font_settings(cx);
  subscribe_to_settings_groups(cx);

  // The title is chosen in order: the one the terminal model already holds, then the name of the
  // spawned shell, then the default from the options. The model is read under its lock, and the
  // pane configuration is made after the lock is released.
  std::string title = options.default_title;
  if (session_.model) {
    std::lock_guard guard(session_.model->lock());
    if (session_.model->title()) {
      title = *session_.model->title();
    } else if (session_.model->spawned_shell()) {
      title = std::string(shell_kind_name(*session_.model->spawned_shell()));
    }
  }
  pane_configuration_ = cx.app.add_model<PaneConfiguration>([&](auto&) { return PaneConfiguration(title); });
  record_child("PaneConfiguration");

  inline_ai_controller_ = cx.app.add_model<ai::InlineAIController>([](auto&) { return ai::InlineAIController{}; });
  record_child("InlineAIController");
  inline_ai_ = add_child<InlineAI>(cx, "InlineAI");
  record_child("InlineAI");
  block_summary_model_ = cx.app.add_model<ai::BlockAISummaryModel>([](auto&) { return ai::BlockAISummaryModel{}; });
  record_child("BlockAISummaryModel");
  block_summary_banner_ = add_child<BlockAISummaryBanner>(cx, "BlockAISummaryBanner");
  record_child("BlockAISummaryBanner");

  // The upload view exists either way; only with drag and drop does the view hear it.
  file_upload_view_ = add_child<SshFileUploadView>(cx, "SSH File Upload");
  record_child("SSH File Upload");
  if (options.file_upload_enabled) {
    subscribe_to_child<SshFileUploadEvent>(
        cx, *file_upload_view_,
        [](TerminalView& view, const SshFileUploadEvent& event, ViewContext& vcx) { view.on_upload_event(event, vcx); });
  }
  agent_mode_homepage_ = add_child<AgentModeHomepage>(cx, "AgentModeHomepage");
  record_child("AgentModeHomepage");
  // The names gathered by record_child are only joined when the debug hooks are on; the log line
  // shows them in the order in which the children were recorded.
  if (debug_hooks_enabled()) {
    std::string names;
    for (const auto& name : children_) names += (names.empty() ? "" : ", ") + name;
    logger()->info("Terminal view children: {}", names);
  }
}

void TerminalView::on_focus(std::optional<kivoui::EntityId> focused, ViewContext& cx) {
  focused_ = true;
  focus_mark_ = true;
  // The keys go to the input, which hands them to its editor (standing aside while a program owns
  // them) and tells a screen reader where they are. With blocks or text in them selected they
  // stay here: the arrows move the selection instead of walking the history or the input's caret.
  if (!focused && selected_blocks_.empty() && !selects_block_text()) cx.focus(input_.id());
  // Recomputed on every focus change: it is true when the bar itself or its query editor was
  // named, and false when no id came or another child was named. render uses it to keep the list
  // from taking keys meant for the query.
  find_focused_ = focused && find_bar_ &&
                  (*focused == find_bar_->id() || *focused == cx.app.read_view(*find_bar_).editor().id());
  cx.notify();
}

// A selection can exist and still cover nothing, for example one whose start and end are the same
// point, so its presence alone is not enough. The method takes the model's lock itself, so call it
// without holding that lock.
bool TerminalView::selects_block_text() const {
  if (!session_.model || !session_.block_list) return false;
  std::lock_guard guard(session_.model->lock());
  const auto& selection = session_.block_list->selection();
  return selection && !model::blocks::selection::selects_nothing(*selection);
}

void TerminalView::on_blur(std::optional<kivoui::EntityId>, ViewContext& cx) {
  // Focus that moves from one part of this view to another is not a loss, so the flag is asked
  // anew instead of being cleared. holds_focus also knows the input before it counts as a child in
  // the view tree.
  focused_ = holds_focus(cx.app) || cx.app.view_contains_focus(window_, id_);
  if (!focused_) find_focused_ = false;
  cx.notify();
}

bool TerminalView::holds_focus(const kivoui::core::AppContext& app) const {
  const auto focused = app.focused_view(window_);
  if (!focused) return false;
  // Before the first frame the input is not yet known as a child of this view.
  return *focused == id_ || *focused == input_.id() || *focused == app.read_view(input_).editor().id();
}

// Each event type ends in its own return, and only ExecuteCommand reaches the lower half. There
// the checks run from waiting for typed-ahead text, through blank text and a shell that is still
// starting, to refusal, and the command runs only when all of them let it pass.
void TerminalView::on_input_event(const InputEvent& event, ViewContext& cx) {
  if (const auto* passed = std::get_if<input::input_event::Passed>(&event)) {
    handle(HandledEvent::Handler::Input, passed->kind);
    return;
  }
  if (const auto* scroll = std::get_if<input::input_event::ScrollList>(&event)) {
    const std::string& key = scroll->key;
    if (key == "home") update_scroll_position(scroll_update::AfterHome{}, cx);
    if (key == "end") update_scroll_position(scroll_update::AfterEnd{}, cx);
    if (key == "pageup") update_scroll_position(scroll_update::AfterPageUp{}, cx);
    if (key == "pagedown") update_scroll_position(scroll_update::AfterPageDown{}, cx);
    return;
  }
  // An Escape the input had no use for is the view's, as if it held the keys.
  if (std::holds_alternative<input::input_event::Escape>(event)) {
    handle_action(TerminalAction(action::MaybeDismissToolTip{true}), cx);
    return;
  }
  if (std::holds_alternative<input::input_event::CtrlD>(event)) {
    write_user_bytes_to_pty("\x04", cx);
    return;
  }
  // The input's own Ctrl-C, right after Enter, is meant for the command.
  if (std::holds_alternative<input::input_event::Cleared>(event)) {
    // While keys are held behind an Enter, the Ctrl-C is queued as byte 0x03 after them, so it
    // reaches the command in the order it was typed. With nothing held, the input has already done
    // its clearing and nothing is left to do here.
    if (holding_keys_) hold_typed("\x03", cx);
    return;
  }
  // A copy in the input with nothing selected there copies the blocks' selection.
  if (std::holds_alternative<input::input_event::CtrlC>(event)) {
    copy_selection_or_blocks(cx);
    return;
  }
  const auto* execute = std::get_if<input::input_event::ExecuteCommand>(&event);
  if (!execute) return;
  // Even on an empty input: the shell may be about to hand back the text typed ahead.
  if (awaits_typeahead()) {
    wait_for_typeahead(cx);
    return;
  }
  const std::string& command = execute->command;
  if (is_blank(command)) return;
  // There is room for one queued command. A second Enter while the first still waits fails this
  // test, then fails takes_command because the shell is starting, and so stays in the input.
  if (session_.execute_command && starting() && !queued_command_) {
    // Typed before the shell is ready: it runs at the first prompt, as the user meant.
    queued_command_ = command;
    cx.app.update_view(input_, [](Input& in, ViewContext& icx) { in.set_buffer_text({}, icx); });
    return;
  }
  // Refused commands stay in the input, so nothing typed is lost.
  if (!session_.execute_command || !takes_command()) {
    logger()->warn("The session does not take a command now; the input keeps it");
    return;
  }
  run_command(command, cx);
  cx.app.update_view(input_, [](Input& in, ViewContext& icx) { in.set_buffer_text({}, icx); });
}

// Runs at each new prompt. The prompt is put in place before any queued command runs.
// std::exchange empties the queue before run_command starts, so the command cannot run twice, and
// if the session does not take commands yet it stays queued for a later prompt.
void TerminalView::on_prompt_shown(ViewContext& cx) {
  show_shell_prompt(cx);
  if (chip_prompt_) {
    const auto record = active_session(cx.app);
    input::on_new_prompt(cx.app, *chip_prompt_, *session_.model, *session_.block_list, record.get());
  }
  cx.app.notify_view(window_, input_.id());
  if (queued_command_ && takes_command()) run_command(*std::exchange(queued_command_, std::nullopt), cx);
  apply_run_when_ready(cx);
}

// The path by which the shell's report arrives as an event. The poll in wait_for_typeahead does
// the same work when it notices the report first; whichever comes first ends the wait, and the
// flag keeps the other from pressing Enter again.
void TerminalView::on_typeahead(ViewContext& cx) {
  apply_typeahead(cx);
  if (enter_waiting_for_typeahead_ && !awaits_typeahead()) enter_after_typeahead(cx);
}

// Copies the text out under the model's lock and hands it to the input after the lock is released.
// It does nothing unless keys went to the shell since the last command and the shell reported some
// text.
void TerminalView::apply_typeahead(ViewContext& cx) {
  // Only keys the user sent to the shell since the last command come back: a shell may answer
  // one request twice, the second time after that text already ran.
  if (!keys_to_shell_ || !session_.model || !session_.block_list) return;
  std::string typeahead;
  {
    std::lock_guard guard(session_.model->lock());
    typeahead = session_.block_list->early_output().typeahead();
  }
  if (typeahead.empty()) return;
  // Applied again, the same report replaces itself: the poll below and the event may both come.
  const std::size_t replaced = std::exchange(typeahead_characters_, kivo::text::code_point_count(typeahead));
  // Not under the model's lock: the input's own steps take it.
  cx.app.update_view(input_, [&](Input& in, ViewContext& icx) { in.apply_typeahead(replaced, typeahead, icx); });
  logger()->debug("Typeahead back in the input: {} characters", typeahead_characters_);
  cx.notify();
}

// Waiting ends when the count of reports moves on from the one noted at the first key sent. With 3
// noted, a count of 3 means the answer is still due and 4 means it has come.
bool TerminalView::awaits_typeahead() const {
  if (!keys_to_shell_ || !session_.model || !session_.block_list) return false;
  // The deadline counts only once an Enter is waiting. Before that, typeahead_deadline_ may be
  // left over from an earlier wait and must not decide anything.
  if (enter_waiting_for_typeahead_ && std::chrono::steady_clock::now() >= typeahead_deadline_) return false;
  std::lock_guard guard(session_.model->lock());
  const model::blocks::EarlyOutput& early = session_.block_list->early_output();
  // A shell that cannot report its line is never asked.
  return !early.typeahead_matching() && early.reports() == reports_before_keys_;
}

// Called for the Enter itself and then again from its own timer every 10 ms until awaits_typeahead
// turns false, by a report or by the deadline. A session without a readiness check counts as
// ready, so it gets the short wait.
void TerminalView::wait_for_typeahead(ViewContext& cx) {
  // The shell reports its line only once its line editor reads again, which a slow prompt hook
  // or a command typed ahead with those keys puts off: only a shell that stays ready and says
  // nothing is given up on.
  const bool shell_ready = !session_.shell_ready || session_.shell_ready();
  const auto now = std::chrono::steady_clock::now();
  if (!enter_waiting_for_typeahead_) {
    // Set before hold_keys, which settles at once: with the flag up, settle_held_keys treats the
    // command as still in flight and keeps holding. With the flag down it could let the keys go
    // straight away.
    enter_waiting_for_typeahead_ = true;
    typeahead_wait_started_ = now;
    typeahead_deadline_ = now + typeahead_wait;
    // What is typed meanwhile comes after this command, not into its line: the input, which
    // holds the line, leaves every key to this view (its own Ctrl-C would clear the line).
    hold_keys(cx);
    *keys_held_ = true;
  } else if (!shell_ready) {
    // Each poll that finds the shell busy pushes the deadline to 500 ms from now, but not past 5 s
    // from the start. At 4.8 s the two candidates are 5.3 s and 5.0 s, so 5.0 s is taken. Once the
    // shell is ready the deadline stands still.
    typeahead_deadline_ = std::min(now + typeahead_wait, typeahead_wait_started_ + typeahead_busy_wait);
  }
  typeahead_poll_ = update_at(cx, kivoui::monotonic_now() + typeahead_poll_interval, [](TerminalView& v, ViewContext& vcx) {
    // The report's event may have finished the wait between two polls; then this timer has nothing
    // left to do.
    if (!v.enter_waiting_for_typeahead_) return;
    if (v.awaits_typeahead()) return v.wait_for_typeahead(vcx);
    v.apply_typeahead(vcx);
    v.enter_after_typeahead(vcx);
  });
}

kivoui::core::TimerHandle TerminalView::update_at(ViewContext& cx, kivoui::Instant at,
                                                  std::function<void(TerminalView&, ViewContext&)> update) {
  // The timer may fire after the app or the view is gone, so it holds a weak reference and ids and
  // looks both up again, doing nothing if either is missing. The update runs outside a normal
  // event, so the windows are updated here by hand.
  return cx.app.foreground().schedule_at(
      at, [weak = cx.app.weak_self(), window = window_, id = id_, update = std::move(update)] {
        auto cell = weak.lock();
        if (!cell) return;
        auto app = cell->borrow_mut();
        auto view = app->view_handle<TerminalView>(window, id);
        if (!view) return;
        app->update_view(*view, update);
        app->update_windows();
      });
}

// Both flags are cleared before the input's Enter. That Enter comes back as an ExecuteCommand
// event, and on_input_event asks awaits_typeahead again: with keys_to_shell_ still set it could
// start another wait instead of running the command.
void TerminalView::enter_after_typeahead(ViewContext& cx) {
  enter_waiting_for_typeahead_ = false;
  keys_to_shell_ = false;
  typeahead_poll_.cancel();
  cx.app.update_view(input_, [](Input& in, ViewContext& icx) { in.enter(icx); });
  // The command leaves with the input's event; the keys held behind it are settled after that.
  settle_held_keys_soon(cx);
}

// Starts holding and settles at once, so nothing is held when the shell already takes keys or no
// command is on its way.
void TerminalView::hold_keys(ViewContext& cx) {
  holding_keys_ = true;
  settle_held_keys(cx);
}

// Settling is a poll: settle_held_keys books the next look while the command is still in flight
// and cancels it once the keys are let go.
void TerminalView::settle_held_keys_soon(ViewContext& cx) {
  held_keys_poll_ = update_at(cx, kivoui::monotonic_now() + typeahead_poll_interval,
                              [](TerminalView& v, ViewContext& vcx) { v.settle_held_keys(vcx); });
}

// Returns true when the bytes were taken into the queue, in which case the caller must not send
// them as well. It settles first, so keys that can leave by now go out ahead of the new ones;
// bytes that stay are appended in the order typed.
bool TerminalView::hold_typed(std::string_view bytes, ViewContext& cx) {
  settle_held_keys(cx);
  if (!holding_keys_) return false;
  held_keys_ += bytes;
  *keys_held_ = true;
  return true;
}

// True from the moment a command is queued or waits for typed-ahead text until its block has
// stopped executing. The block is asked last, because a command still waiting to be written does
// not show in it.
bool TerminalView::command_in_flight() const {
  if (enter_waiting_for_typeahead_ || (session_.pty && session_.pty->user_command_queued())) return true;
  if (!session_.model || !session_.block_list) return false;
  std::lock_guard guard(session_.model->lock());
  const model::block::Block& active = session_.block_list->active_block();
  using model::block::BlockState;
  // A block that has not begun executing counts only once it has a start time; a block without one
  // is just the prompt waiting for input.
  return active.state() == BlockState::Executing ||
         (active.state() == BlockState::BeforeExecution && active.header().start_instant().has_value());
}

// There are three ways out. If the shell or a program takes keys, the held bytes go to it in one
// piece; if the command is still on its way, it looks again soon; otherwise the command is over
// and the keys are replayed as if typed now.
void TerminalView::settle_held_keys(ViewContext& cx) {
  if (!holding_keys_) return;
  // Behind an Enter that waits, the shell may run a command typed ahead: these keys come after
  // the waiting one.
  if (!enter_waiting_for_typeahead_ && takes_typed_bytes()) {
    holding_keys_ = *keys_held_ = false;
    held_keys_poll_.cancel();
    if (held_keys_.empty()) return;
    // The bytes bypass on_key_down and on_typed_characters here, so the Ctrl-C note those would
    // keep is set from the last held byte.
    last_input_was_ctrl_c_ = held_keys_.back() == '\x03';
    send_to_shell(std::exchange(held_keys_, {}));
    cx.notify();
    return;
  }
  // Until the shell finished the command, it may still start taking keys: a command waits to be
  // written while the shell runs its prompt hooks.
  if (command_in_flight()) return settle_held_keys_soon(cx);
  // Cleared before the replay: the replay goes through handlers that call hold_typed, which would
  // put each key straight back into the queue while the flag was up.
  holding_keys_ = *keys_held_ = false;
  held_keys_poll_.cancel();
  // std::exchange returns the old text as a temporary that lives until the replay returns. The
  // replay's view points into that temporary, not into held_keys_, so the replay may write to
  // held_keys_ while it still reads the rest.
  replay_held_keys(std::exchange(held_keys_, {}), cx);
}

void TerminalView::replay_held_keys(std::string_view keys, ViewContext& cx) {
  // Each key goes its usual way now, up to an Enter: the command it runs leaves with the input's
  // event, and what follows it is held for that command.
  while (!keys.empty()) {
    // Splits the held text into runs of plain characters and single control bytes. For "ls", a
    // carriage return and "pwd", the run "ls" is typed first, then Enter is pressed, and "pwd"
    // goes back into the queue. Bytes of 0x80 and above count as plain, so UTF-8 characters are
    // not cut apart.
    const auto control = std::find_if(keys.begin(), keys.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == '\x7f';
    });
    const auto key = static_cast<std::size_t>(control - keys.begin());
    if (key != 0) on_typed_characters(keys.substr(0, key), cx);
    if (control == keys.end()) return;
    const char c = keys[key];
    keys.remove_prefix(key + 1);
    if (c == '\x7f') {
      on_input_key(InputKeyKind::Backspace, cx);
    } else if (c == '\x03') {
      handle_ctrl_c(cx);
    } else if (c != '\r') {
      // Control bytes other than Backspace, Ctrl-C and carriage return have no key of their own
      // here and go through as raw bytes, one at a time.
      on_key_down(std::string(1, c), cx);
    } else {
      on_input_key(InputKeyKind::Enter, cx);
      if (keys.empty()) return;
      holding_keys_ = *keys_held_ = true;
      // Put at the front, since these keys were typed before anything that may have been queued
      // while the Enter was handled.
      held_keys_.insert(0, keys);
      return settle_held_keys_soon(cx);
    }
  }
}

void TerminalView::restore_pending_command(ViewContext& cx) {
  cx.app.update_view(input_, [](Input& in, ViewContext& icx) { in.restore_pending_command(icx); });
}

// Callers make sure that execute_command is set and that the session takes a command. The order is
// fixed: the typeahead state is reset, the input notes the command, the command leaves, and only
// then are keys held, because hold_keys looks at whether a command is in flight.
void TerminalView::run_command(const std::string& command, ViewContext& cx) {
  // The text reported by the shell is used up with this command. With the count left as it was,
  // the next report would replace that many characters of whatever stands in the input by then.
  typeahead_characters_ = 0;
  keys_to_shell_ = false;
  // Noted before it leaves: the block it runs in starts after this.
  cx.app.update_view(input_, [&](Input& in, ViewContext&) { in.command_sent(command); });
  session_.execute_command(command);
  hold_keys(cx);
  watch_for_subshell(command, cx);
  // The input steps aside once the command runs long enough to own the keys: look again then,
  // even if the program prints nothing.
  long_running_check_ = cx.app.foreground().schedule_at(
      kivoui::monotonic_now() + long_running_threshold + std::chrono::milliseconds(5),
      [weak = cx.app.weak_self(), window = window_, id = id_] {
        if (auto cell = weak.lock()) {
          auto app = cell->borrow_mut();
          app->invalidate_view(window, id);
          app->update_windows();
        }
      });
  // Running a command brings the view back to the newest block, even if the user had scrolled up.
  scroll_position_ = scroll_position::FollowsBottomOfMostRecentBlock{};
  cx.notify();
}

bool TerminalView::bootstrapped() const {
  if (!session_.model || !session_.block_list) return false;
  std::lock_guard guard(session_.model->lock());
  return model::is_bootstrapped(session_.block_list->bootstrap_stage());
}

// Without a model this answers true, while bootstrapped answers false: both then say that no
// command can be taken. A shell can be bootstrapped and still count as starting, which is why
// takes_command asks both.
bool TerminalView::starting() const {
  if (!session_.model || !session_.block_list) return true;
  std::lock_guard guard(session_.model->lock());
  return !model::is_bootstrapped(session_.block_list->bootstrap_stage()) ||
         shell_starting(*session_.model, *session_.block_list);
}

// The gate for sending a command. bootstrapped has already checked that the model and the list
// exist, so they are used freely below. The two helpers take the lock themselves and are called
// before it is taken here.
bool TerminalView::takes_command() const {
  if (!bootstrapped() || starting()) return false;
  std::lock_guard guard(session_.model->lock());
  const auto status = session_.model->shared_session_status();
  // A viewer of a shared session is refused unless it is the active executor, the one viewer role
  // whose input reaches the sharer's shell.
  if (model::is_viewer(status) && status != model::SharedSessionStatus::ActiveExecutor) return false;
  return !session_.model->is_alt_screen_active() &&
         !command_owns_keys(*session_.model, *session_.block_list, std::chrono::steady_clock::now());
}

namespace {

// The theme's sixteen terminal colours, as the grids are painted with them.
model::grid::TerminalColors terminal_colors(const grid_renderer::RenderParams& render) {
  model::grid::TerminalColors colors;
  // The palette holds the normal colours at 0 to 7 and the bright ones at 8 to 15, in the same
  // order, so entry 9 is the bright form of entry 1.
  std::copy_n(render.palette.begin(), 8, colors.normal.begin());
  std::copy_n(render.palette.begin() + 8, 8, colors.bright.begin());
  return colors;
}

}  // namespace

// Works once: a second call finds chip_prompt_ set and returns. It also needs the model and the
// list, and on_prompt_shown relies on that, dereferencing both whenever chip_prompt_ is set.
void TerminalView::attach_chip_prompt(ViewContext& cx) {
  if (chip_prompt_ || !session_.model || !session_.block_list) return;
  cx.app.update_view(input_, [&](Input& in, ViewContext& icx) { chip_prompt_ = input::attach_chip_prompt(in, icx, sessions_); });
  block_headers_ = std::make_shared<BlockHeaderClosure>(sessions_, render_.horizontal_offset, block_header_appearance());
}

BlockHeaderAppearance TerminalView::block_header_appearance() const {
  // The zeros at the end are placeholders for the cell's measures, which need the font cache;
  // render fills them in through set_cell before the headers are handed to the list.
  return {input_style(), context_chips::PromptColors::from_theme(terminal_colors(render_)),
          render_.theme.foreground.with_alpha(153), 0, 0, 0};
}

void TerminalView::restyle_children(ViewContext& cx) {
  const input::InputStyle style = input_style();
  cx.app.update_view(input_, [&](Input& in, ViewContext& icx) { in.set_style(style, icx); });
  // The cell is set again at the next frame.
  if (block_headers_) block_headers_->set_appearance(block_header_appearance());
}

// Builds the shell's prompt once per prompt, font or theme change and gives the input functions
// that draw it. The lock covers just the building of the parts, and the input is updated after it
// is released.
void TerminalView::show_shell_prompt(ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  // With the setting off, a shell prompt that is still showing is taken away, so a change of the
  // setting takes effect at the next call. An input that shows none is left alone.
  if (!kivo::settings::chosen_honor_ps1(cx.app)) {
    cx.app.update_view(input_, [](Input& in, ViewContext& icx) {
      if (in.shows_shell_prompt()) in.set_shell_prompt(std::nullopt, icx);
    });
    return;
  }
  // The parts are copies: the source lambdas outlive this call and draw them at each render.
  struct Shown {
    PromptAreaParts parts;
    model::grid::TerminalPalette palette;
    PromptAreaBuilder::Renderers renderers;
  };
  const model::grid::TerminalColors colors = terminal_colors(render_);
  PromptAreaInputs inputs;
  inputs.honor_ps1_setting = true;
  inputs.text_color = render_.theme.foreground;
  PromptAreaParts parts;
  {
    std::lock_guard guard(session_.model->lock());
    parts = PromptAreaBuilder::build(*session_.block_list, inputs);
  }
  auto shown = std::make_shared<Shown>(
      Shown{std::move(parts), model::grid::TerminalPalette::from_theme(render_.theme, colors), {}});
  shown->renderers.text = PromptTextStyle{render_.font_family, render_.font_size, render_.theme.foreground};
  shown->renderers.grid =
      PromptGridStyle{render_.font_family, render_.font_size, render_.line_height_ratio, render_.minimum_contrast, false};
  // The renderers point at the palette in the same shared object, so the pointer stays good as
  // long as a source lambda keeps that object alive. It is set after make_shared because the Shown
  // built before it is a temporary whose palette would be gone.
  shown->renderers.palette = &shown->palette;
  const std::uint64_t owner = id_.value;
  // Makes the drawing function for one part, chosen by pointer to member. A part the shell did not
  // give yields an empty source. The returned lambda holds its own reference to the shared parts,
  // so it may run long after this method has returned.
  const auto source = [&](const std::optional<PromptPart> PromptAreaParts::*part) -> Input::PromptSource {
    if (!(shown->parts.*part)) return nullptr;
    const bool right = part == &PromptAreaParts::rprompt;
    return [shown, owner, part, right](const kivoui::core::AppContext&) -> kivoui::elements::ElementPtr {
      auto element = PromptAreaBuilder::element(*(shown->parts.*part), right, owner, 0, shown->renderers);
      // A part that produces no element still has to return something drawable, so an empty
      // element stands in for it.
      if (!element) return std::make_unique<kivoui::elements::Empty>();
      return element;
    };
  };
  Input::ShellPrompt prompt;
  prompt.above = source(&PromptAreaParts::upper);
  if (shown->parts.upper) prompt.above_rows = PromptAreaBuilder::rows_of(*shown->parts.upper);
  prompt.beside = source(&PromptAreaParts::command_line);
  prompt.beside_columns = shown->parts.command_line_columns;
  prompt.right = source(&PromptAreaParts::rprompt);
  prompt.right_column = shown->parts.rprompt_column;
  cx.app.update_view(input_, [&](Input& in, ViewContext& icx) { in.set_shell_prompt(std::move(prompt), icx); });
}

input::InputStyle TerminalView::input_style() const {
  const kivoui::Color foreground = render_.theme.foreground;
  input::InputStyle style{render_.font_family, render_.font_size,    render_.line_height_ratio,
                          render_.horizontal_offset, foreground, render_.cursor_color(),
                          foreground.with_alpha(51)};
  style.prompt = render_.palette[normal_cyan];
  std::copy_n(render_.palette.begin(), 8, style.palette.begin());
  return style;
}

void TerminalView::set_font(kivoui::fonts::FamilyId family, float size, float line_height_ratio, ViewContext& cx) {
  // The early return matters beyond saving work: further down the reported size is dropped, which
  // makes the next layout resize the grid and the shell. Setting the same font again must not
  // cause that.
  if (family == render_.font_family && size == render_.font_size && line_height_ratio == render_.line_height_ratio) return;
  render_.font_family = family;
  render_.font_size = size;
  render_.line_height_ratio = line_height_ratio;
  // The pane keeps its pixels but not its cells: the next layout reports its size again, so the
  // grid and the shell get the columns and rows of the new cell.
  frame_->reported_size.reset();
  restyle_children(cx);
  show_shell_prompt(cx);
  cx.notify();
}

// A theme changes colours but not the cell, so unlike set_font this leaves the reported size alone
// and the shell is not resized.
void TerminalView::set_theme(const kivo_core::ui::theme::KivoTheme& theme, const grid_renderer::Palette& palette,
                             ViewContext& cx) {
  render_.theme = theme;
  render_.palette = palette;
  restyle_children(cx);
  // The shell's own prompt is drawn in the palette's colours.
  show_shell_prompt(cx);
  cx.notify();
}

// Works on a copy of render_ with the cell and baseline measured from the current font, so a
// change of font is picked up without storing anything. render calls it for every frame and
// caret_position for every query.
grid_renderer::RenderParams TerminalView::render_params(const kivoui::core::AppContext& app) const {
  grid_renderer::RenderParams params = render_;
  const grid_renderer::CellMetrics cell =
      grid_renderer::cell_metrics(app.font_cache(), params.font_family, params.font_size, params.line_height_ratio);
  params.cell = {cell.width, cell.line_height};
  params.baseline = cell.baseline;
  // Secrets are hidden only while secret redaction (safe mode) is on.
  params.secrets_revealed = safe_mode_settings::SafeModeSettings::is_safe_mode_disabled();
  return params;
}

// Builds the element tree anew for each frame from the view's state. A full-screen program gets
// the whole pane; otherwise the pane is a column of the block list, any banners and the input. The
// overlays are then wrapped around either one.
kivoui::elements::ElementPtr TerminalView::render(const kivoui::core::AppContext& app) const {
  if (!session_.model || !session_.block_list) return std::make_unique<kivoui::elements::Empty>();
  // Until the terminal font is loaded there is nothing to measure or paint with.
  if (!app.font_cache().backend().family_name(render_.font_family)) return std::make_unique<kivoui::elements::Empty>();
  TerminalElementProps props{session_.model, session_.block_list, scroll_position_, render_params(app), frame_, {}};
  props.owner = session_.owner;
  // Everything the callback needs is captured by value, since layout calls it after render has
  // returned.
  props.on_size = [resize = session_.resize, model = session_.model, blocks = session_.block_list,
                   cell = props.params.cell, executor = app.foreground_handle()](kivoui::Vec2 size) {
    // A clear pushes everything shown out of the list's visible height.
    if (model && blocks && cell.line_height > 0) {
      std::lock_guard guard(model->lock());
      blocks->set_pending_gap_height(size.y / cell.line_height);
    }
    // Layout only measures; the grids and the shell follow once the frame is over.
    if (resize) executor->post([resize, cell, size] { resize(size, cell); });
  };
  // A window that focused no view yet gives the keys to whoever takes them; the open find bar's
  // query keeps them while it has the focus.
  // An open menu takes the keys from the list.
  props.focused = (focused_ || !app.focused_view(window_) || holds_focus(app)) && !(find_bar_open_ && find_focused_) &&
                  !open_context_menu_;
  // The element gets the find model only while the bar is open, so after the bar closes it has no
  // matches to paint.
  if (find_bar_open_) props.find = find_model_;
  props.pane_sticky_header = show_snackbar_;
  if (app.has_singleton_model<SemanticSelection>()) props.words = &app.read_model(app.get_singleton_model<SemanticSelection>());
  if (app.has_singleton_model<kivo::settings::scroll::ScrollSettings>()) {
    props.wheel_multiplier = app.read_model(app.get_singleton_model<kivo::settings::scroll::ScrollSettings>())
                                 .get<kivo::settings::scroll::MouseScrollMultiplier>();
  }
  bool alt_screen = false;
  bool running = false;
  BlockListExtent extent;
  {
    // All three values are read under one lock so that they describe the same moment. The lock
    // ends before the elements are built, because the helpers called below take it themselves.
    std::lock_guard guard(session_.model->lock());
    alt_screen = session_.model->is_alt_screen_active();
    running = command_owns_keys(*session_.model, *session_.block_list, std::chrono::steady_clock::now());
    extent = block_list_extent(*session_.model, *session_.block_list, props.params);
  }
  props.selected_blocks = selected_blocks_;
  props.kivoify_banner = render_kivoify_banner(app);
  if (block_headers_) {
    // This must come before the provider is handed over: the headers are laid out with these
    // measures, and a change of font or theme since the last frame is picked up here.
    block_headers_->set_cell(props.params.cell.width, props.params.cell.line_height, props.params.baseline);
    block_headers_->set_tooltip_style(
        kivo_core::ui::builder::tooltip_box_style(kivo_core::ui::builder::UiBuilder{props.params.theme, props.params.font_family}));
    props.header_provider = block_headers_;
  }
  // The find bar lies over the top-right of the list or the full-screen program.
  const auto with_find_bar = [&](kivoui::elements::ElementPtr content) -> kivoui::elements::ElementPtr {
    // When neither the bar nor the filter editor is shown, the content is returned without a stack
    // around it. Otherwise the order of the children is the order of the layers, with the later
    // ones on top.
    const bool find_bar = find_bar_open_ && find_bar_;
    if (!find_bar && !filter_editor_block_) return content;
    kivoui::elements::Stack stack;
    stack.child(std::move(content));
    if (find_bar) stack.child(std::make_unique<kivoui::presenter::ChildView>(find_bar_->id()));
    // The block filter editor lies over the top-right as well.
    if (filter_editor_block_) stack.child(std::make_unique<kivoui::presenter::ChildView>(block_filter_editor_.id()));
    return stack.finish();
  };
  // The sharer's inactivity warning lies over everything of the pane.
  const auto with_inactivity_modal = [&](kivoui::elements::ElementPtr content) -> kivoui::elements::ElementPtr {
    if (!inactivity_modal_) return content;
    kivoui::elements::Stack stack;
    stack.child(std::move(content));
    stack.child(std::make_unique<kivoui::presenter::ChildView>(inactivity_modal_->id()));
    return stack.finish();
  };
  // Files dropped on the content (not on what lies over it) become the view's own drop actions.
  const auto with_file_drops = [](kivoui::elements::ElementPtr content) -> kivoui::elements::ElementPtr {
    return std::make_unique<FileDropTarget>(std::move(content), [](kivoui::elements::EventContext& ctx, FileDropAction drop) {
      std::visit([&](auto& a) { ctx.dispatch_typed_action(TerminalAction(std::move(a))); }, drop);
    });
  };
  // A full-screen program replaces the column, so there are no scrollbars, banners or input in
  // this branch, and no probe reports a pane height.
  if (alt_screen) {
    return with_inactivity_modal(
        with_context_menu(with_find_bar(with_file_drops(std::make_unique<AltScreenElement>(std::move(props)))), app));
  }
  auto column = kivoui::elements::Flex::column();
  auto list = scrollbars_.wrap(std::make_unique<BlockListElement>(std::move(props)), extent, scroll_position_, frame_,
                               render_.theme.foreground);
  // The list is the one flexible child here and takes the height that the banners and the input
  // leave.
  column.child(std::make_unique<kivoui::elements::FlexItem>(
      with_jump_to_bottom_button(with_bookmark_markers(std::move(list), app), app), 1.0f));
  if (shell_terminated_banner_) column.child(std::make_unique<kivoui::presenter::ChildView>(shell_terminated_banner_->id()));
  if (notifications_error_banner_) column.child(render_notifications_error_banner(app));
  if (running) {
    // While a command runs the keys are its own: the input steps aside but keeps its room, so the
    // program's grid does not change size under it.
    const float height = app.read_view(input_).height();
    column.child(std::make_unique<kivoui::elements::ConstrainedBox>(
        std::make_unique<kivoui::elements::Empty>(), kivoui::elements::SizeConstraint::strict({0, height})));
  } else {
    // A right click the input's editor leaves opens the input's menu or the prompt's.
    auto input = std::make_unique<kivoui::elements::EventHandler>(std::make_unique<kivoui::presenter::ChildView>(input_.id()));
    // The view id is part of the name, so several terminal panes in one window do not overwrite
    // each other's saved position.
    const std::string input_position = "input_" + std::to_string(id_.value);
    input->on_right_mouse_down = [frame = frame_, input_position, prompt_bottom = app.read_view(input_).prompt_bottom()](
                                     kivoui::elements::EventContext& ctx, const kivoui::elements::AppContext&, kivoui::Vec2 at) {
      const kivoui::Vec2 view_origin = frame->view_origin.value_or(kivoui::Vec2{});
      // A click on the prompt line above the typed text is about the prompt.
      if (auto bounds = ctx.position_cache().get(input_position); bounds && prompt_bottom && at.y < bounds->min.y + *prompt_bottom) {
        // The prompt's menu position is relative to the input's corner, so that corner is kept
        // relative to the view. The two added together give the click within the view again.
        frame->prompt_origin = bounds->min - view_origin;
        ctx.dispatch_typed_action(TerminalAction(action::PromptContextMenu{at - bounds->min}));
        return true;
      }
      ctx.dispatch_typed_action(TerminalAction(action::OpenInputContextMenu{at - view_origin}));
      return true;
    };
    // Any press on the input, the editor's own too, takes the keys to it and lets go of the
    // view's selections.
    auto pressed = std::make_unique<kivoui::elements::EventHandler>(std::move(input));
    pressed->always_run_handlers = true;
    pressed->on_left_mouse_down = [](kivoui::elements::EventContext& ctx, const kivoui::elements::AppContext&, kivoui::Vec2) {
      ctx.dispatch_typed_action(TerminalAction(action::ClearSelectionsWhenShellMode{}));
      return true;
    };
    column.child(std::make_unique<kivoui::elements::SavePosition>(std::move(pressed), input_position));
  }
  // Layout only measures: the input learns the new height once the frame is over.
  auto on_pane_height = [frame = frame_, weak = app.weak_self(), input = input_.key(),
                         executor = app.foreground_handle()](float height) {
    // Also ends a loop: a new height changes the input, which redraws the view, which lays the
    // pane out again. The height is stored before the update is posted, so that next layout finds
    // it unchanged and stops.
    if (frame->pane_height == height) return;
    frame->pane_height = height;
    executor->post([weak, input, height] {
      auto cell = weak.lock();
      if (!cell) return;
      auto app = cell->borrow_mut();
      auto handle = app->view_handle<input::Input>(input.window, input.view);
      if (!handle) return;
      app->update_view(*handle, [height](input::Input& view, ViewContext& icx) { view.set_pane_height(height, icx); });
      app->update_windows();
    });
  };
  // Read from the inside out, the nesting gives the layers: the pane's content, then the find bar
  // and filter editor, the hover tooltip, the context menu, and the inactivity warning on top.
  return with_inactivity_modal(with_context_menu(
      with_hover_tooltip(with_find_bar(with_file_drops(std::make_unique<PaneHeightProbe>(
                             std::make_unique<kivoui::elements::Flex>(std::move(column)), std::move(on_pane_height)))),
                         app),
      app));
}

void TerminalView::show_incompatible_configuration_banner(ViewContext& cx) {
  show_incompatible_configuration_banner_ = true;
  cx.notify();
}

void TerminalView::show_completions_not_working_banner(ViewContext& cx) {
  show_completions_not_working_banner_ = true;
  cx.notify();
}

// Events other than a close change nothing. A close clears the flag the caller named, and the
// redraw then leaves the banner out.
void TerminalView::on_banner_event(bool TerminalView::*flag, InlineBannerEvent event, ViewContext& cx) {
  if (event != InlineBannerEvent::Close) return;
  this->*flag = false;
  cx.notify();
}

void TerminalView::on_upload_event(const SshFileUploadEvent& event, ViewContext& cx) {
  // Hands the upload's progress on to whoever listens to this view. Whatever is neither a start
  // nor a finish is treated as a failure and must carry a message as well as an id.
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ssh_upload_event::Started>) {
          cx.emit(TerminalViewEvent{terminal_view_event::FileUploadStarted{e.id}});
        } else if constexpr (std::is_same_v<E, ssh_upload_event::Finished>) {
          cx.emit(TerminalViewEvent{terminal_view_event::FileUploadFinished{e.id}});
        } else {
          cx.emit(TerminalViewEvent{terminal_view_event::FileUploadFailed{e.message, e.id}});
        }
      },
      event);
}

// The handle is stored before the subscription, because subscribing needs the child's id. The
// event is only noted through handle, with the handler's name and its kind.
void TerminalView::create_onboarding_block(ViewContext& cx) {
  onboarding_block_ = add_child<OnboardingBlock>(cx, "OnboardingAgenticSuggestionsBlock");
  subscribe_to_child<OnboardingBlockEvent>(
      cx, *onboarding_block_, [](TerminalView& view, const OnboardingBlockEvent& event, ViewContext&) {
        view.handle(HandledEvent::Handler::OnboardingBlock, event.kind);
      });
}

void TerminalView::set_up_shared_session_views(ViewContext& cx) {
  for (int i = 0; i < 2; ++i) {
    auto child = add_child<SharedSessionView>(cx, "SharedSessionView");
    subscribe_to_child<SharedSessionViewEvent>(
        cx, child, [](TerminalView& view, const SharedSessionViewEvent& event, ViewContext&) {
          view.handle(HandledEvent::Handler::SharedSession, event.kind);
        });
    shared_session_views_.push_back(std::move(child));
  }
}

void TerminalView::show_ssh_error(ViewContext& cx) {
  ssh_error_block_ = add_child<SshErrorBlock>(cx, "SshErrorBlock");
  subscribe_to_child<SshErrorBlockEvent>(
      cx, *ssh_error_block_, [](TerminalView& view, const SshErrorBlockEvent& event, ViewContext& vcx) {
        // The flag is updated before the event is noted, and the redraw comes last, so both
        // already see the new state.
        view.ssh_error_flag_ = event.set;
        view.handle(event.set ? HandledEvent::Handler::SshErrorSet : HandledEvent::Handler::SshErrorCleared, 0);
        vcx.notify();
      });
}

void TerminalView::create_block_list_view(BlockListViewKind kind, ViewContext& cx) {
  auto child = add_child<BlockListView>(cx, kind == BlockListViewKind::First ? "FirstBlockListView"
                                                                             : "SecondBlockListView");
  // The kind fixes the child's name and the handler its events are noted under. The lambda
  // captures the handler by value, since the events come long after this call.
  auto handler = kind == BlockListViewKind::First ? HandledEvent::Handler::FirstBlockListView
                                                  : HandledEvent::Handler::SecondBlockListView;
  subscribe_to_child<BlockListViewEvent>(
      cx, child, [handler](TerminalView& view, const BlockListViewEvent& event, ViewContext&) {
        view.handle(handler, event.kind);
      });
  block_list_views_.push_back(std::move(child));
}

// ---- Typing ---------------------------------------------------------------------------------

std::optional<kivoui::platform::CaretPosition> TerminalView::caret_position(ViewContext& cx) {
  // Where the text cursor stands in window coordinates, for the platform. There is no answer until
  // a frame has stored the origins it is measured from, or when the block list is empty.
  if (!session_.model || !session_.block_list) return std::nullopt;
  const auto params = render_params(cx.app);
  const float w = params.cell.width, h = params.cell.line_height;
  // Written as a negated comparison so that a line height that is not a number is refused together
  // with zero and negative ones.
  if (!(h > 0)) return std::nullopt;
  kivoui::Vec2 at;
  {
    std::lock_guard guard(session_.model->lock());
    if (session_.model->is_alt_screen_active()) {
      if (!frame_->view_origin) return std::nullopt;
      const auto point = session_.model->alt_screen().cursor().point;
      at = *frame_->view_origin + kivoui::Vec2{params.horizontal_offset + static_cast<float>(point.col) * w,
                                               static_cast<float>(point.line) * h};
    } else {
      const auto& blocks = session_.block_list->blocks();
      if (blocks.empty() || !frame_->list_origin || !frame_->reported_size) return std::nullopt;
      const auto& block = blocks.back();
      const auto& grid = block.output_grid().grid();
      const ViewportState viewport(*session_.block_list, scroll_position_, *frame_->reported_size, h);
      // Rows add up from the top of the viewport: the top of the last block, then where its output
      // begins, then the cursor's row in that output. With 12, 1.5 and 3 the cursor is at row
      // 16.5, which at 20 px a line lies 330 px below the list's origin.
      const double row = viewport.block_top(blocks.size() - 1) + block.output_grid_top() +
                         static_cast<double>(grid.cursor_absolute_row());
      at = {frame_->list_origin->x + params.horizontal_offset + static_cast<float>(grid.cursor().point.col) * w,
            frame_->list_origin->y + static_cast<float>(row) * h};
    }
  }
  return kivoui::platform::CaretPosition{kivoui::Rect::from_origin_size(at, {w, h}), params.font_size};
}

// Wraps the content with the button when a block reaches far enough past the viewport, and
// otherwise returns the content as it came. Before the first layout there is no size to measure
// against, so there is no button.
kivoui::elements::ElementPtr TerminalView::with_jump_to_bottom_button(kivoui::elements::ElementPtr content,
                                                                      const kivoui::core::AppContext& app) const {
  namespace el = kivoui::elements;
  const auto& size = frame_->reported_size;
  const float h = render_.cell.line_height;
  if (!size || !(h > 0) || !session_.model || !session_.block_list) return content;
  using settings::input_mode::InputMode;
  InputMode mode = InputMode::PinnedToBottom;
  if (app.has_singleton_model<settings::input_mode::InputModeSettings>()) {
    mode = app.read_model(app.get_singleton_model<settings::input_mode::InputModeSettings>())
               .get<settings::input_mode::InputModeState>();
  }
  std::optional<OverhangingBlock> overhang;
  {
    std::lock_guard guard(session_.model->lock());
    const ViewportState viewport(*session_.block_list, scroll_position_, *size, h);
    const float input = app.read_view(input_).height();
    // The overhang is worked out in lines from the scroll position and the sizes of the last
    // layout. Until the pane has reported its own height, the list's height plus the input's
    // stands in for it.
    overhang = overhanging_block(viewport, *session_.block_list,
                                 OverhangLayout{mode, h, size->y, frame_->pane_height.value_or(size->y + input), input});
  }
  if (!overhang || !(overhang->visible_height > kJumpButtonMinVisibleHeight)) return content;
  const kivo_core::ui::builder::UiBuilder ui{render_.theme, render_.font_family};
  auto button = render_jump_to_bottom_button(jump_to_bottom_button_, {&ui, mode, overhang->is_last_block,
                                                                      is_command_long_running()});
  // The block is captured by index when the button is drawn, so the click goes to the block the
  // button was shown for even if the scroll position has moved since.
  button->on_click([block = BlockIndex{overhang->block_index}](el::EventContext& ctx, const el::AppContext&, kivoui::Vec2) {
    ctx.dispatch_typed_action(TerminalAction(action::ScrollToBottomOfOverhangingBlock{block}));
  });
  el::Stack stack;
  stack.child(std::move(content));
  // The button is centred across the content, and its bottom edge is set 8 px above the content's
  // bottom.
  el::OffsetPositioning place;
  place.x.anchor_point = el::AnchorPoint::Center;
  place.x.child_alignment = el::ChildAlignment::Center;
  place.y.anchor_point = el::AnchorPoint::End;
  place.y.child_alignment = el::ChildAlignment::End;
  place.y.offset = -8;
  stack.positioned_child(std::move(button), std::move(place));
  return stack.finish();
}

// Draws one marker per bookmarked block at the right edge, at the block's share of the list's
// height. The lock is taken for the positions and again for each preview, not across the drawing.
kivoui::elements::ElementPtr TerminalView::with_bookmark_markers(kivoui::elements::ElementPtr content,
                                                                 const kivoui::core::AppContext& app) const {
  namespace el = kivoui::elements;
  const auto& size = frame_->reported_size;
  if (block_bookmarks_.empty() || !size || !session_.model || !session_.block_list) return content;
  const bool newest_on_top = newest_first(app);
  // Where each bookmarked block starts in the whole list, as a share of its height.
  std::vector<std::pair<std::size_t, double>> shares;
  {
    std::lock_guard guard(session_.model->lock());
    const auto& list = *session_.block_list;
    const double total = list.heights().block_top(list.blocks().size());
    for (const auto& [index, state] : block_bookmarks_) {
      // A bookmark may point past the end of the list, for example after blocks were removed; it
      // gets no marker.
      if (index >= list.blocks().size()) continue;
      const double top = list.heights().block_top(index);
      shares.emplace_back(index, newest_on_top ? 1.0 - (top + list.blocks()[index].height_in_lines()) / total : top / total);
    }
  }
  // The loop below places markers from the top down, each relative to the one before it. Turning
  // the order round makes the shares grow again when the newest block is on top.
  if (newest_on_top) std::reverse(shares.begin(), shares.end());
  el::Stack stack;
  stack.child(std::move(content));
  // Markers keep 8 px apart and all stay inside the view, the last ones pushed up from its bottom.
  constexpr float gap = 8.0f;
  const float height = size->y;
  float previous = 0.0f;
  std::size_t remaining = shares.size();
  for (const auto& [index, share] : shares) {
    float at = static_cast<float>(share) * height;
    // A list without height makes the share 0 / 0, which is not a number and compares false with
    // everything, so it needs its own test. Such a marker goes right below the one before it.
    if (std::isnan(at) || at < previous + gap) at = previous + gap;
    --remaining;
    const float room = static_cast<float>(remaining) * gap;
    // Leaves room for the markers still to come. At a height of 100 with three markers that all
    // want 90, the first leaves 16 px for the other two and moves up to 84, and the second moves
    // from 90 to 92, 8 px below the first.
    if (height - (at + gap) < room && previous < height - room) at = height - room;
    const auto& state = block_bookmarks_.at(index);
    const auto color = bookmark_marker_color(render_.theme.accent, state.get().is_hovered);
    el::Container box(std::make_unique<el::ConstrainedBox>(std::make_unique<el::Empty>(),
                                                           el::SizeConstraint::strict({kBookmarkMarkerWidth, kBookmarkMarkerHeight})));
    box.with_background(themes::scene_fill(kivo_core::ui::color::Fill::solid(color)));
    auto marker = std::make_unique<el::Hoverable>(box.finish(), state);
    marker->on_click([block = BlockIndex{index}](el::EventContext& ctx, const el::AppContext&, kivoui::Vec2) {
      ctx.dispatch_typed_action(TerminalAction(action::JumpToBookmark{block}));
    });
    el::OffsetPositioning place;
    place.x.anchor_point = el::AnchorPoint::End;
    place.x.child_alignment = el::ChildAlignment::End;
    place.y.offset = at;
    stack.positioned_child(std::move(marker), place);
    previous = at;
    if (!state.get().is_hovered) continue;
    // The hovered marker's card, its bottom 20 px above the marker.
    std::optional<BookmarkPreviewText> preview;
    {
      std::lock_guard guard(session_.model->lock());
      if (const auto* block = session_.block_list->block_at(index)) preview = bookmark_preview_of(*block);
    }
    if (!preview) continue;
    // The marker was already placed with these values, so the same structure is reused for the
    // card: the side stays, and the offset now gives the card's bottom edge instead of its top.
    place.y.offset = at - kBookmarkPreviewGap;
    place.y.child_alignment = el::ChildAlignment::End;
    stack.positioned_child(render_bookmark_preview(*preview, render_.theme, render_.font_family, render_.font_size), place);
  }
  return stack.finish();
}

void register_terminal_view_actions(kivoui::core::AppContext& app) {
  // The input's command editor and the find bar, before the user's keybinding file is applied.
  app.register_view_type<editor::view::EditorView>();
  app.register_view_type<input::Input>();
  app.register_view_type<find::Find>();
  app.register_view_type<BlockFilterEditor>();
  // Every action of the view goes through handle_action first and is announced to screen readers
  // afterwards, so the text is made from the state the action left behind. Actions that yield no
  // text are silent.
  app.add_action<TerminalView, TerminalAction>(
      [](TerminalView& view, const TerminalAction& action, ViewContext& cx) {
        view.handle_action(action, cx);
        if (auto content = view.accessibility_content_for_action(action, cx.app)) {
          kivoui::accessibility::announce(cx.window_id(), std::move(*content));
        }
      });
  ShellTerminatedBanner::register_actions(app);
  context_chips::DisplayChip::register_actions(app);
  shared_session::sharer::SharerInactivityModal::register_actions(app);
}

// ---- Program input ---------------------------------------------------------------------------

bool TerminalView::is_command_long_running() const {
  // The answer depends on the current time as well as on the model, so it can turn true without
  // any output arriving; run_command books a redraw for that moment.
  if (!session_.model || !session_.block_list) return false;
  std::lock_guard guard(session_.model->lock());
  return command_owns_keys(*session_.model, *session_.block_list, std::chrono::steady_clock::now());
}

// For bytes that belong to the running program. The order counts: hold first, then drop the block
// selection, then scroll, and write last. Bytes that were held return early and leave the
// selection and the scroll position as they are.
void TerminalView::write_user_bytes_to_pty(std::string_view bytes, ViewContext& cx) {
  // Behind keys still held for the command they follow, never ahead of them.
  if (hold_typed(bytes, cx)) return;
  // What the user sends the program ends picking blocks.
  if (!selected_blocks_.empty()) set_selected_blocks({}, cx);
  cx.notify();
  update_scroll_position(scroll_update::AfterWriteUserBytesToPty{}, cx);
  write_typed_bytes(bytes);
}

// Ctrl-C has four meanings, tried in order: copy selected text, join the keys held behind an
// Enter, interrupt the running program, or clear the input. A copy also removes the selection, so
// pressing it again moves on to the next meaning.
void TerminalView::handle_ctrl_c(ViewContext& cx) {
  // With text selected, Ctrl-C copies it and nothing reaches the program.
  if (copy_selection(cx)) return;
  last_input_was_ctrl_c_ = true;
  // Typed after an Enter, it is meant for that command, even before it runs long.
  if (hold_typed("\x03", cx)) return;
  if (is_command_long_running()) {
    write_user_bytes_to_pty("\x03", cx);
  } else {
    // At the prompt Ctrl-C throws the typed command away, as a shell's line editor does.
    cx.app.update_view(input_, [](Input& in, ViewContext& icx) { in.set_buffer_text({}, icx); });
  }
  cx.notify();
}

// Reads the selection of whichever screen is showing. It returns nothing when no selection exists,
// but a selection can also yield empty text, so callers test for both.
std::optional<std::string> TerminalView::selected_text(const kivoui::core::AppContext& app) const {
  if (!session_.model || !session_.block_list || !app.has_singleton_model<SemanticSelection>()) return std::nullopt;
  const SemanticSelection& words = app.read_model(app.get_singleton_model<SemanticSelection>());
  std::lock_guard guard(session_.model->lock());
  if (session_.model->is_alt_screen_active()) return session_.model->alt_screen_selected_text(words);
  if (!session_.block_list->selection()) return std::nullopt;
  return model::blocks::selection::selected_text(*session_.block_list, false, words, {});
}

// The text of the session as shown. For a full-screen program that is its screen alone; otherwise
// it is the visible blocks, one after another on new lines, followed by a space and whatever is
// typed in the input.
std::string TerminalView::session_text(const kivoui::core::AppContext& app) const {
  if (!session_.model || !session_.block_list) return {};
  std::string text;
  {
    std::lock_guard guard(session_.model->lock());
    if (session_.model->is_alt_screen_active()) {
      const model::grid::GridHandler& screen = session_.model->alt_screen();
      const std::uint64_t first = screen.history_size();
      // Both tests guard the subtractions below, which would wrap round on unsigned zeros. With
      // 100 rows of history out of 124 in all, the rows read are 100 to 123, from the first column
      // to the last.
      if (screen.total_rows() <= first || screen.columns() == 0) return {};
      return screen.text_in_rows({first, 0}, {screen.total_rows() - 1, screen.columns() - 1}, {});
    }
    for (const auto& block : session_.block_list->blocks()) {
      if (block.is_hidden()) continue;
      if (!text.empty()) text += '\n';
      text += block.full_text(std::numeric_limits<std::uint64_t>::max());
    }
  }
  const std::string& typed = app.read_view(input_).buffer_text();
  if (!typed.empty()) {
    if (!text.empty()) text += ' ';
    text += typed;
  }
  return text;
}

// Takes one step of a mouse drag. Begin starts a new selection, while Update and End move its end;
// if the selection was dropped in the middle of the drag, those two leave the list alone.
void TerminalView::select_text(const SelectText& step, ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  {
    std::lock_guard guard(session_.model->lock());
    auto& list = *session_.block_list;
    switch (step.phase) {
      case SelectText::Phase::Begin:
        model::blocks::selection::start_selection(list, step.row, step.column, step.type, step.side);
        break;
      case SelectText::Phase::Update:
      case SelectText::Phase::End:
        if (list.selection()) list.selection()->end = {{step.row, step.column}, step.side};
        break;
    }
  }
  // Dragging text and selecting blocks exclude each other.
  if (step.phase == SelectText::Phase::Update && !selected_blocks_.empty()) set_selected_blocks({}, cx);
  if (step.phase == SelectText::Phase::End) copy_on_select(cx);
  cx.notify();
}

// Moves the end of an existing text selection by one step. Without a selection there is nothing to
// extend, and the key does nothing.
void TerminalView::keyboard_select_text(action::TextSelectDirection direction, ViewContext& cx) {
  if (!session_.model || !session_.block_list || !cx.app.has_singleton_model<SemanticSelection>()) return;
  namespace sel = model::blocks::selection;
  const SemanticSelection& words = cx.app.read_model(cx.app.get_singleton_model<SemanticSelection>());
  std::optional<sel::BlockListPoint> head;
  {
    std::lock_guard guard(session_.model->lock());
    auto& list = *session_.block_list;
    if (!list.selection()) return;
    sel::snap_selection(list, false, words);
    switch (direction) {
      case action::TextSelectDirection::Left: head = sel::extend_selection_left(list, false, words); break;
      case action::TextSelectDirection::Right: head = sel::extend_selection_right(list, false, words); break;
      case action::TextSelectDirection::Up: head = sel::extend_selection_up(list, false, words); break;
      case action::TextSelectDirection::Down: head = sel::extend_selection_down(list, false, words); break;
    }
  }
  if (head) scroll_to_line_if_not_visible(head->row - 0.5, cx);
  copy_on_select(cx);
  cx.notify();
}

void TerminalView::select_alt_text(const action::AltSelect& step, ViewContext& cx) {
  if (!session_.model) return;
  {
    std::lock_guard guard(session_.model->lock());
    // The program may have left the screen since the element looked.
    if (!session_.model->is_alt_screen_active()) return;
    const model::AltScreenSelection::End at{step.line, step.column, step.side};
    // Begin puts both ends on the same cell and replaces any older selection. The other phases
    // change the end on a local value and store it back, and they do nothing when no selection
    // exists.
    if (step.phase == SelectText::Phase::Begin) {
      session_.model->set_alt_screen_selection(model::AltScreenSelection{at, at, step.type});
    } else if (auto selection = session_.model->alt_screen_selection()) {
      selection->end = at;
      session_.model->set_alt_screen_selection(selection);
    }
  }
  if (step.phase == SelectText::Phase::End) copy_on_select(cx);
  cx.notify();
}

// Writes to the platform's selection clipboard, not to the one an explicit copy uses, and keeps
// the selection. An empty selection writes nothing, so a plain click does not wipe what was there.
void TerminalView::copy_on_select(ViewContext& cx) {
  auto text = selected_text(cx.app);
  if (text && !text->empty()) cx.app.platform().clipboard().write_to_selection({*text, std::nullopt, std::nullopt});
}

// Text comes before blocks: the selected blocks are copied only when no text was.
void TerminalView::copy_selection_or_blocks(ViewContext& cx) {
  if (copy_selection(cx)) return;
  if (!selected_blocks_.empty()) copy_selected_blocks(BlockCopyKind::Both, cx);
}

// Returns whether anything was copied, so callers can give the key another meaning when nothing
// was. The selection is removed after the copy. selected_text yields a value only with a model and
// a list, which is why both are used below without a check.
bool TerminalView::copy_selection(ViewContext& cx) {
  auto text = selected_text(cx.app);
  if (!text || text->empty()) return false;
  cx.app.platform().clipboard().write({*text, std::nullopt, std::nullopt});
  {
    std::lock_guard guard(session_.model->lock());
    if (session_.model->is_alt_screen_active()) {
      session_.model->set_alt_screen_selection(std::nullopt);
    } else {
      session_.block_list->selection().reset();
    }
  }
  cx.notify();
  return true;
}

// Goes to the program when one takes keys, also during startup, and into the input as editable
// text otherwise. An empty clipboard does nothing.
void TerminalView::paste(bool from_selection, ViewContext& cx) {
  auto& board = cx.app.platform().clipboard();
  const std::string text = (from_selection ? board.read_from_selection() : board.read()).plain_text;
  if (text.empty()) return;
  if (takes_typed_bytes() || startup_program_takes_keys()) {
    bool bracketed = false;
    {
      std::lock_guard guard(session_.model->lock());
      // The mode is read from the grid that will receive the paste, since the full-screen program
      // and the block list each keep their own. The lock ends before the write, which takes it
      // again.
      const auto& grid =
          session_.model->is_alt_screen_active() ? session_.model->alt_screen() : session_.block_list->receiving_grid();
      bracketed = (grid.mode() & model::grid::term_mode::BRACKETED_PASTE) != 0;
    }
    write_user_bytes_to_pty(bytes_to_paste(text, bracketed), cx);
    return;
  }
  cx.app.update_view(input_, [&](Input& in, ViewContext& icx) { in.insert(text, icx); });
  cx.notify();
}

void TerminalView::handle_ctrl_d(ViewContext& cx) {
  // At a bootstrapped prompt Ctrl-D is the input box's: only from there does it end the shell.
  if (takes_command()) return;
  write_user_bytes_to_pty("\x04", cx);
}

// Control sequences make sense only to a running program. With neither a full-screen program nor a
// long-running command they are dropped with a warning.
void TerminalView::handle_control_sequence(std::string_view bytes, ViewContext& cx) {
  bool alt_screen = false;
  if (session_.model) {
    std::lock_guard guard(session_.model->lock());
    alt_screen = session_.model->is_alt_screen_active();
  }
  if (!alt_screen && !is_command_long_running()) {
    logger()->warn("command not long-running. ignoring control seq on terminal.");
    return;
  }
  write_user_bytes_to_pty(bytes, cx);
}

// Turns wheel steps into arrow keys for a full-screen program. A delta of 3 sends ESC [ A three
// times; a delta of -2 with application cursor keys sends ESC O B twice. All of them go out in a
// single write, and a delta of 0 adds no key.
void TerminalView::handle_alt_scroll(std::int32_t delta, ViewContext& cx) {
  alt_scrolled_ = true;
  bool cursor_keys_mode = false;
  if (session_.model) {
    std::lock_guard guard(session_.model->lock());
    cursor_keys_mode = (session_.model->alt_screen().mode() & model::grid::term_mode::APP_CURSOR) != 0;
  }
  // Application cursor keys only when the program asked for them.
  const std::string key = std::string(cursor_keys_mode ? "\x1bO" : "\x1b[") + (delta > 0 ? 'A' : 'B');
  std::string bytes;
  for (std::int32_t i = 0; i < std::abs(delta); ++i) bytes += key;
  write_user_bytes_to_pty(bytes, cx);
  cx.notify();
}

// ---- Scrolling -------------------------------------------------------------------------------

void TerminalView::update_scroll_position(const ScrollPositionUpdate& update, ViewContext& cx) {
  // The next position is worked out from the geometry the last frame left behind. An update that
  // changes nothing, such as a page up at the top, asks for no redraw.
  const ScrollPosition next = apply_update(scroll_position_, update, frame_->geometry);
  if (next == scroll_position_) return;
  scroll_position_ = next;
  cx.notify();
}

// True for a full-screen program started before the shell was bootstrapped, such as one run from
// its startup files. takes_typed_bytes may say no at that stage, so paste and on_typed_characters
// ask this as well. An active viewer of a shared session is left out.
bool TerminalView::startup_program_takes_keys() const {
  if (!session_.model || !session_.block_list) return false;
  std::lock_guard guard(session_.model->lock());
  if (model::is_bootstrapped(session_.block_list->bootstrap_stage())) return false;
  return session_.model->is_alt_screen_active() && !model::is_active_viewer(session_.model->shared_session_status());
}

// Whether keys typed now go to the shell or program instead of the input. All three must hold: the
// model does not withhold typed input, the shell is not starting, and the active block takes
// bytes.
bool TerminalView::takes_typed_bytes() const {
  if (!session_.model || !session_.block_list) return false;
  std::lock_guard guard(session_.model->lock());
  return !session_.model->withholds_typed_input() && !shell_starting(*session_.model, *session_.block_list) &&
         session_.block_list->active_block().takes_typed_bytes();
}

// The last step for typed bytes, which chooses between the own shell and the sharer's. The choice
// is made under the lock and the own shell is written to after it. Without a pty and outside the
// executor role the bytes go nowhere.
void TerminalView::write_typed_bytes(std::string_view bytes) {
  if (!session_.model || !session_.block_list) return;
  bool to_sharer = false;
  {
    std::lock_guard guard(session_.model->lock());
    if (session_.block_list->active_block().takes_typed_bytes()) {
      session_.block_list->mark_active_block_received_input();
    }
    to_sharer = session_.model->shared_session_status() == model::SharedSessionStatus::ActiveExecutor;
    // The sharer's shell is not ours: the bytes go to it as a shared-session event.
    if (to_sharer) session_.model->send_write_to_pty_event(bytes);
  }
  if (!to_sharer && session_.pty) session_.pty->write_to_pty(writeable_pty::pty_write::Bytes{std::string(bytes)});
}

// Callers check takes_typed_bytes first, which also proves that the model and the list exist. The
// bookkeeping for typeahead comes before the write, so a report that comes back right away is
// already counted as new.
void TerminalView::send_to_shell(std::string_view bytes) {
  {
    std::lock_guard guard(session_.model->lock());
    model::blocks::EarlyOutput& typeahead = session_.block_list->early_output();
    if (!session_.model->is_alt_screen_active() && typeahead.typeahead_matching()) {
      typeahead.push_typed(decode_typed(bytes));
    }
    // The shell holds these keys until it reports them at its next prompt.
    if (!keys_to_shell_) reports_before_keys_ = typeahead.reports();
    keys_to_shell_ = true;
  }
  write_typed_bytes(bytes);
  input_updates_.push_back(InputUpdate::AfterWriteUserBytesToPty);
  scroll_position_ = scroll_position::FollowsBottomOfMostRecentBlock{};
}

void TerminalView::editor_key_steps() {
  if (session_.rerun_find) session_.rerun_find();
  input_updates_.push_back(InputUpdate::AfterKeydownOnTerminal);
}

// For keys that come as raw bytes. If neither the hold nor the shell takes them, they are not put
// into the input; only the steps every key causes are run.
void TerminalView::on_key_down(std::string_view bytes, ViewContext& cx) {
  if (hold_typed(bytes, cx)) return;
  if (takes_typed_bytes()) {
    last_input_was_ctrl_c_ = bytes == "\x03";
    send_to_shell(bytes);
  } else {
    editor_key_steps();
  }
  cx.notify();
}

void TerminalView::on_typed_characters(std::string_view text, ViewContext& cx) {
  // Noted before the bytes may be held, so a Ctrl-C that waits in the queue still counts as the
  // last input.
  last_input_was_ctrl_c_ = text == "\x03";
  if (hold_typed(text, cx)) return;
  if (startup_program_takes_keys()) {
    write_user_bytes_to_pty(text, cx);
    return;
  }
  const bool has_session = session_.has_session && session_.has_session();
  bool executor = false;
  if (session_.model) {
    std::lock_guard guard(session_.model->lock());
    executor = session_.model->shared_session_status() == model::SharedSessionStatus::ActiveExecutor;
  }
  // An executor in a shared session has no shell of its own, so either a session or that role is
  // enough. Beyond that the active block must be taking keys, or the text goes to the input below.
  if ((has_session || executor) && takes_typed_bytes()) {
    send_to_shell(text);
    cx.notify();
    return;
  }
  // Text typed while the block list has the keys goes to the input, and so does the focus: the
  // keys that follow (arrows, Home, Backspace) edit at the input's caret, not the list.
  const auto focused = cx.app.focused_view(window_);
  if (!focused || *focused != cx.app.read_view(input_).editor().id()) clear_selections_and_focus_input(cx);
  if (!editor_steps_suppressed_) editor_key_steps();
  input_updates_.push_back(InputUpdate::AfterTypedCharacters);
  cx.app.update_view(input_, [&](Input& in, ViewContext& icx) { in.insert(text, icx); });
  cx.notify();
}

void TerminalView::on_input_key(InputKeyKind key, ViewContext& cx) {
  // The two keys are held as the same bytes replay_held_keys looks for, so they come back through
  // this method. Held keys return before the editor steps, which then run at the replay.
  if (hold_typed(key == InputKeyKind::Enter ? "\r" : "\x7f", cx)) return;
  // Even on an empty input: the shell may be about to hand back the text typed ahead.
  if (key == InputKeyKind::Enter && awaits_typeahead()) {
    wait_for_typeahead(cx);
    return;
  }
  if (!editor_steps_suppressed_) editor_key_steps();
  cx.app.update_view(input_, [&](Input& in, ViewContext& icx) {
    if (key == InputKeyKind::Enter) {
      // The input answers Enter with an ExecuteCommand event, and the command is run from there,
      // not from this method.
      in.enter(icx);
    } else {
      in.backspace(icx);
    }
  });
  cx.notify();
}

// ---- Find ------------------------------------------------------------------------------------

void TerminalView::show_find_bar(ViewContext& cx) {
  if (!find_bar_ || !find_model_) return;
  bool alt_screen = false;
  {
    std::lock_guard guard(session_.model->lock());
    alt_screen = session_.model->is_alt_screen_active();
  }
  const std::optional<std::string> selection = selected_text(cx.app);
  cx.app.update_model(*find_model_, [](find::TerminalFindModel& m, auto&) { m.set_active(true); });
  find_bar_open_ = true;
  cx.app.update_view(*find_bar_, [&](find::Find& bar, ViewContext& fcx) {
    // A full-screen program has no blocks to narrow the search to, so the choice is unavailable
    // there. Elsewhere it starts switched on exactly when blocks are selected.
    bar.set_find_in_block(alt_screen                 ? find::FindInBlockState::Unavailable
                          : selected_blocks_.empty() ? find::FindInBlockState::Off
                                                     : find::FindInBlockState::On);
    if (selection && !selection->empty()) bar.set_query(*selection, fcx);
  });
  // The query as it stands is searched at once; a replaced one also arrives as an edit.
  find::FindOptions options = cx.app.read_model(*find_model_).current_options();
  const find::Find& bar = cx.app.read_view(*find_bar_);
  const std::string query = bar.query(cx.app);
  // An empty query is passed as a null pointer rather than an empty string, the same form
  // on_find_event uses when an edit carries no query.
  options.query = query.empty() ? nullptr : std::make_shared<const std::string>(query);
  options.case_sensitive = bar.case_sensitive();
  options.regex = bar.regex();
  options.blocks = find_block_scope(selected_blocks_, bar.find_in_block());
  run_find(options, cx);
  cx.focus(find_bar_->id());
  cx.notify();
}

void TerminalView::close_find_bar(ViewContext& cx) {
  if (!find_model_) return;
  cx.app.update_model(*find_model_, [](find::TerminalFindModel& m, auto&) { m.set_active(false); });
  find_bar_open_ = false;
  cx.focus_self();
  cx.notify();
}

// Every full search goes through here. It remembers which screen was searched, which lets
// refresh_find notice a switch, and asks for one scroll to the match once results are in.
void TerminalView::run_find(const find::FindOptions& options, ViewContext& cx) {
  {
    std::lock_guard guard(session_.model->lock());
    find_on_alt_screen_ = session_.model->is_alt_screen_active();
  }
  const auto mode = input_mode(cx.app);
  cx.app.update_model(*find_model_, [&](find::TerminalFindModel& m, kivoui::core::ModelContext<find::TerminalFindModel>& mcx) {
    m.run(options, mode, mcx);
  });
  scroll_to_found_match_ = true;
}

void TerminalView::on_find_model_event(find::FindModelEvent event, ViewContext& cx) {
  if (event != find::FindModelEvent::MatchesUpdated) return;
  // The flag is used up by the first update that arrives with the search finished, so each search
  // scrolls once. Later updates, as when new output adds matches, leave the user's scroll position
  // alone.
  if (scroll_to_found_match_ && !cx.app.read_model(*find_model_).searching()) {
    scroll_to_found_match_ = false;
    scroll_to_focused_match(cx);
  }
  if (find_bar_) cx.app.notify_view(window_, find_bar_->id());
  cx.notify();
}

void TerminalView::on_find_event(const find::FindEvent& event, ViewContext& cx) {
  if (!find_model_) return;
  if (std::holds_alternative<find::find_event::Close>(event)) return close_find_bar(cx);
  if (const auto* focus = std::get_if<find::find_event::FocusMatch>(&event)) {
    const auto mode = input_mode(cx.app);
    // Moving to the next match does not start a new search, so the scroll flag is not raised and
    // the scroll is done directly below. The direction depends on the input mode as well as on the
    // key.
    cx.app.update_model(*find_model_, [&](find::TerminalFindModel& m, kivoui::core::ModelContext<find::TerminalFindModel>& mcx) {
      mcx.emit(m.focus_adjacent_match(focus->down, mode));
    });
    scroll_to_focused_match(cx);
    cx.app.notify_view(window_, find_bar_->id());
    cx.notify();
    return;
  }
  // Starts from the options in force and changes just the one the event names, so a new query
  // keeps the flags and a toggled flag keeps the query. The block scope is taken afresh, as the
  // selected blocks may have changed.
  find::FindOptions options = cx.app.read_model(*find_model_).current_options();
  options.blocks = find_block_scope(selected_blocks_, cx.app.read_view(*find_bar_).find_in_block());
  if (const auto* update = std::get_if<find::find_event::Update>(&event)) {
    options.query = update->query ? std::make_shared<const std::string>(*update->query) : nullptr;
  } else if (const auto* cased = std::get_if<find::find_event::CaseSensitivityToggled>(&event)) {
    options.case_sensitive = cased->on;
  } else if (const auto* regex = std::get_if<find::find_event::RegexToggled>(&event)) {
    options.regex = regex->on;
  }
  run_find(options, cx);
}

// Keeps the results up to date while the bar is active. A switch of screens calls for a full
// search; otherwise only the latest block is looked at again, which is where new output arrives.
void TerminalView::refresh_find(ViewContext& cx) {
  if (!find_model_ || !cx.app.read_model(*find_model_).is_active()) return;
  bool alt_screen = false;
  {
    std::lock_guard guard(session_.model->lock());
    alt_screen = session_.model->is_alt_screen_active();
  }
  if (find_on_alt_screen_ && *find_on_alt_screen_ != alt_screen) {
    // The screen switched under the open bar: the same query and flags, over the whole screen.
    const find::TerminalFindModel& model = cx.app.read_model(*find_model_);
    find::FindOptions options;
    // The options come from the last run on the screen that was just left. If that screen had no
    // run, the defaults are used. The block scope is dropped, since blocks mean nothing on the
    // other screen.
    if (*find_on_alt_screen_ && model.alt_screen_run()) options = model.alt_screen_run()->options;
    if (!*find_on_alt_screen_ && model.block_list_run()) options = model.block_list_run()->options;
    options.blocks.reset();
    if (find_bar_) {
      cx.app.update_view(*find_bar_, [&](find::Find& bar, ViewContext&) {
        bar.set_find_in_block(alt_screen ? find::FindInBlockState::Unavailable : find::FindInBlockState::Off);
      });
    }
    run_find(options, cx);
    return;
  }
  const auto mode = input_mode(cx.app);
  cx.app.update_model(*find_model_, [&](find::TerminalFindModel& m, kivoui::core::ModelContext<find::TerminalFindModel>& mcx) {
    if (const auto event = m.refresh_latest_block(mode)) mcx.emit(*event);
  });
  if (find_bar_) cx.app.notify_view(window_, find_bar_->id());
}

void TerminalView::scroll_to_focused_match(ViewContext& cx) {
  const auto line = focused_match_line(cx.app.read_model(*find_model_), *session_.model, *session_.block_list);
  if (line) scroll_to_line_if_not_visible(*line, cx);
}

void TerminalView::scroll_to_line_if_not_visible(double line, ViewContext& cx) {
  const ScrollGeometry& geometry = frame_->geometry;
  const double top = scroll_top(scroll_position_, geometry);
  if (line >= top && line + 1 <= top + geometry.viewport_lines) return;
  // Brought to the middle of the viewport, as far as the list allows.
  const double wanted = std::clamp(line - geometry.viewport_lines / 2, 0.0, geometry.max_scroll_top());
  // The fixed position also stops the view from following the newest block, so new output does not
  // carry the line away.
  scroll_position_ = scroll_position::FixedAtPosition{ScrollTop{wanted}};
  cx.notify();
}

// ---- Secrets ---------------------------------------------------------------------------------

const model::grid::GridHandler* TerminalView::grid_of(const SecretInGrid& secret) const {
  if (!secret.block) return &session_.model->alt_screen();
  const auto& blocks = session_.block_list->blocks();
  if (*secret.block >= blocks.size()) return nullptr;
  const model::block::Block& block = blocks[*secret.block];
  switch (secret.grid) {
    case model::block::BlockGridKind::Prompt: return &block.prompt_grid().grid();
    case model::block::BlockGridKind::Rprompt: return &block.rprompt_grid().grid();
    case model::block::BlockGridKind::PromptAndCommand: return &block.command_grid().grid();
    case model::block::BlockGridKind::Output: return &block.output_grid().grid();
  }
  return nullptr;
}

model::grid::GridHandler* TerminalView::grid_of(const SecretInGrid& secret) {
  // The cast only takes off the const that as_const added for sharing the lookup; this overload is
  // called on a view that is not const.
  return const_cast<model::grid::GridHandler*>(std::as_const(*this).grid_of(secret));
}

void TerminalView::reveal_secret(const SecretInGrid& secret, ViewContext& cx) { change_secret(secret, true, cx); }

void TerminalView::obfuscate_secret(const SecretInGrid& secret, ViewContext& cx) { change_secret(secret, false, cx); }

void TerminalView::copy_grid_secret(const SecretInGrid& secret, ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  {
    std::lock_guard guard(session_.model->lock());
    // The text is taken from the grid's index of secrets, so it is copied in full whether or not
    // the secret is hidden on screen. A grid or handle that no longer exists leaves the clipboard
    // as it was.
    if (model::grid::GridHandler* grid = grid_of(secret)) {
      const auto& all = grid->secret_index().all();
      if (const auto found = all.find(secret.handle); found != all.end()) {
        cx.app.platform().clipboard().write({found->second.text, std::nullopt, std::nullopt});
      }
    }
  }
  cx.notify();
}

void TerminalView::change_secret(const SecretInGrid& secret, bool reveal, ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  bool done = false;
  {
    std::lock_guard guard(session_.model->lock());
    if (model::grid::GridHandler* grid = grid_of(secret)) {
      // The two directions differ in reach: revealing acts on the one secret, hiding also on its
      // copies in the same grid. Either yields an empty result when it failed, and so does a
      // missing grid, because done then keeps its false.
      done = (reveal ? grid->reveal_secret(secret.handle) : hide_secret_and_its_copies(*grid, secret.handle)).has_value();
    }
  }
  if (!done && reveal) logger()->warn("Failed to reveal secret with id {}", secret.handle);
  if (!done && !reveal) logger()->warn("Failed to obfuscate secret with id {}", secret.handle);
  cx.notify();
}

std::shared_ptr<const model::session::Session> TerminalView::active_session(const kivoui::core::AppContext& app) const {
  // The events model knows which session is active and the registry holds the records. The result
  // can be null, so callers have to check it.
  return app.read_model(*model_events_).active_session_record(app.read_model(sessions_));
}

bool TerminalView::uses_windows_paths(const kivoui::core::AppContext& app) const {
  const auto record = active_session(app);
  // With no active session this answers true as well, so the record is read only when there is
  // one.
  return !record || record->info().shell.shell_type == ShellType::PowerShell;
}

}  // namespace kivo::terminal::view
