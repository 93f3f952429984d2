/*
 * Renders quoted names and small conditions that callers join into whole statements.
 */
#include "persistence/sql_fragments.h"

namespace kivo::persistence::sql {

std::string identifier(std::string_view name) {
  std::string out = "`";
  for (char c : name) {
    // Doubling keeps a backquote from ending the name early: a`b becomes `a``b`.
    if (c == '`') out += '`';
    out += c;
  }
  return out + "`";
}

std::string Column::render() const { return identifier(table) + "." + identifier(name); }

std::string equals(const Column& left, const Column& right) {
  return "(" + left.render() + " = " + right.render() + ")";
}

std::string equals_parameter(const Column& column) { return "(" + column.render() + " = ?)"; }

std::string delete_all(std::string_view table) { return "DELETE FROM " + identifier(table); }

std::string inner_join(std::string_view left, std::string_view table, std::string_view condition) {
  std::string out = "(";
  // The left side is inserted as it is, so a table name must be quoted by the caller, while the
  // outer parentheses let a finished join serve as the next left side.
  out += left;
  out += " INNER JOIN ";
  out += identifier(table);
  out += " ON ";
  out += condition;
  return out + ")";
}

}  // namespace kivo::persistence::sql
