// The terminal view's reactions to its session: terminal-model events, throttled wake-ups, the
// agent's command requests, and the AI blocks a restored session brings back.
// GCC 12 wrongly takes the other alternatives of the view's event for uninitialized where the
// event is moved into its effect.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <cstdlib>
#include <mutex>

#include "appearance/terminal_font.h"
#include "log.h"
#include "platform/window_manager.h"
#include "features/feature_flag.h"
#include "settings/alt_screen_reporting.h"
#include "settings/font.h"
#include "settings/session_settings.h"
#include "system/info/system_info.h"
#include "ui/appearance/appearance.h"
#include "ui/theme/theme_colors.h"
#include "terminal/history.h"
#include "terminal/model/blocks/completion_summary.h"
#include "terminal/shell/quote.h"
#include "terminal/input/chip_prompt.h"
#include "terminal/view/block_notification.h"
#include "terminal/view/inline_banner.h"
#include "terminal/view/open_in_kivo.h"
#include "terminal/view/terminal_view.h"
// After the view: its headers name the settings namespace that this one would hide.
#include "settings/terminal_settings.h"
#include "terminal/audible_bell.h"

namespace kivo::terminal::view {

using kivoui::core::ViewContext;
using kivoui::core::ViewHandle;
namespace te = model::terminal_event;

namespace {

auto logger() { return log::get("kivo::terminal::view"); }

// What ProgramClipboard lets programs do with the clipboard through OSC 52.
terminal::settings::ProgramClipboardAccess program_clipboard_access(const kivoui::core::AppContext& app) {
  using terminal::settings::TerminalSettings;
  if (!app.has_singleton_model<TerminalSettings>()) return terminal::settings::ProgramClipboard::default_value();
  return app.read_model(app.get_singleton_model<TerminalSettings>()).get<terminal::settings::ProgramClipboard>();
}

// How long after a finished command a waiting command is looked at again.
constexpr auto run_when_ready_delay = std::chrono::milliseconds(100);

// The space left after the last block of a session whose shell ended.
constexpr double shell_ended_marker_lines = 2.5;
constexpr std::uint64_t shell_ended_marker_ids = std::uint64_t{1} << 62;

// A restored AI block's height before it lays itself out.
constexpr float restored_ai_block_pixels = 96.0f;

// Exit codes of commands the user stopped (SIGINT, SIGPIPE, and Windows' Ctrl+C status) count as
// success.
bool failed_exit_code(std::int32_t code) { return code != 0 && code != 130 && code != 141 && code != -1073741510; }

// The notification a block that just finished raises, if any; the caller holds the model's lock.
std::optional<NotificationText> finished_block_notification(const model::block::Block& block,
                                                            const kivoui::core::AppContext& app,
                                                            kivoui::WindowId window) {
  if (!app.has_singleton_model<kivo::settings::SessionSettings>() || block.is_hidden() || !block.start_ts() ||
      !block.completed_ts() || block.state() != model::block::BlockState::DoneWithExecution) {
    return std::nullopt;
  }
  const auto ran = block.completed_ts()->utc - block.start_ts()->utc;
  bool window_active = false;
  if (app.has_singleton_model<kivoui::platform::WindowManager>()) {
    window_active = app.read_model(app.get_singleton_model<kivoui::platform::WindowManager>()).state().active_window ==
                    window;
  }
  const auto& group = app.read_model(app.get_singleton_model<kivo::settings::SessionSettings>());
  if (!should_notify_finished_block(group.get<kivo::settings::Notifications>(), ran, window_active)) {
    return std::nullopt;
  }
  // The last line of the output as the block list shows it: secrets redacted.
  const model::grid::GridHandler& grid = block.output_grid().grid();
  const std::uint64_t rows = block.output_grid().content_lines();
  const std::string last_line = rows == 0 || grid.columns() == 0
                                    ? std::string()
                                    : grid.text_in_rows({rows - 1, 0}, {rows - 1, grid.columns() - 1}, {});
  return block_notification_text(BlockEnding{ran, !failed_exit_code(block.exit_code())}, block.command_text(),
                                 last_line);
}

}  // namespace

std::string_view shell_kind_name(ShellType shell) {
  switch (shell) {
    case ShellType::Zsh: return "zsh";
    case ShellType::Bash: return "bash";
    case ShellType::Fish: return "fish";
    case ShellType::PowerShell: return "pwsh";
  }
  return "bash";
}

bool debug_hooks_enabled() {
  static const bool enabled = std::getenv("KIVO_DEBUG_TERMINAL_VIEW") != nullptr;
  return enabled;
}

void TerminalView::record_child(std::string_view name) { children_.emplace_back(name); }

void TerminalView::restore_ai_blocks(ai::RestoredAIExchanges exchanges, std::set<ai::ConversationId>& conversations,
                                     ViewContext& cx) {
  if (exchanges.empty() || !session_.model || !session_.block_list) return;
  // The font's line height (the cell metrics need the font loaded, which a view built before
  // its first frame cannot count on).
  const float line_height = render_.cell.line_height > 0 ? render_.cell.line_height
                                                          : render_.font_size * render_.line_height_ratio;
  const double lines = restored_ai_block_pixels / (line_height > 0 ? line_height : 16.0f);
  // From the highest position down, so that every position still names the block it was saved
  // before.
  for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it) {
    const std::size_t position = it->first;
    for (const ai::SavedAIExchange& exchange : it->second) {
      conversations.insert(exchange.conversation);
      auto block = cx.app.add_view<AIBlock>(cx.window_id(), [](ViewContext&) { return AIBlock("AIBlock"); });
      {
        std::lock_guard guard(session_.model->lock());
        const std::size_t at = std::min(position, session_.block_list->blocks().size());
        session_.block_list->insert_rich_content_at(
            at, model::blocks::BlockHeightItem{model::blocks::height_item::RichContent{block.id().value, lines, false}});
      }
      rich_items_.push_back({block.id(), RichItemEntry::Kind::AIBlock});
      restored_ai_blocks_.push_back(std::move(block));
    }
  }
}

