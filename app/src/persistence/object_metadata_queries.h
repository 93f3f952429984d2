// The columns of the cached cloud objects' metadata table and the query the cloud-object writer
// runs right after inserting a metadata row to learn that row's id (the newest id is the largest).
#pragma once

#include <string>

#include "persistence/sql_fragments.h"

namespace kivo::persistence {

namespace columns {
inline constexpr std::string_view object_metadata_table = "object_metadata";
inline constexpr sql::Column object_metadata_id{object_metadata_table, "id"};
inline constexpr sql::Column object_metadata_is_pending{object_metadata_table, "is_pending"};
inline constexpr sql::Column object_metadata_object_type{object_metadata_table, "object_type"};
inline constexpr sql::Column object_metadata_revision_ts{object_metadata_table, "revision_ts"};
inline constexpr sql::Column object_metadata_server_id{object_metadata_table, "server_id"};
inline constexpr sql::Column object_metadata_client_id{object_metadata_table, "client_id"};
inline constexpr sql::Column object_metadata_shareable_object_id{object_metadata_table, "shareable_object_id"};
inline constexpr sql::Column object_metadata_author_id{object_metadata_table, "author_id"};
inline constexpr sql::Column object_metadata_retry_count{object_metadata_table, "retry_count"};
inline constexpr sql::Column object_metadata_metadata_last_updated_ts{object_metadata_table, "metadata_last_updated_ts"};
inline constexpr sql::Column object_metadata_trashed_ts{object_metadata_table, "trashed_ts"};
inline constexpr sql::Column object_metadata_folder_id{object_metadata_table, "folder_id"};
inline constexpr sql::Column object_metadata_is_welcome_object{object_metadata_table, "is_welcome_object"};
inline constexpr sql::Column object_metadata_creator_uid{object_metadata_table, "creator_uid"};
inline constexpr sql::Column object_metadata_last_editor_uid{object_metadata_table, "last_editor_uid"};
inline constexpr sql::Column object_metadata_current_editor{object_metadata_table, "current_editor"};
}  // namespace columns

// Every column in declared order: a full-row read decodes its values by these positions.
inline constexpr sql::SelectList<16> kObjectMetadataColumns{{
    columns::object_metadata_id, columns::object_metadata_is_pending, columns::object_metadata_object_type,
    columns::object_metadata_revision_ts, columns::object_metadata_server_id, columns::object_metadata_client_id,
    columns::object_metadata_shareable_object_id, columns::object_metadata_author_id,
    columns::object_metadata_retry_count, columns::object_metadata_metadata_last_updated_ts,
    columns::object_metadata_trashed_ts, columns::object_metadata_folder_id,
    columns::object_metadata_is_welcome_object, columns::object_metadata_creator_uid,
    columns::object_metadata_last_editor_uid, columns::object_metadata_current_editor}};

// Every row, every column.
std::string object_metadata_rows_statement();
// Binds: the row limit (1 for the newest row alone).
std::string newest_object_metadata_id_statement();

}  // namespace kivo::persistence
