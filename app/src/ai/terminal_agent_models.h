// The agent's per-terminal models in the least form a terminal view needs: they hold the state
// the view and its input read, and none of them emits until the agent's requests, conversations
// and AI blocks are built on them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ai/blocklist_action_model.h"
#include "core/app_context.h"
#include "core/ids.h"
#include "terminal/model_events.h"

namespace kivo::ai {

using ConversationId = std::array<std::uint8_t, 16>;

// The session's working directory as its blocks report it.
class AIWorkingDirectoryModel {
 public:
  using Context = kivoui::core::ModelContext<AIWorkingDirectoryModel>;

  static AIWorkingDirectoryModel create(const kivoui::core::ModelHandle<terminal::TerminalModelEvents>& events,
                                        Context& cx) {
    cx.subscribe<terminal::model::TerminalEvent>(
        events, [](AIWorkingDirectoryModel& model, const terminal::model::TerminalEvent& event, Context&) {
          // A block of the active session started: its directory (or none) is the agent's.
          if (const auto* started = std::get_if<terminal::model::terminal_event::BlockStarted>(&event)) {
            model.directory_ = started->working_directory;
          }
        });
    return AIWorkingDirectoryModel(events);
  }

  const std::optional<std::string>& directory() const { return directory_; }
  const kivoui::core::ModelHandle<terminal::TerminalModelEvents>& events() const { return events_; }

 private:
  explicit AIWorkingDirectoryModel(kivoui::core::ModelHandle<terminal::TerminalModelEvents> events)
      : events_(std::move(events)) {}
  kivoui::core::ModelHandle<terminal::TerminalModelEvents> events_;
  std::optional<std::string> directory_;
};

// "Relevant files" requests of the agent: none is made yet.
class GetRelevantFilesController {
 public:
  bool request_in_flight() const { return false; }
};

// One exchange of an agent conversation as session restore keeps it.
struct SavedAIExchange {
  ConversationId conversation{};
  std::string query = {};
  std::string output = {};
};
// Block-list position to the exchanges that stood there, in display order.
using RestoredAIExchanges = std::map<std::size_t, std::vector<SavedAIExchange>>;

// Whether the input takes shell commands or agent queries.
class BlocklistAIInputModel {
 public:
  using Event = std::uint8_t;  // the input type: 0 shell input, otherwise agent input
  using Context = kivoui::core::ModelContext<BlocklistAIInputModel>;

  // The choice switches by itself only with AI and its auto-detection on.
  BlocklistAIInputModel(bool any_ai_enabled, bool auto_detection_enabled)
      : input_type_locked_(!(any_ai_enabled && auto_detection_enabled)) {}
  // Reads the AI switches and re-locks the input whenever auto-detection is switched. Without the
  // AI settings registered (a view built on its own) the input stays locked.
  static BlocklistAIInputModel create(Context& cx);

  std::uint8_t input_type() const { return input_type_; }
  bool is_agent_input() const { return input_type_ != 0; }
  bool input_type_locked() const { return input_type_locked_; }
  const std::optional<std::chrono::steady_clock::time_point>& last_unlocked_switch() const {
    return last_unlocked_switch_;
  }

  void set_input_type(std::uint8_t type, Context& cx) { set_input_type(type, input_type_locked_, cx); }
  // Nothing happens when both equal the current ones. A switch to agent input counts one more
  // entry into agent mode in the AI settings.
  void set_input_type(std::uint8_t type, bool locked, Context& cx);
  void set_locked(bool locked) { input_type_locked_ = locked; }

 private:
  std::uint8_t input_type_ = 0;
  bool input_type_locked_ = true;
  std::optional<std::chrono::steady_clock::time_point> last_unlocked_switch_;
};

// Pending attachments for agent input. `follow_up_state` 2: no conversation to follow up.
class AIContextModel {
 public:
  struct Event {
    std::uint8_t kind = 0;
    std::uint8_t flag = 0;
  };
  const std::optional<std::string>& pending_attachment() const { return pending_attachment_; }
  const std::set<std::string>& attached_blocks() const { return attached_blocks_; }
  std::uint8_t follow_up_state() const { return follow_up_state_; }