void TerminalView::handle_model_event(const model::TerminalEvent& event, ViewContext& cx) {
  // A viewed session's output is the sharer's: its programs neither write nor read this user's
  // clipboard, and the commands it runs report to nothing here.
  if (std::holds_alternative<te::ClipboardStore>(event) || std::holds_alternative<te::ClipboardLoad>(event) ||
      std::holds_alternative<te::ExecutedInBandCommand>(event)) {
    if (session_.model) {
      std::lock_guard guard(session_.model->lock());
      if (model::is_viewer(session_.model->shared_session_status())) {
        logger()->info("Ignored the shared session's {}", model::display_text(event));
        return;
      }
    }
  }
  if (const auto* title = std::get_if<te::Title>(&event)) {
    cx.app.update_model(pane_configuration_,
                        [&](PaneConfiguration& pane, PaneConfiguration::Context& pcx) { pane.set_title(title->title, pcx); });
    cx.notify();
  } else if (const auto* finished = std::get_if<te::AfterBlockCompleted>(&event)) {
    on_block_finished(*finished, cx);
  } else if (std::holds_alternative<te::Bell>(event)) {
    ring_bell(cx);
  } else if (const auto* store = std::get_if<te::ClipboardStore>(&event)) {
    if (program_clipboard_access(cx.app) == terminal::settings::ProgramClipboardAccess::Disabled) {
      logger()->info("Ignored a program's clipboard write: programs may not use the clipboard (ProgramClipboard)");
      return;
    }
    cx.app.platform().clipboard().write({store->text, std::nullopt, std::nullopt});
  } else if (const auto* load = std::get_if<te::ClipboardLoad>(&event)) {
    answer_clipboard_read(*load, cx);
  } else if (std::holds_alternative<te::TerminalClear>(event)) {
    // The clear left a gap of the view's height below the active block: follow it to the bottom.
    scroll_position_ = scroll_position::FollowsBottomOfMostRecentBlock{};
    update_scroll_position(scroll_update::AfterClear{}, cx);
    cx.notify();
  } else if (const auto* started = std::get_if<te::BlockExecutionStarted>(&event)) {
    on_block_execution_started(*started, cx);
  } else if (const auto* block = std::get_if<te::BlockStarted>(&event)) {
    on_block_started(*block, cx);
  } else if (std::holds_alternative<te::TerminalModeSwapped>(event)) {
    // The bar's matches were of the screen just left: it closes with that screen.
    if (find_bar_open_) close_find_bar(cx);
  } else if (std::holds_alternative<te::ImageReceived>(event)) {
    // Its bytes are in the asset cache by now, where the painter finds them.
    cx.notify();
  } else if (std::holds_alternative<te::Typeahead>(event)) {
    on_typeahead(cx);
  } else if (const auto* executed = std::get_if<te::ExecutedInBandCommand>(&event)) {
    // The output of a command the session's executor wrote goes back to that executor.
    const auto session = cx.app.read_model(*model_events_).active_session();
    if (!session) return;
    cx.app.update_model(sessions_, [&](model::session::Sessions& sessions, auto&) {
      sessions.send_executor_event(model::session::SessionId{*session},
                                   {executed->command_id, executed->output, executed->exit_code});
      sessions.pump();
    });
  } else if (std::holds_alternative<te::PromptUpdated>(event)) {
    show_shell_prompt(cx);
    cx.app.notify_view(window_, input_.id());
    cx.app.notify_view(window_, cx.app.read_view(input_).editor().id());
  } else if (const auto* subshell = std::get_if<te::InitSubshell>(&event)) {
    // The shell answered the detection line the view typed: integrate it. Any program can print
    // the same report, so one nobody asked for types nothing.
    if (!awaiting_subshell_name_) {
      logger()->warn("Ignored a subshell report that no detection line asked for");
      return;
    }
    trigger_subshell_bootstrap(shell_type_from_program_name(subshell->value.shell), cx);
  } else if (const auto* sourced = std::get_if<te::SourcedRcFileInSubshell>(&event)) {
    // A subshell whose startup file carries the auto-kivoify line.
    trigger_subshell_bootstrap(shell_type_from_program_name(sourced->value.shell), cx);
  } else if (std::holds_alternative<te::Exit>(event)) {
    // Nothing more runs in this session; programmatic text changes still work.
    cx.app.update_view(input_, [](Input& in, ViewContext& icx) { in.set_editable(false, icx); });
    on_shell_exit(cx);
  }
}

