/*
 * Builds the text of two reads of the metadata table, one of all rows and one of the newest ids.
 */
#include "persistence/object_metadata_queries.h"

namespace kivo::persistence {

std::string object_metadata_rows_statement() {
  return "SELECT " + kObjectMetadataColumns.render() + " FROM " + sql::identifier(columns::object_metadata_table);
}

std::string newest_object_metadata_id_statement() {
  // Descending order puts the largest id first, so a limit of 1 yields it.
  return "SELECT " + columns::object_metadata_id.render() + " FROM " + sql::identifier(columns::object_metadata_table) +
         " ORDER BY " + columns::object_metadata_id.render() + " DESC LIMIT ?";
}

}  // namespace kivo::persistence
