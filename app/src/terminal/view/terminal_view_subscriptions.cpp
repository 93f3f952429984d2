// The terminal view's reactions to the app-wide settings groups that change how its blocks and
// grids are shown. Each runs on the UI thread, inside an update of the view; the model lock is
// taken only for the block-list writes and released before anything else.
#include <mutex>

#include "settings/alt_screen_reporting.h"
#include "settings/block_list.h"
#include "settings/block_visibility.h"
#include "settings/general_settings.h"
#include "settings/input_mode.h"
#include "settings/ligature_settings.h"
#include "settings/pane.h"
#include "settings/session_settings.h"
#include "settings/theme.h"
#include "terminal/raw_asset_evictions.h"
#include "themes/built_in_themes.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::view {

using kivoui::core::ViewContext;

namespace {

// Subscribes the view to a settings group, when the application has registered it.
template <class Group, class F>
void follow_group(ViewContext& cx, F&& reaction) {
  if (!cx.app.has_singleton_model<Group>()) return;
  cx.subscribe<TerminalView, typename Group::Event>(cx.app.get_singleton_model<Group>(), std::forward<F>(reaction));
}

template <class Group>
const Group& group_of(const kivoui::core::AppContext& app) {
  return app.read_model(app.get_singleton_model<Group>());
}

// Groups whose every change only needs a new frame.
template <class Group>
void redraw_on_change(ViewContext& cx) {
  follow_group<Group>(cx, [](TerminalView&, const typename Group::Event&, ViewContext& vcx) { vcx.notify(); });
}

}  // namespace

void TerminalView::recompute_size(ViewContext& cx) {
  // The next layout hands its size over again; the grids and the shell change only when the
  // rows or columns did.
  frame_->reported_size.reset();
  cx.notify();
}

void TerminalView::subscribe_to_settings_groups(ViewContext& cx) {
  namespace pane = settings::pane;
  namespace input_mode = settings::input_mode;
  namespace visibility = settings::block_visibility;

  follow_group<pane::PaneSettings>(cx, [](TerminalView&, const pane::PaneSettings::Event& event, ViewContext& vcx) {
    if (event.is<pane::ShouldDimInactivePanes>()) vcx.notify();
  });
  redraw_on_change<general_settings::GeneralSettings>(cx);
  // Every theme setting may change the theme in use: the theme, following the system's mode, and
  // the pair of themes for the two modes.
  follow_group<kivo::settings::theme::ThemeSettings>(
      cx, [](TerminalView& view, const kivo::settings::theme::ThemeSettings::Event&, ViewContext& vcx) {
        const themes::ThemeRecord& record = themes::current_theme(group_of<kivo::settings::theme::ThemeSettings>(vcx.app));
        view.set_theme(record.theme,
                       model::grid::TerminalPalette::from_theme(record.theme, record.terminal_colors).entries(), vcx);
      });
  // A session that started with the shell's own prompt gets the chips when the user chooses them.
  follow_group<kivo::settings::SessionSettings>(
      cx, [](TerminalView& view, const kivo::settings::SessionSettings::Event& event, ViewContext& vcx) {
        if (!event.is<kivo::settings::HonorPS1>()) return;
        view.show_shell_prompt(vcx);
        if (kivo::settings::chosen_honor_ps1(vcx.app)) return;
        view.attach_chip_prompt(vcx);
        vcx.notify();
      });
  follow_group<input_mode::InputModeSettings>(
      cx, [](TerminalView& view, const input_mode::InputModeSettings::Event&, ViewContext& vcx) {
        // The view reads the mode as it lays out; a waterfall input changes the grid's height.
        const auto mode = group_of<input_mode::InputModeSettings>(vcx.app).get<input_mode::InputModeState>();
        if (mode == input_mode::InputMode::Waterfall) view.recompute_size(vcx);
        vcx.notify();
      });
  redraw_on_change<ligature_settings::LigatureSettings>(cx);
  follow_group<visibility::BlockVisibilitySettings>(
      cx, [](TerminalView& view, const visibility::BlockVisibilitySettings::Event& event, ViewContext& vcx) {
        const bool bootstrap = event.is<visibility::ShouldShowBootstrapBlock>();
        if (!bootstrap && !event.is<visibility::ShouldShowInBandCommandBlocks>()) return;
        if (!view.session_.model || !view.session_.block_list) return;
        const auto& group = group_of<visibility::BlockVisibilitySettings>(vcx.app);
        {
          std::lock_guard guard(view.session_.model->lock());
          if (bootstrap) {
            view.session_.block_list->set_show_bootstrap_blocks(group.get<visibility::ShouldShowBootstrapBlock>());
          } else {
            view.session_.block_list->set_show_in_band_command_blocks(
                group.get<visibility::ShouldShowInBandCommandBlocks>());
          }
        }
        vcx.notify();
      });
  redraw_on_change<block_list_settings::BlockListSettings>(cx);
  redraw_on_change<alt_screen_reporting::AltScreenReporting>(cx);
  // Images the asset cache let go are let go by the session's model as well; nothing to redraw.
  cx.subscribe<TerminalView, kivoui::assets::RawAssetsEvicted>(
      raw_asset_evictions(cx.app), [](TerminalView& view, const kivoui::assets::RawAssetsEvicted& evicted, ViewContext&) {
        if (!view.session_.model || evicted.ids.empty()) return;
        std::lock_guard guard(view.session_.model->lock());
        view.session_.model->forget_inline_images(evicted.ids);
      });
}

}  // namespace kivo::terminal::view
