/*
 * Assembles SQL text for reading AI exchanges and for reading and switching the selected
 * workspace, without running it. Column order comes from the shared select lists, and callers bind
 * each question mark from left to right.
 */
#include "persistence/ai_and_workspace_queries.h"

namespace kivo::persistence {

std::string ai_exchange_restore_statement() {
  const std::string panes_with_blocks = sql::inner_join(
      sql::identifier("terminal_panes"), "ai_blocks", sql::equals(columns::ai_blocks_pane_leaf_uuid, columns::terminal_panes_uuid));
  // The first join is already rendered, so it goes in as the left side unquoted.
  const std::string with_queries = sql::inner_join(
      panes_with_blocks, "ai_queries", sql::equals(columns::ai_blocks_exchange_id, columns::ai_queries_exchange_id));
  return "SELECT " + kAiExchangeRestoreList.render() + " FROM " + with_queries;
}

std::string workspace_list_statement() {
  return "SELECT " + kWorkspaceList.render() + " FROM " + sql::identifier("workspaces");
}

std::string selected_workspace_uid_statement() {
  return "SELECT " + columns::workspaces_server_uid.render() + " FROM " + sql::identifier("workspaces") + " WHERE " +
         sql::equals_parameter(columns::workspaces_is_selected) + " LIMIT ?";
}

std::string set_workspace_selected_statement() {
  // SQLite takes only a bare column name after SET, hence no table prefix.
  return "UPDATE " + sql::identifier("workspaces") + " SET " + sql::identifier(columns::workspaces_is_selected.name) +
         " = ? WHERE " + sql::equals_parameter(columns::workspaces_server_uid);
}

}  // namespace kivo::persistence
