// Typed fragments from which the local database's statements are assembled, each rendering
// itself to SQLite text. Identifiers are quoted with backquotes (a backquote inside doubled), so
// a table or column name can never change what a statement does; values are always bound "?"
// parameters, never rendered into the text.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kivo::persistence::sql {

// `name`, with every backquote in it doubled.
std::string identifier(std::string_view name);

// A column of a table: renders as `table`.`column`; binds no value.
struct Column {
  std::string_view table;
  std::string_view name;

  std::string render() const;
};

// Columns in order, rendered separated by ", "; the order is the order of the values of each
// row read back.
template <std::size_t N>
struct SelectList {
  std::array<Column, N> columns;

  std::string render() const {
    std::string out;
    for (const Column& column : columns) {
      if (!out.empty()) out += ", ";
      out += column.render();
    }
    return out;
  }
  static constexpr std::size_t size() { return N; }
};

// "(" left " = " right ")".
std::string equals(const Column& left, const Column& right);
// "(" column " = ?)".
std::string equals_parameter(const Column& column);
// "(" left " INNER JOIN " `table` " ON " condition ")"; `left` is a rendered table or join.
std::string inner_join(std::string_view left, std::string_view table, std::string_view condition);

// "DELETE FROM " `table`: empties the table before the writer inserts its new rows.
std::string delete_all(std::string_view table);

// The tables the writer empties before it saves the window, tab and pane snapshot, the user's
// workspaces and the user profiles, each list in the order the writer empties them.
inline constexpr std::array<std::string_view, 13> app_state_tables{
    "app",           "terminal_panes", "notebook_panes", "code_panes",    "env_var_collection_panes",
    "workflow_panes", "settings_panes", "ai_memory_panes", "pane_leaves", "pane_branches",
    "pane_nodes",    "tabs",           "windows"};
inline constexpr std::array<std::string_view, 3> workspace_tables{"workspace_teams", "teams", "workspaces"};
inline constexpr std::array<std::string_view, 1> user_profile_tables{"user_profiles"};

}  // namespace kivo::persistence::sql