  // What goes with the next query: selected text, or blocks by id.
  void set_selected_text(std::optional<std::string> text) { selected_text_ = std::move(text); }
  void set_attached_blocks(std::set<std::string> blocks) { attached_blocks_ = std::move(blocks); }
  void set_text(std::optional<std::string> text) { text_ = std::move(text); }
  const std::optional<std::string>& text() const { return text_; }

  // "selected text attached", "1 block attached", "3 blocks attached", or empty. Selected text
  // wins over blocks.
  std::string attachment_label() const;
  // What the AI prompt stands as when the input's text is asked for: the text, a blank, and the
  // label, the blank also when either is empty.
  std::string prompt_text() const;

 private:
  std::optional<std::string> pending_attachment_;
  std::optional<std::string> selected_text_;
  std::optional<std::string> text_;
  std::set<std::string> attached_blocks_;
  std::uint8_t follow_up_state_ = 2;
};

// A command the agent asked to run, as its command executor reports it.
struct AgentCommandRequest {
  std::string request_id = {};
  std::string command = {};
  // The user allowed this command to run (asked, or by their execution settings).
  bool permitted = false;
};

// The agent's command executor; it reports requests once the agent runs commands.
class AgentCommandExecutor {
 public:
  using Event = AgentCommandRequest;
};

// The agent's conversation controller of one terminal.
class BlocklistAIController {
 public:
  enum class EventKind : std::uint8_t { Error, Updated, NewExchange };
  struct Event {
    EventKind kind = EventKind::Updated;
    bool shown = true;  // for a new exchange: whether it is displayed
  };
  BlocklistAIController(kivoui::core::ModelHandle<BlocklistAIInputModel> input,
                        kivoui::core::ModelHandle<AIContextModel> context,
                        kivoui::core::ModelHandle<AIWorkingDirectoryModel> directory, kivoui::EntityId terminal_view)
      : input_(std::move(input)), context_(std::move(context)), directory_(std::move(directory)),
        terminal_view_(terminal_view) {}
  kivoui::EntityId terminal_view() const { return terminal_view_; }

 private:
  kivoui::core::ModelHandle<BlocklistAIInputModel> input_;
  kivoui::core::ModelHandle<AIContextModel> context_;
  kivoui::core::ModelHandle<AIWorkingDirectoryModel> directory_;
  kivoui::EntityId terminal_view_;
};

// Every terminal view's conversations, app-wide.
class BlocklistAIHistoryModel {
 public:
  struct Event {
    std::uint8_t kind = 0;
  };
  // A new terminal view brings the conversations its restored AI blocks belong to.
  void set_restored_conversations(kivoui::EntityId terminal_view, std::set<ConversationId> ids) {
    restored_[terminal_view] = std::move(ids);
  }
  const std::set<ConversationId>* restored_conversations(kivoui::EntityId terminal_view) const {
    auto it = restored_.find(terminal_view);
    return it == restored_.end() ? nullptr : &it->second;
  }

 private:
  std::map<kivoui::EntityId, std::set<ConversationId>> restored_;
};

// Inline AI of one terminal view: no request yet.
class InlineAIController {
 public:
  struct Event {
    std::optional<std::string> text = {};
  };
  bool request_in_flight() const { return false; }
};

// AI summaries of finished blocks: none is requested yet.
class BlockAISummaryModel {
 public:
  struct Event {
    std::optional<std::string> block_id = {};
  };
};

// Turns an agent's command into the text the session's shell runs: PowerShell runs a command
// of several lines as one script block.
std::string agent_command_text(std::string_view command, bool powershell);

}  // namespace kivo::ai
