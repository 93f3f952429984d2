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

}  // namespace kivo::persistence::sql
