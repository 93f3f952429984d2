// The dialog through which the user publishes one block of a session on the service and gets its
// link or an embed snippet: a title field, what to show, a preview of the block, and the create
// buttons. One per pane group, opened for a block of one of its sessions.
//
// The block is scanned for secrets on the model's lock right before it is serialized, so nothing
// leaves unscanned while redaction is on. The request runs off the UI thread; its answer is
// applied when it lands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/action.h"
#include "core/app_context.h"
#include "core/view.h"
#include "editor/view/editor_view.h"
#include "elements/hoverable.h"
#include "terminal/grid_renderer/grid_renderer.h"
#include "terminal/grid_renderer/stretchable_glyphs.h"
#include "terminal/local_tty/terminal_manager.h"
#include "terminal/share_block_modal/share_request.h"

namespace kivo::terminal::share_block_modal {

inline constexpr float kModalWidth = 862;
inline constexpr float kModalMaxHeight = 627;
inline constexpr std::string_view kLinkCopied = "Link copied.";
inline constexpr std::string_view kEmbedCopied = "Embed code copied.";
inline constexpr std::string_view kShareFailed = "Something went wrong. Please try again.";

namespace creation_state {
struct NotCreated {
  bool operator==(const NotCreated&) const = default;
};
struct Creating {
  ShareType type = ShareType::Permalink;
  bool operator==(const Creating&) const = default;
};
struct Error {
  bool operator==(const Error&) const = default;
};
struct Created {
  std::string link;
  ShareType type = ShareType::Permalink;
  bool operator==(const Created&) const = default;
};
}  // namespace creation_state
using CreationState =
    std::variant<creation_state::NotCreated, creation_state::Creating, creation_state::Error, creation_state::Created>;

struct ShareBlockModalAction : kivoui::ActionBase<ShareBlockModalAction> {
  enum class Kind : std::uint8_t {
    Close, CopyLink, CopyEmbed, CreateBlock, ScrollPreview, ToggleShowPrompt, ToggleRedactSecrets, SelectDisplay,
  };
  explicit ShareBlockModalAction(Kind k) : kind(k) {}
  std::string debug() const override;
  Kind kind;
  ShareType share_type = ShareType::Permalink;  // CreateBlock
  double scroll_top = 0;                        // ScrollPreview, in lines
  std::size_t display_index = 0;                // SelectDisplay
};

namespace share_block_modal_event {
struct Close {};
struct ShowToast {
  std::string message;
  std::uint8_t kind = 0;  // 2 for an error
};
}  // namespace share_block_modal_event
using ShareBlockModalEvent = std::variant<share_block_modal_event::Close, share_block_modal_event::ShowToast>;

// The service call, replaceable so that the dialog can be pointed elsewhere.
using ShareBlockApi = std::function<std::expected<std::string, std::string>(const ShareBlockRequest&)>;
// The service at `server_root_url`.
ShareBlockApi share_block_api(std::string server_root_url);

class ShareBlockModal final : public kivoui::core::View {
 public:
  using Event = ShareBlockModalEvent;

  ShareBlockModal(ShareBlockApi api, kivoui::core::ViewContext& cx);
  // The action handler and Escape, once per application.
  static void register_type(kivoui::core::AppContext& app);

  std::string_view ui_name() const override { return "ShareBlockModal"; }
  kivoui::keymap::KeymapContext keymap_context(const kivoui::core::AppContext&) const override {
    return kivoui::keymap::KeymapContext().add("ShareBlockModal");
  }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  void on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) override;

  // Shows the dialog for block `block` of the pane's session, painted as the pane paints it.
  void open(kivoui::core::ModelHandle<local_tty::TerminalManager> manager, std::size_t block,
            grid_renderer::RenderParams params, kivoui::core::ViewContext& cx);
  void handle_action(const ShareBlockModalAction& action, kivoui::core::ViewContext& cx);

  // Absent until created, or when the block is gone.
  std::optional<std::string> embed_snippet(const kivoui::core::AppContext& app) const;

  bool is_open() const { return selected_block_.has_value(); }
  const CreationState& creation_state() const { return creation_state_; }
  bool show_prompt() const { return show_prompt_; }
  bool secrets_unredacted() const { return secrets_unredacted_; }
  DisplaySetting display_setting() const { return display_options_[display_selection_].second; }
  const kivoui::core::ViewHandle<editor::view::EditorView>& title_editor() const { return title_editor_; }

 private:
  void create(ShareType type, kivoui::core::ViewContext& cx);
  void finish_create(ShareType type, std::expected<std::string, std::string> result, kivoui::core::ViewContext& cx);
  void copy_link(kivoui::core::ViewContext& cx);
  void copy_embed(kivoui::core::ViewContext& cx);
  void close(kivoui::core::ViewContext& cx);
  std::string title(const kivoui::core::AppContext& app) const;
  // Secrets of the selected block found, so that the preview masks them.
  void scan_secrets(const kivoui::core::AppContext& app) const;

  kivoui::elements::ElementPtr render_preview(const kivoui::core::AppContext& app) const;
  kivoui::elements::ElementPtr render_footer(const kivoui::core::AppContext& app) const;

  ShareBlockApi api_;
  std::optional<kivoui::core::ModelHandle<local_tty::TerminalManager>> manager_;
  std::optional<std::size_t> selected_block_;
  std::vector<std::pair<std::string, DisplaySetting>> display_options_;
  std::size_t display_selection_ = 0;
  CreationState creation_state_ = creation_state::NotCreated{};
  kivoui::core::ViewHandle<editor::view::EditorView> title_editor_;
  bool show_prompt_ = false;
  bool secrets_unredacted_ = false;
  double preview_scroll_top_ = 0;
  // Answers of requests started before the last close are not this dialog's.
  std::uint64_t generation_ = 0;
  grid_renderer::RenderParams params_;
  mutable grid_renderer::ShapeBitmaps shapes_;
  std::vector<kivoui::elements::MouseStateHandle> option_mouse_states_;
  kivoui::elements::MouseStateHandle close_button_, show_prompt_box_, embed_button_, link_button_, copy_button_,
      manage_button_, redact_box_;
};

}  // namespace kivo::terminal::share_block_modal