void TerminalView::handle_sessions_event(model::session::SessionsEvent event, ViewContext& cx) {
  namespace se = model::session::sessions_event;
  if (const auto* bootstrapped = std::get_if<se::SessionBootstrapped>(&event)) {
    if (!cx.app.read_model(sessions_).get(bootstrapped->session_id)) {
      logger()->error(
          "Could not find session {} in sessions model after being notified that the session had bootstrapped!",
          bootstrapped->session_id.value);
      return;
    }
    // The input's completions, decorations and prompt now know the session.
    cx.app.notify_view(window_, input_.id());
  } else if (std::holds_alternative<se::ActivityRecorded>(event)) {
    cx.app.notify_view(window_, input_.id());
  }
}

void TerminalView::on_shell_exit(ViewContext& cx) {
  if (session_ended_) return;
  session_ended_ = true;
  if (!bootstrapped()) {
    std::string shell = "shell";
    if (session_.model) {
      std::lock_guard guard(session_.model->lock());
      if (session_.model->spawned_shell()) shell = std::string(shell_kind_name(*session_.model->spawned_shell()));
    }
    show_shell_terminated_banner(shell_termination::ExitedPrematurely{shell}, cx);
    return;
  }
  if (!session_.model || !session_.block_list) return;
  // The marker is no view: its id comes from a range no view id reaches.
  shell_ended_marker_ = shell_ended_marker_ids + ++shell_ended_markers_;
  {
    std::lock_guard guard(session_.model->lock());
    session_.block_list->insert_rich_content_at(
        session_.block_list->blocks().size(),
        model::blocks::BlockHeightItem{model::blocks::height_item::RichContent{*shell_ended_marker_, shell_ended_marker_lines, true}});
  }
  cx.notify();
}

