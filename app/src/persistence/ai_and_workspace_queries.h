// The columns and statements through which the local database reads back the AI exchanges of a
// saved session's terminal panes, and reads and switches the selected workspace.
//
// An `ai_blocks` row belongs to the terminal pane named by its `pane_leaf_uuid` and to the
// `ai_queries` row with the same `exchange_id`. The select lists fix the order of the values of
// each row read back, so the row decoders index them by these positions.
#pragma once

#include <string>

#include "persistence/sql_fragments.h"

namespace kivo::persistence {

namespace columns {
inline constexpr sql::Column terminal_panes_uuid{"terminal_panes", "uuid"};
inline constexpr sql::Column ai_blocks_exchange_id{"ai_blocks", "exchange_id"};
inline constexpr sql::Column ai_blocks_pane_leaf_uuid{"ai_blocks", "pane_leaf_uuid"};
inline constexpr sql::Column ai_blocks_output{"ai_blocks", "output"};
inline constexpr sql::Column ai_blocks_is_hidden{"ai_blocks", "is_hidden"};
inline constexpr sql::Column ai_queries_exchange_id{"ai_queries", "exchange_id"};
inline constexpr sql::Column ai_queries_conversation_id{"ai_queries", "conversation_id"};
inline constexpr sql::Column ai_queries_start_ts{"ai_queries", "start_ts"};
inline constexpr sql::Column ai_queries_input{"ai_queries", "input"};
inline constexpr sql::Column ai_queries_working_directory{"ai_queries", "working_directory"};
inline constexpr sql::Column ai_queries_model_id{"ai_queries", "model_id"};
inline constexpr sql::Column ai_queries_planning_model_id{"ai_queries", "planning_model_id"};
inline constexpr sql::Column workspaces_id{"workspaces", "id"};
inline constexpr sql::Column workspaces_name{"workspaces", "name"};
inline constexpr sql::Column workspaces_server_uid{"workspaces", "server_uid"};
inline constexpr sql::Column workspaces_is_selected{"workspaces", "is_selected"};
}  // namespace columns

// Pane uuid, exchange id, conversation id, start time, input, output (6th), working directory,
// hidden flag (8th), model id, planning model id.
inline constexpr sql::SelectList<10> kAiExchangeRestoreList{{
    columns::terminal_panes_uuid, columns::ai_queries_exchange_id, columns::ai_queries_conversation_id,
    columns::ai_queries_start_ts, columns::ai_queries_input, columns::ai_blocks_output,
    columns::ai_queries_working_directory, columns::ai_blocks_is_hidden, columns::ai_queries_model_id,
    columns::ai_queries_planning_model_id}};

inline constexpr sql::SelectList<4> kWorkspaceList{
    {columns::workspaces_id, columns::workspaces_name, columns::workspaces_server_uid, columns::workspaces_is_selected}};

// One row per `ai_blocks` row that has both its terminal pane and its query; no filter, no order.
std::string ai_exchange_restore_statement();
// Every workspace.
std::string workspace_list_statement();
// Binds: the `is_selected` value looked for, the row limit.
std::string selected_workspace_uid_statement();
// Binds: the new `is_selected` value, the `server_uid` of the row to change.
std::string set_workspace_selected_statement();

}  // namespace kivo::persistence
