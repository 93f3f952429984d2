// The model of one terminal session.
//
// Owns the alternate-screen grid and the block list, implements every Handler operation and
// routes it (alternate screen while a full-screen program runs, block list otherwise), and keeps
// what belongs to the session as a whole: titles, colour overrides, completion capture, pending
// hooks and session information. Reports to the interface through its EventListener.
//
// Threading: shared by the PTY event-loop thread (which runs the processor over it) and the UI
// thread; every access holds the model's fair mutex (`lock()`), so the model itself has no locks.
// Invariant: while the alternate screen is active, the block list receives no grid operations
// except SGR and modes, which both screens keep in step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "sync/fair_mutex.h"
#include "terminal/event_listener.h"
#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/model/ansi/handler.h"
#include "terminal/model/blocks/block_list_hooks.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/kitty/kitty_image.h"
#include "terminal/model/session/session_info.h"
#include "terminal/model/terminal_model_shared_session.h"
#include "terminal/model/terminal_model_values.h"
#include "terminal/shell/shell_type.h"

namespace kivo::terminal::model {

namespace block {
class Block;
struct BlockGridPoint;
}  // namespace block

// A resize as the view asks for it.
struct SizeUpdate {
    // The sharer's size reaching a viewer's model: a viewer's rows then keep the sharer's breaks.
    static constexpr std::uint8_t kFromSharer = 2;
    bool forced = false;      // runs even when nothing changed
    std::uint8_t origin = 0;  // who asked for it; 0 always runs
    grid::GridSize old_size;
    grid::GridSize new_size;
};

// Which key-binding context the active block is in.
enum class ActiveBlockStatus : std::uint8_t { AltScreen = 0, Normal = 1, LongRunning = 2, NotBootstrapped = 3 };

// The result of an in-band command as the shell scripts frame it.
struct GeneratorOutput {
    std::string command_id;
    std::string output;
    std::uint64_t exit_code = 0;
    bool operator==(const GeneratorOutput&) const = default;
};
// Why an in-band command's result could not be read; display() is the text the log prints.
struct GeneratorOutputError {
    enum class Kind : std::uint8_t { InvalidExitCode, CorruptedDcs, InvalidUtf8 };
    Kind kind = Kind::CorruptedDcs;
    std::string detail;  // the diagnostic form of the integer or text-conversion error
    std::string display() const;
    bool operator==(const GeneratorOutputError&) const = default;
};
// "<length>;<hex payload>" to the payload's bytes.
std::expected<std::string, InBandOutputDecodeError> decode_in_band_output(std::string_view captured);
// "<id>;<output>;<exit code>"; the output may itself hold ";".
std::expected<GeneratorOutput, GeneratorOutputError> parse_generator_output(std::string_view result);

// Fills the session information that InitShell began from the Bootstrapped report.
void complete_session_info(session::SessionInfo& info, const ansi::BootstrappedValue& value);

struct TerminalModelOptions {
    grid::GridSize size;
    std::uint64_t max_scroll_limit = 10'000;
    // Title reported when the shell clears its own: the shell's program name or display name.
    std::string default_title = "bash";
    std::array<ansi::Rgb, ansi::color_index::kCount> palette{};
    // The silent instance that replays a shared session: it never writes files for the program.
    bool replays_shared_session = false;
    SharedSessionStatus shared_session_status = SharedSessionStatus::NotShared;
    std::optional<OrderedEventSender> ordered_events{};
    std::optional<SharedSessionWriteSender> write_sender{};
    bool secret_obfuscation_disabled = false;
};

// A point of the alternate screen or of one grid of a block, as the view names positions.
struct AltScreenPoint {
    grid::Point point;
};
struct BlockListPoint {
    BlockIndex block;
    block::BlockGridKind kind;
    grid::Point point;
};
using ModelGridPoint = std::variant<AltScreenPoint, BlockListPoint>;

// What the terminal keeps for the next subshell the user starts (the view sets it).
struct PendingSubshell {
    std::optional<std::string> env_var_collection_name;
};

// An OSC 1337 inline image as the model keeps it for the renderer.
struct InlineImage {
    std::shared_ptr<const std::string> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What a grid reports (a bell, a cursor change, a program's clipboard request) as the terminal
// event the interface handles, whichever grid it came from: the alternate screen or a block's.
void send_grid_event(const EventListener& listener, grid::GridEvent event);

class TerminalModel final : public ansi::Handler {
public:
    // As xterm: ten titles deep, the oldest dropped.
    static constexpr std::size_t kMaxTitleStack = 10;
    // No window title needs more; the rest of a longer one is dropped.
    static constexpr std::size_t kMaxTitleBytes = 4096;
    // A background pane's output is collected until its command's frame ends; generators print
    // little, so a buffer this large means the frame never comes.
    static constexpr std::size_t kMaxBackgroundPaneBytes = 4 * 1024 * 1024;
    // Base64 of one OSC 1337 image, over all its parts: as much as a single OSC string may hold.
    static constexpr std::size_t kMaxInlineImageBytes = 8 * 1024 * 1024;

    // `block_list` receives the grid operations outside the alternate screen; `hooks` is the same
    // object's hook side (null for a model without shell integration, e.g. in tests).
    TerminalModel(EventListener listener, TerminalModelOptions options, std::unique_ptr<ansi::GridOperations> block_list,
                  BlockListHooks* hooks);

    kivo::sync::FairMutex& lock() { return mutex_; }

    bool is_alt_screen_active() const { return alt_screen_active_; }
    grid::GridHandler& alt_screen() { return alt_screen_; }
    // The text selection on the alternate screen (the view sets it); it moves with the rows when
    // the screen scrolls and goes on entering the screen and on a new row or column count.
    const std::optional<AltScreenSelection>& alt_screen_selection() const { return alt_selection_; }
    void set_alt_screen_selection(std::optional<AltScreenSelection> selection) { alt_selection_ = selection; }
    // What the selection covers once widened by its type (words, lines), in the screen's rows;
    // none without a selection or when it covers no cell.
    std::optional<grid::SelectedRange> alt_screen_selected_range(
        const kivo_core::semantic_selection::SemanticSelection& words) const;
    std::optional<std::string> alt_screen_selected_text(
        const kivo_core::semantic_selection::SemanticSelection& words) const;
    ansi::GridOperations& block_list() { return *block_list_; }
    const std::optional<std::string>& title() const { return title_; }
    void set_custom_title(std::optional<std::string> title) { custom_title_ = std::move(title); }
    std::optional<ansi::Rgb> color_override(std::size_t index) const { return overrides_.at(index); }
    const std::optional<session::SessionInfo>& pending_session_info() const { return pending_session_info_; }
    void set_hook_suppression(bool suppress) { suppress_hooks_ = suppress; }
    void set_pending_subshell(PendingSubshell subshell) { pending_subshell_ = std::move(subshell); }
    void resize(grid::GridSize size) { resize(size, true); }
    // Does nothing for an unforced update of a known origin that keeps rows and columns and moves
    // the cell size by no more than float rounding.
    void apply_size_update(const SizeUpdate& update);

    // The PTY side started the shell: recorded, reported, and the title cleared.
    void set_shell_spawned(ShellType shell);
    const std::optional<ShellType>& spawned_shell() const { return spawned_shell_; }
    // A cursor or navigation key's bytes ("A", "B", "H", "F", ...) in the form the grid that
    // receives input asks for.
    std::string cursor_key_sequence(std::string_view final_bytes);
    // Latches a running block as long-running once it has run 50 ms.
    ActiveBlockStatus active_block_status() const;

    // ---- Shared sessions ----
    SharedSessionStatus shared_session_status() const { return options_.shared_session_status; }
    void set_shared_session_status(SharedSessionStatus status) { options_.shared_session_status = status; }
    // Where the session's ordered events go while it is shared; none stops them.
    void set_ordered_events(std::optional<OrderedEventSender> sender) { options_.ordered_events = std::move(sender); }
    // Whether pseudoconsole writes, resizes and output leave as shared-session events (on from
    // the start). Off sets both senders aside, so nothing is sent until it is on again.
    void set_forwards_shared_session_events(bool on);
    bool forwards_shared_session_events() const { return !set_aside_senders_; }
    // While on, what the user types stays out of the shell (the terminal view asks).
    bool withholds_typed_input() const { return withholds_typed_input_; }
    void set_withholds_typed_input(bool on) { withholds_typed_input_ = on; }
    // An executor viewer's typed bytes, sent to the sharer; dropped for anyone else.
    void send_write_to_pty_event(std::string_view bytes);
    // The active block starts executing `command`; a sharer tells its viewers.
    void send_command_execution_started(std::string command);
    // Where a point is displayed (through the grid's output filter). No mapping while a sharer
    // shows secrets; errors: "error finding block", "error finding block grid".
    std::expected<std::optional<grid::Point>, std::string> displayed_point(const ModelGridPoint& point) const;
    // For a sharer only: the alternate screen and the blocks from `first_block` on show secrets.
    void disable_secret_obfuscation(BlockIndex first_block);
    bool secret_obfuscation_disabled() const { return options_.secret_obfuscation_disabled; }

    void enter_alt_screen(bool save_cursor_and_clear_screen);
    void exit_alt_screen(bool save_cursor_and_clear_screen);

    // Hook delivery.
    void dispatch_hook(ansi::HookResult result);
    void dispatch_plain_hook(ansi::DProtoHook hook);

    // ---- Handler ----
    KIVO_GRID_OPERATIONS(KIVO_DECLARE_OPERATION_OVERRIDE)
    KIVO_SESSION_OPERATIONS(KIVO_DECLARE_OPERATION_OVERRIDE)
    void after_bytes_processed(std::string_view bytes) override;
    void end_synchronized_update() override;
    std::size_t visible_cells() override { return options_.size.lines * options_.size.columns; }
    std::size_t visible_columns() override { return options_.size.columns; }
    const grid::GridSize& grid_size() const { return options_.size; }
    // `from_marker` is false when the terminal itself ends a capture (a user command started).
    void end_in_band_command_output(bool from_marker);
    bool capturing_in_band_output() const { return in_band_.has_value(); }
    bool in_tmux_control_mode() const { return tmux_control_mode_; }
    const kitty::KittyImageStore& kitty_images() const { return kitty_store_; }
    const std::unordered_map<std::uint32_t, InlineImage>& inline_images() const { return inline_images_; }
    // The asset cache let these images go: the model lets its copies go too.
    void forget_inline_images(std::span<const std::uint32_t> ids);
    // Watches the active block (an ssh command) for the end of the login: a "Last login:" line or
    // a shell prompt in its output, or a password prompt the user answered.
    void start_ssh_login_watch();
    void check_ssh_login(bool user_typed);
    // True once the session runs on another host (SSH): files it names are not ours to write.
    bool is_remote_session() const { return remote_session_; }
    // Set by the terminal when it started the tmux-wrapped SSH session itself.
    void set_tmux_context(std::optional<TmuxControlModeContext> context) { tmux_context_ = context; }
    // The terminal's own tmux flow for an SSH session runs (a tmux the user started is not it).
    bool in_tmux_ssh_flow() const { return tmux_context_ && tmux_context_->started_by_program; }

private:
    ansi::GridOperations& shown() {
        return alt_screen_active_ ? static_cast<ansi::GridOperations&>(alt_screen_) : *block_list_;
    }
    void report_title();
    void resize(grid::GridSize size, bool reflow);
    // The alternate screen's rows in `region` moved up by `delta` (down when negative).
    void rotate_alt_selection(grid::ScrollRegion region, std::int64_t delta);
    grid::GridHandler* receiving_grid();
    // The full-screen program starts where the shell's cursor was, with its colours and link.
    void copy_cursor_to_alt_screen(const grid::GridHandler& source);
    void capture_in_band(char32_t c);
    void finish_completions();
    void warn_unexpected_completion_result() const;
    // Logs a failure; the event is dropped.
    void send_ordered(OrderedTerminalEvent event);
    BootstrapStage stage() const { return hooks_ ? hooks_->bootstrap_stage() : BootstrapStage::KivoInput; }

    void on_command_finished(const ansi::CommandFinishedValue& value);
    void on_precmd(const ansi::PrecmdValue& value);
    void on_preexec(const ansi::PreexecValue& value);
    void on_bootstrapped(const ansi::BootstrappedValue& value);
    void on_ssh(const ansi::SSHValue& value);
    void on_init_shell(const ansi::InitShellValue& value);
    void on_init_subshell(const ansi::InitSubshellValue& value);
    void on_sourced_rc_file(const ansi::SourcedRcFileForKivoValue& value);
    void on_init_ssh(const ansi::InitSshValue& value);
    void on_ssh_tmux_installer(const ansi::SshTmuxInstallerValue& value);

    // Where images go: the alternate screen while it is active, else the block list's output.
    grid::GridHandler* image_grid();
    // Appends to the pending transmission (which exists), within its size cap.
    void push_kitty_chunk(std::string payload);
    void apply_kitty_effects(const kitty::KittyAction& action);
    void receive_file_transfer(const ansi::ImageArguments& arguments, const std::string& bytes);
    // Runs `io` with the model's lock released: file reads and writes must not stall the
    // interface, which takes the same lock to draw.
    template <class F>
    auto without_lock(F&& io);

    kivo::sync::FairMutex mutex_;
    EventListener listener_;
    TerminalModelOptions options_;
    grid::GridHandler alt_screen_;
    std::unique_ptr<ansi::GridOperations> block_list_;
    BlockListHooks* hooks_;
    bool alt_screen_active_ = false;
    std::optional<AltScreenSelection> alt_selection_;

    std::optional<ShellType> spawned_shell_;
    std::optional<std::string> title_;
    std::deque<std::optional<std::string>> title_stack_;
    bool title_truncation_logged_ = false;
    std::optional<std::string> custom_title_;
    std::array<std::optional<ansi::Rgb>, ansi::color_index::kCount> overrides_{};

    enum class CompletionsCapture : std::uint8_t { Idle, Raw, Structured };
    CompletionsCapture completions_ = CompletionsCapture::Idle;
    std::string raw_completions_;
    std::vector<CompletionResult> completion_results_;

    // Output of an in-band command, captured with a virtual cursor instead of reaching a grid.
    struct InBandCapture {
        std::string buffer;
        std::uint64_t row = 0;
        std::uint64_t column = 0;
        std::uint64_t rows = 1;
        std::uint64_t columns = 1;
        bool pending_wrap = false;
    };
    std::optional<InBandCapture> in_band_;

    std::optional<ansi::DProtoHook> pending_hook_;
    std::optional<session::SessionInfo> pending_session_info_;
    std::optional<ansi::SSHValue> pending_ssh_;
    std::optional<PendingSubshell> pending_subshell_;
    std::optional<ansi::TmuxInstallationState> tmux_installation_;
    bool sourced_rc_file_ = false;
    bool suppress_hooks_ = false;
    bool skip_next_grid_reset_ = false;
    bool tmux_control_mode_ = false;
    std::optional<TmuxControlModeContext> tmux_context_;
    std::unordered_map<std::uint32_t, std::string> background_panes_;
    bool remote_session_ = false;
    struct SshLoginWatch {
        std::string block_id;
        std::uint8_t state = 0;  // 0 watching, 1 prompt seen, 2 login ended
        // Stable output row (dropped rows counted) where the next check starts reading: the rows
        // above it were read before and held no "Last login:" line.
        std::uint64_t read_from = 0;
    };
    std::optional<SshLoginWatch> ssh_login_watch_;

    std::optional<kitty::PendingKittyTransmission> pending_kitty_;
    std::uint32_t next_kitty_image_id_ = 2147483647u;
    kitty::KittyImageStore kitty_store_;
    struct PendingInlineImage {
        ansi::ImageArguments arguments;
        std::string base64;
    };
    std::optional<PendingInlineImage> pending_inline_;
    std::unordered_map<std::uint32_t, InlineImage> inline_images_;

    struct SharedSessionSenders {
        std::optional<OrderedEventSender> ordered_events;
        std::optional<SharedSessionWriteSender> write_sender;
    };
    std::optional<SharedSessionSenders> set_aside_senders_;
    bool withholds_typed_input_ = false;
};

}  // namespace kivo::terminal::model
