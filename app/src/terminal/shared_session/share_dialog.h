// The share dialog's body: where the shared history starts. The offered start points are worked
// out from the session's blocks each time the dialog opens for a pane; those whose history would
// be over the sharing size limit are offered disabled. "Start sharing" emits the chosen start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/action.h"
#include "core/view.h"
#include "elements/hoverable.h"
#include "terminal/shared_session/sharer/network.h"
#include "ui/builder/ui_builder.h"
#include "ui_components/radio_buttons.h"

namespace kivoui::core {
class AppContext;
class ViewContext;
}  // namespace kivoui::core

namespace kivo::terminal::shared_session {

namespace share_scope {
// The last block only.
struct ActiveBlock {
  bool operator==(const ActiveBlock&) const = default;
};
// From the first shareable block at or after `block_index` to the end.
struct FromBlock {
  std::size_t block_index = 0;
  bool operator==(const FromBlock&) const = default;
};
// From the first shareable block of the session to the end.
struct StartOfSession {
  bool operator==(const StartOfSession&) const = default;
};
}  // namespace share_scope
using ShareScope = std::variant<share_scope::ActiveBlock, share_scope::FromBlock, share_scope::StartOfSession>;

// The scrollback the sharer sends for a scope.
sharer::ScrollbackStart scrollback_start_of(const ShareScope& scope);

struct ShareScopeOption {
  ShareScope scope = share_scope::ActiveBlock{};
  std::string label = {};
  kivoui::elements::MouseStateHandle mouse_state = {};
  bool disabled = false;
};

inline constexpr std::string_view kShareWithoutScrollback = "Share without scrollback";
inline constexpr std::string_view kShareFromCurrentBlock = "Share from current block";
inline constexpr std::string_view kShareFromCurrentScreen = "Share from current screen";
inline constexpr std::string_view kShareFromStartOfSession = "Share from start of session";
inline constexpr std::string_view kShareFromSelectedBlock = "Share from selected block and onwards";
inline constexpr std::string_view kSizeLimitNotice = "Some options are disabled due to sharing size limits";

namespace share_dialog_action {
struct Start : kivoui::ActionBase<Start> {};
struct Cancel : kivoui::ActionBase<Cancel> {};
}  // namespace share_dialog_action

namespace share_dialog_event {
struct Share {
  ShareScope scope = share_scope::ActiveBlock{};
};
struct Cancel {};
}  // namespace share_dialog_event
using ShareSessionModalBodyEvent = std::variant<share_dialog_event::Share, share_dialog_event::Cancel>;

// The scrollback size a scope would send: the sum of the serialised blocks' lengths, saturating.
// Called with the terminal's lock held.
std::uint64_t scope_size(const sharer::SharedTerminal& terminal, const ShareScope& scope);

// What measuring the offered start points needs of a session, copied under its lock: the
// options' scopes and labels, and copies of the blocks the widest of them sends.
struct ScopeCopy {
  std::vector<ShareScope> scopes = {};
  std::vector<std::string> labels = {};
  // Per option: the first block it sends, as an index into `blocks`; none for an empty session.
  std::vector<std::optional<std::size_t>> starts = {};
  std::vector<std::function<std::string()>> blocks = {};
};
// Takes the terminal's lock for the copy only. An empty block list outside the alternate screen
// breaks the block list's invariant and stops.
ScopeCopy copy_scopes(std::optional<std::size_t> selected_block, sharer::SharedTerminal& terminal);
// Which options are over `limit`; serialises each copied block at most once, without any lock.
std::vector<bool> disabled_scopes(const ScopeCopy& copy, std::uint64_t limit);

class ShareSessionModalBody final : public kivoui::core::View {
 public:
  explicit ShareSessionModalBody(kivo_core::ui::builder::UiBuilder appearance) : appearance_(std::move(appearance)) {}
  std::string_view ui_name() const override { return "ShareSessionModalBody"; }
  // The body's two actions, which emit its events; once, with the first body.
  static void register_type(kivoui::core::AppContext& app);
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

  // Recomputes the offered start points from the session; `limit` is the largest history the
  // sharer may send. The session's lock is held only while its blocks are copied. This form
  // measures on the calling thread.
  void refresh_options(std::optional<std::size_t> selected_block, sharer::SharedTerminal& terminal,
                       std::uint64_t limit);
  // The options are listed at once and measured on a worker; until the sizes are back nothing
  // can be started. A later refresh supersedes an earlier one still measuring.
  void refresh_options(std::optional<std::size_t> selected_block, sharer::SharedTerminal& terminal,
                       std::uint64_t limit, kivoui::core::ViewContext& cx);
  bool measuring() const { return measuring_; }

  // The scope to share: the picked option, else the first enabled one; none when nothing can be
  // shared.
  std::optional<ShareScope> chosen_scope() const;
  void start(kivoui::core::ViewContext& cx);
  void cancel(kivoui::core::ViewContext& cx);

  const std::vector<ShareScopeOption>& options() const { return options_; }
  const kivoui::ui_components::RadioButtonsState& selection() const { return selection_; }
  // Where the radio list puts its default: the first enabled option.
  std::optional<std::size_t> default_index() const;
  bool start_enabled() const { return default_index().has_value(); }

 private:
  kivo_core::ui::builder::UiBuilder appearance_;
  void list_options(const ScopeCopy& copy);
  void apply_sizes(const std::vector<bool>& disabled);

  std::vector<ShareScopeOption> options_;
  bool measuring_ = false;
  std::uint64_t generation_ = 0;
  kivoui::ui_components::RadioButtonsState selection_;
  kivoui::elements::MouseStateHandle start_button_;
  kivoui::elements::MouseStateHandle cancel_button_;
};

}  // namespace kivo::terminal::shared_session
