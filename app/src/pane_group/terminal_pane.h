// The terminal kind of pane: a local session's terminal manager and its terminal view.
//
// `install_terminal_pane_factory` makes every new terminal pane of the application one of these,
// painted with the theme and terminal font the settings name when the pane opens. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "core/app_context.h"
#include "pane_group/pane.h"
#include "terminal/local_tty/terminal_manager.h"

namespace kivo::pane_group {

class TerminalPane final : public PaneContent {
 public:
  TerminalPane(kivoui::core::ModelHandle<terminal::local_tty::TerminalManager> manager,
               kivoui::core::ViewHandle<terminal::view::TerminalView> view, TerminalPaneSnapshot saved)
      : manager_(std::move(manager)), view_(std::move(view)), saved_(std::move(saved)) {}

  PaneType type() const override { return PaneType::Terminal; }
  kivoui::EntityId content_view() const override { return view_.id(); }
  std::string title(const kivoui::core::AppContext& app) const override;
  LeafContents snapshot(const kivoui::core::AppContext& app) const override;
  TitleSource title_source() const override;
  // The group hears of the session's end as `SessionEnded`.
  void attach(const PaneId& id, kivoui::core::ViewContext& group_cx) override;
  void watch_state(const kivoui::core::ModelHandle<PaneState>& state, kivoui::core::ViewContext& group_cx) override;
  void on_removed(kivoui::core::ViewContext& group_cx) override;
  // A command the user started that still runs; a session viewed in someone else's share counts nothing.
  std::uint32_t running_processes(const kivoui::core::AppContext& app) const override;
  bool shares_session(const kivoui::core::AppContext& app) const override;
  std::optional<std::string> current_directory(const kivoui::core::AppContext& app) const override;
  void apply_prompt_mode(bool honor_ps1, kivoui::core::AppContext& app) override;

  const kivoui::core::ModelHandle<terminal::local_tty::TerminalManager>& manager() const { return manager_; }
  const kivoui::core::ViewHandle<terminal::view::TerminalView>& view() const { return view_; }
  // What else the session needs kept alive as long as the pane (a joined session's viewer).
  void keep_alive(std::shared_ptr<void> companion) { companion_ = std::move(companion); }

 private:
  kivoui::core::ModelHandle<terminal::local_tty::TerminalManager> manager_;
  kivoui::core::ViewHandle<terminal::view::TerminalView> view_;
  TerminalPaneSnapshot saved_;
  std::shared_ptr<void> companion_;
};

void install_terminal_pane_factory(kivoui::core::AppContext& app);

// A pane that joins someone else's shared session `session_id`: no shell runs in it; the
// sharer's events rebuild its blocks.
std::unique_ptr<PaneContent> make_joined_terminal_pane(const std::string& session_id, kivoui::Vec2 size,
                                                       kivoui::core::ViewContext& group_cx);

}  // namespace kivo::pane_group