void TerminalView::on_block_started(const te::BlockStarted& event, ViewContext& cx) {
  // The first prompt has nothing to compare with; before the bootstrap the shell's own start-up
  // moves about, which is no change the user made.
  const auto previous = std::exchange(block_metadata_, BlockMetadata{event.working_directory});
  if (previous && event.done_bootstrapping && previous->working_directory != event.working_directory) {
    cx.emit(TerminalViewEvent{terminal_view_event::WorkingDirectoryChanged{}});
  }
}

void TerminalView::on_block_execution_started(const te::BlockExecutionStarted& event, ViewContext& cx) {
  if (event.in_band) return;
  // The sharer runs the command a viewer handed over: it no longer comes back.
  cx.app.update_view(input_, [](Input& in, ViewContext&) { in.drop_pending_command(); });
  if (chip_prompt_ && session_.model && session_.block_list) {
    const auto snapshot = input::chip_prompt_snapshot(cx.app, *chip_prompt_);
    std::lock_guard guard(session_.model->lock());
    // By its id: the event may be read after a newer block has begun.
    if (!session_.block_list->set_prompt_snapshot(event.block_id, snapshot)) {
      logger()->debug("No block {} to keep its prompt", event.block_id);
    }
  }
  set_command_status(terminal_view_event::CommandStatus::Executing, cx);
  cx.emit(TerminalViewEvent{terminal_view_event::CommandStarted{}});
}

void TerminalView::set_command_status(terminal_view_event::CommandStatus status, ViewContext& cx) {
  last_command_status_ = status;
  last_command_status_at_ = std::chrono::steady_clock::now();
  cx.emit(TerminalViewEvent{terminal_view_event::LastCommandStatus{status}});
}

void TerminalView::on_block_finished(const te::AfterBlockCompleted& event, ViewContext& cx) {
  // One update per finished block, however often its report arrives.
  if (!event.block_id.empty() && event.block_id == last_finished_block_id_) return;
  last_finished_block_id_ = event.block_id;
  // The subshell ended (or the command was none): its offer, and any detection line's pending
  // answer, go with it.
  subshell_watch_.cancel();
  awaiting_subshell_name_ = false;
  if (kivoify_banner_) {
    dismiss_kivoify_banner({action::KivoifyBannerDismissal::Kind::DoNotRememberSubshellCommand, {}}, cx);
  }
  using model::blocks::CompletionKind;
  const CompletionKind kind = event.summary ? event.summary->kind : CompletionKind::Nothing;
  auto finished = std::make_shared<terminal_view_event::FinishedCommand>();
  finished->session_id = model_events_ ? cx.app.read_model(*model_events_).active_session() : std::nullopt;
  finished->exit_code = event.exit_code;
  terminal_view_event::CommandStatus status = terminal_view_event::CommandStatus::Success;
  std::optional<NotificationText> notification;
  if (session_.model && session_.block_list) {
    std::lock_guard guard(session_.model->lock());
    // The newest block that shows anything; blocks of no height (bootstrap, in-band) are not
    // what the user saw finish.
    const auto& blocks = session_.block_list->blocks();
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      if (it->height_in_lines() < 0x1p-52) continue;
      // The prompt's block waiting for the next command has not finished.
      if (it->state() == model::block::BlockState::BeforeExecution || it->state() == model::block::BlockState::Executing) {
        continue;
      }
      if (it->state() == model::block::BlockState::DoneWithExecution && failed_exit_code(it->exit_code())) {
        status = terminal_view_event::CommandStatus::Failed;
      }
      break;
    }
    if (const model::block::Block* block = session_.block_list->block_by_id(event.block_id)) {
      finished->started_at = block->start_ts();
      finished->completed_at = block->completed_ts();
      finished->exit_code = block->exit_code();
      notification = finished_block_notification(*block, cx.app, window_);
    }
  }
  // Sent once the model is let go: the desktop's service runs on a thread of its own.
  if (notification) {
    kivoui::platform::NotificationInfo info;
    info.notification_content = {std::move(notification->title), std::move(notification->body), std::nullopt};
    info.on_error = notification_error_handler(window_, id_);
    info.on_click = notification_click_handler(window_, id_);
    cx.app.platform().send_notification(window_, std::move(info));
  }
  set_command_status(status, cx);

  const auto session = finished->session_id;
  if (session && finished->started_at && finished->completed_at && cx.app.has_singleton_model<history::History>()) {
    cx.app.update_model(cx.app.get_singleton_model<history::History>(), [&](history::History& history, auto&) {
      // The start-up script's block ends before its session is registered: nothing to update.
      if (!history.knows_session(history::SessionId{*session})) return;
      history.set_command_finished(history::SessionId{*session}, history::timestamp_of(*finished->started_at),
                                   history::timestamp_of(*finished->completed_at), finished->exit_code);
    });
  }
  start_markdown_file_detection(event.command, cx);
  // A command waiting for the session runs once the shell has settled at its prompt.
  if (bootstrapped()) {
    run_when_ready_check_ = update_at(cx, kivoui::monotonic_now() + run_when_ready_delay,
                                      [](TerminalView& v, ViewContext& vcx) { v.apply_run_when_ready(vcx); });
  }
  if (cx.app.has_singleton_model<system::info::SystemInfo>()) {
    cx.app.update_model(cx.app.get_singleton_model<system::info::SystemInfo>(),
                        [](system::info::SystemInfo& info, auto&) { ++info.report_counter; });
  }
  if (kind == CompletionKind::UserCommand || kind == CompletionKind::Background) {
    cx.emit(TerminalViewEvent{terminal_view_event::BlockFinished{std::move(finished)}});
  }
  cx.notify();
}

void TerminalView::start_markdown_file_detection(const std::string& command, ViewContext& cx) {
  const std::uint64_t detection = ++markdown_detections_;
  markdown_detection_.abort();
  open_in_kivo_file_.reset();
  const auto record = active_session(cx.app);
  // The file is looked for on this machine, so only a local session's command is looked at: a
  // remote shell's files are not here, and a local file of the same name is not what it showed.
  if (!record || record->is_remote() || command.empty()) return;
  const bool powershell = record->info().shell.shell_type == ShellType::PowerShell;
  std::optional<std::string> directory = cx.app.read_model(working_directory_).directory();
  markdown_detection_ = cx.spawn<TerminalView>(
      [command, directory = std::move(directory), powershell] {
        return markdown_file_in_command(command, directory, powershell);
      },
      [detection](TerminalView& view, std::optional<std::string> file, ViewContext& vcx) {
        if (detection != view.markdown_detections_) return;
        if (file) logger()->debug("The command showed the Markdown file {}", *file);
        view.open_in_kivo_file_ = std::move(file);
        vcx.notify();
      });
}

void TerminalView::subscribe_to_window_activation(ViewContext& cx) {
  using kivoui::platform::WindowManager;
  if (!cx.app.has_singleton_model<WindowManager>()) return;
  cx.subscribe<TerminalView, WindowManager::Event>(
      cx.app.get_singleton_model<WindowManager>(), [](TerminalView& view, const WindowManager::Event& event, ViewContext& vcx) {
        view.on_window_activation(event.old_state.active_window, event.new_state.active_window, vcx);
      });
}

void TerminalView::subscribe_to_terminal_settings(ViewContext& cx) {
  using terminal::settings::MaximumGridSize;
  using terminal::settings::TerminalSettings;
  if (!cx.app.has_singleton_model<TerminalSettings>()) return;
  cx.subscribe<TerminalView, TerminalSettings::Event>(
      cx.app.get_singleton_model<TerminalSettings>(),
      [](TerminalView& view, const TerminalSettings::Event& event, ViewContext& vcx) {
        if (!view.session_.model || !view.session_.block_list) return;
        if (event.is<terminal::settings::AltScreenPadding>()) {
          bool alt_screen = false;
          {
            std::lock_guard guard(view.session_.model->lock());
            alt_screen = view.session_.model->is_alt_screen_active();
          }
          if (alt_screen) view.recompute_size(vcx);
          return;
        }
        if (!event.is<MaximumGridSize>()) return;
        if (!kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ConfigurableBlockLimits)) return;
        const std::uint64_t rows =
            vcx.app.read_model(vcx.app.get_singleton_model<TerminalSettings>()).get<MaximumGridSize>();
        std::lock_guard guard(view.session_.model->lock());
        view.session_.block_list->set_max_grid_rows(rows);
      });
}

void TerminalView::subscribe_to_font_settings(ViewContext& cx) {
  using kivo::settings::font::FontSettings;
  if (!cx.app.has_singleton_model<FontSettings>()) return;
  cx.subscribe<TerminalView, FontSettings::Event>(
      cx.app.get_singleton_model<FontSettings>(), [](TerminalView& view, const FontSettings::Event& event, ViewContext& vcx) {
        namespace font = kivo::settings::font;
        if (event.is<font::EnforceMinimumContrast>()) return vcx.notify();
        if (!event.is<font::MonospaceFontSize>() && !event.is<font::LineHeightRatio>() &&
            !event.is<font::MonospaceFontName>())
          return;
        const auto& fonts = vcx.app.read_model(vcx.app.get_singleton_model<FontSettings>());
        view.set_font(appearance::terminal_font_family(vcx.app), fonts.get<font::MonospaceFontSize>(),
                      fonts.get<font::LineHeightRatio>(), vcx);
      });
}

void TerminalView::on_notification_failure(NotificationFailure failure, ViewContext& cx) {
  if (const auto* other = std::get_if<notification_failure::Other>(&failure)) {
    logger()->warn("Could not show a desktop notification: {}", other->error_message);
  }
  notifications_error_banner_ = NotificationsErrorBannerState{std::move(failure)};
  cx.notify();
}

std::function<void(std::string, kivoui::core::AppContext&)> TerminalView::notification_error_handler(
    kivoui::WindowId window, kivoui::EntityId view) {
  return [window, view](std::string error, kivoui::core::AppContext& app) {
    // The desktop's service may answer after the pane or its window was closed.
    auto handle = app.view_handle<TerminalView>(window, view);
    if (!handle) {
      logger()->info("A desktop notification of a closed terminal view failed: {}", error);
      return;
    }
    app.update_view(*handle, [&](TerminalView& terminal, ViewContext& vcx) {
      terminal.on_notification_failure(notification_failure::Other{std::move(error)}, vcx);
    });
  };
}

std::function<void(kivoui::core::AppContext&)> TerminalView::notification_click_handler(kivoui::WindowId window,
                                                                                      kivoui::EntityId view) {
  return [window, view](kivoui::core::AppContext& app) {
    auto handle = app.view_handle<TerminalView>(window, view);
    if (!handle) return;
    app.update_view(*handle, [](TerminalView& terminal, ViewContext& vcx) {
      terminal.request_pane_action(terminal_view_event::PaneActionKind::Reveal, vcx);
    });
  };
}

void TerminalView::on_notifications_error_banner(action::NotificationsErrorBanner::Kind kind, ViewContext& cx) {
  using Kind = action::NotificationsErrorBanner::Kind;
  switch (kind) {
    case Kind::Close:
      notifications_error_banner_.reset();
      cx.notify();
      return;
    case Kind::Troubleshoot:
      cx.app.platform().open_url(notifications_troubleshooting_url);
      return;
    case Kind::SetPermissions:
      // The desktop's notification service grants every sender; there is nothing to ask for.
      logger()->info("Desktop notifications need no permission on this system");
      return;
  }
}

kivoui::elements::ElementPtr TerminalView::render_notifications_error_banner(const kivoui::core::AppContext& app) const {
  using kivo_core::ui::appearance::Appearance;
  namespace builder = kivo_core::ui::builder;
  const builder::UiBuilder fallback{render_.theme, render_.font_family};
  const builder::UiBuilder& ui =
      app.has_singleton_model<Appearance>() ? app.read_model(app.get_singleton_model<Appearance>()).ui_builder() : fallback;
  const kivoui::Color label = builder::text_color(
      ui, kivo_core::ui::color::Fill::solid(kivo_core::ui::theme::foreground_overlay_10(ui.theme)), 0.9f);
  return inline_banner::render_inline_banner(
      inline_banner::InlineBannerStyle::Muted, ui,
      notifications_error_banner_content(notifications_error_banner_->failure, notifications_error_banner_mouse_, label));
}

void TerminalView::ring_bell(ViewContext& cx) {
  using terminal::settings::TerminalSettings;
  using terminal::settings::UseAudibleBell;
  // A silent bell still marks a window the user is not looking at.
  cx.app.platform().request_user_attention(window_);
  if (!cx.app.has_singleton_model<TerminalSettings>() ||
      !cx.app.read_model(cx.app.get_singleton_model<TerminalSettings>()).get<UseAudibleBell>()) {
    return;
  }
  if (!cx.app.has_singleton_model<AudibleBell>()) {
    cx.app.add_singleton_model<AudibleBell>([](auto&) {
      return AudibleBell(sound_bell, [](const BellResult& rung) {
        if (rung.outcome == BellOutcome::Silent) logger()->warn("Unable to play bell: {}", rung.error);
      });
    });
  }
  cx.app.update_model(cx.app.get_singleton_model<AudibleBell>(), [](AudibleBell& bell, auto&) { bell.ring(); });
}

void TerminalView::answer_clipboard_read(const te::ClipboardLoad& load, ViewContext& cx) {
  if (program_clipboard_access(cx.app) != terminal::settings::ProgramClipboardAccess::CopyAndPaste) {
    logger()->info("Refused a program's request to read the clipboard: ProgramClipboard does not allow it");
    return;
  }
  const kivoui::platform::ClipboardContent content = cx.app.platform().clipboard().read();
  std::string text;
  if (content.paths && !content.paths->empty()) {
    // Copied files come back as their paths, each quoted for the session's shell.
    const ShellType shell = quoting_shell(cx.app);
    for (const std::string& path : *content.paths) {
      if (!text.empty()) text += ' ';
      text += quote_for_shell(shell, path);
    }
  } else {
    text = content.plain_text;
  }
  if (session_.pty) session_.pty->write_to_pty(writeable_pty::pty_write::Bytes{load.format_reply(text)});
}

ShellType TerminalView::quoting_shell(const kivoui::core::AppContext& app) const {
  // Until a session reports its shell, POSIX quoting is the one most shells read.
  const auto record = active_session(app);
  return record ? record->info().shell.shell_type : ShellType::Bash;
}

void TerminalView::insert_paths(const std::vector<std::string>& paths, ViewContext& cx) {
  file_drop_target_ = false;
  if (paths.empty() || !active_session(cx.app)) return;
  // A line break would run what came before it; a NUL cuts the path short.
  for (const std::string& path : paths) {
    if (path.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos) {
      logger()->warn("Refused to type a dropped path holding a NUL or a line break");
      return;
    }
  }
  const ShellType shell = quoting_shell(cx.app);
  std::string text;
  for (const std::string& path : paths) {
    if (!text.empty()) text += ' ';
    text += quote_for_shell(shell, path);
  }
  on_typed_characters(text, cx);
}

bool TerminalView::focus_reports_apply(const kivoui::core::AppContext& app) const {
  using alt_screen_reporting::AltScreenReporting;
  using alt_screen_reporting::FocusReportingEnabled;
  if (app.has_singleton_model<AltScreenReporting>() &&
      !app.read_model(app.get_singleton_model<AltScreenReporting>()).get<FocusReportingEnabled>()) {
    return false;
  }
  if (!session_.model) return false;
  std::lock_guard guard(session_.model->lock());
  return session_.model->is_alt_screen_active() &&
         (session_.model->alt_screen().mode() & model::grid::term_mode::FOCUS_IN_OUT) != 0;
}

void TerminalView::on_window_activation(std::optional<kivoui::WindowId> previous, std::optional<kivoui::WindowId> now,
                                        ViewContext& cx) {
  if (previous == now || !holds_focus(cx.app)) return;
  const auto report = [&](std::string_view bytes) {
    if (session_.pty) session_.pty->write_to_pty(writeable_pty::pty_write::Bytes{std::string(bytes)});
  };
  if (previous == window_) {
    if (focus_mark_ && focus_reports_apply(cx.app)) report("\x1b[O");
    focus_mark_ = false;
  } else if (now == window_) {
    if (!focus_mark_ && focus_reports_apply(cx.app)) report("\x1b[I");
    focus_mark_ = true;
  }
}

void TerminalView::show_shell_terminated_banner(ShellTerminationReason reason, ViewContext& cx) {
  // A shell that could not start has ended; its exit report that follows adds nothing.
  session_ended_ = true;
  if (shell_terminated_banner_) return;
  logger()->warn("{} {}", shell_terminated_title(reason), shell_terminated_description(reason));
  const kivoui::Color red = render_.palette[1];
  // Without an appearance model the banner takes the view's own theme and font.
  kivo_core::ui::builder::UiBuilder fallback;
  fallback.theme = render_.theme;
  fallback.ui_font_family = render_.font_family;
  shell_terminated_banner_ = cx.app.add_view<ShellTerminatedBanner>(
      cx.window_id(), [&](ViewContext&) { return ShellTerminatedBanner(std::move(reason), red, std::move(fallback)); });
  cx.notify();
}

void TerminalView::run_when_ready(std::string command, ViewContext& cx) {
  cx.app.update_view(input_, [&](Input& in, ViewContext& icx) { in.set_run_when_ready(std::move(command), icx); });
  apply_run_when_ready(cx);
}

void TerminalView::apply_run_when_ready(ViewContext& cx) {
  if (!cx.app.read_view(input_).run_when_ready() || !takes_command()) return;
  cx.app.update_view(input_, [](Input& in, ViewContext& icx) { in.apply_run_when_ready(icx); });
}

void TerminalView::on_wakeup(ViewContext& cx) {
  const auto now = std::chrono::steady_clock::now();
  if (wakeup_throttle_.offer(now)) return refresh_after_wakeup(cx);
  if (wakeup_timer_armed_) return;
  const auto deadline = wakeup_throttle_.deadline();
  if (!deadline) return;
  wakeup_timer_armed_ = true;
  wakeup_timer_ = update_at(cx, *deadline, [](TerminalView& v, ViewContext& vcx) {
    v.wakeup_timer_armed_ = false;
    if (v.wakeup_throttle_.fire(std::chrono::steady_clock::now())) v.refresh_after_wakeup(vcx);
  });
}

void TerminalView::refresh_after_wakeup(ViewContext& cx) {
  ++wakeup_refreshes_;
  if (session_.model && session_.block_list) {
    std::lock_guard guard(session_.model->lock());
    session_.block_list->refresh_active_block_height();
  }
  // New output: an open find bar searches the newest block again.
  if (find_bar_open_) refresh_find(cx);
  cx.notify();
  if (!debug_hooks_enabled()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - refresh_second_start_ >= std::chrono::seconds(1)) {
    if (refreshes_this_second_ > 0) logger()->info("Terminal view refreshes in one second: {}", refreshes_this_second_);
    refresh_second_start_ = now;
    refreshes_this_second_ = 0;
  }
  ++refreshes_this_second_;
}

void TerminalView::on_agent_command(const ai::AgentCommandRequest& request, ViewContext& cx) {
  const auto session = cx.app.read_model(*model_events_).active_session();
  const auto powershell =
      session ? model::session::runs_powershell(cx.app.read_model(sessions_), model::session::SessionId{*session})
              : std::nullopt;
  if (!session_.execute_command || !powershell) {
    logger()->warn("An agent command arrived without a session; it is not run");
    return;
  }
  if (!request.permitted) {
    logger()->warn("The agent asked to run a command the user did not allow; it is not run");
    return;
  }
  if (!takes_command()) {
    logger()->warn("The session does not take a command now; the agent's command is not run");
    return;
  }
  run_command(ai::agent_command_text(request.command, *powershell), cx);
}

}  // namespace kivo::terminal::view
