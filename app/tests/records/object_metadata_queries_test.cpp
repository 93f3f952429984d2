/*
 * Checks the SQL that reads the object_metadata table, first as text and then against a real
 * SQLite file. The fixture creates the table for its test, and its helpers add rows and ask for
 * the newest id through the statement being tested. The order of the column list decides the index
 * at which a value is fetched, so that order is checked too.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>

#include <SQLiteCpp/SQLiteCpp.h>

#include "persistence/object_metadata_queries.h"

namespace kivo::persistence {
namespace {

TEST(ObjectMetadataQueries, RenderEveryColumnQualifiedInDeclaredOrder) {
  EXPECT_EQ(object_metadata_rows_statement(),
            "SELECT `object_metadata`.`id`, `object_metadata`.`is_pending`, `object_metadata`.`object_type`, "
            "`object_metadata`.`revision_ts`, `object_metadata`.`server_id`, `object_metadata`.`client_id`, "
            "`object_metadata`.`shareable_object_id`, `object_metadata`.`author_id`, `object_metadata`.`retry_count`, "
            "`object_metadata`.`metadata_last_updated_ts`, `object_metadata`.`trashed_ts`, `object_metadata`.`folder_id`, "
            "`object_metadata`.`is_welcome_object`, `object_metadata`.`creator_uid`, `object_metadata`.`last_editor_uid`, "
            "`object_metadata`.`current_editor` FROM `object_metadata`");
  EXPECT_EQ(newest_object_metadata_id_statement(),
            "SELECT `object_metadata`.`id` FROM `object_metadata` ORDER BY `object_metadata`.`id` DESC LIMIT ?");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ((sql::Column{"odd`table", "odd`column"}.render()), "`odd``table`.`odd``column`");
}

class ObjectMetadataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("kivo-object-metadata-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite");
    // Process ids are reused, so an older file of the same name may still exist.
    std::filesystem::remove(path_);
    db_.emplace(path_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db_->exec(R"(
      CREATE TABLE object_metadata (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, is_pending BOOLEAN NOT NULL,
        object_type TEXT NOT NULL, revision_ts BIGINT, server_id TEXT, client_id TEXT, shareable_object_id INTEGER NOT NULL,
        author_id INTEGER, retry_count INTEGER NOT NULL DEFAULT 0, metadata_last_updated_ts BIGINT, trashed_ts BIGINT,
        folder_id TEXT, is_welcome_object BOOLEAN NOT NULL DEFAULT 0, creator_uid TEXT, last_editor_uid TEXT,
        current_editor TEXT);
    )");
  }
  void TearDown() override {
    // The connection has to close before its file goes.
    db_.reset();
    std::filesystem::remove(path_);
  }

  void insert(const char* client_id, int shareable_object_id) {
    // The columns left out either allow NULL or have a default: retry_count and is_welcome_object
    // become 0, and id is assigned by SQLite.
    SQLite::Statement insert(*db_,
                             "INSERT INTO object_metadata (is_pending, object_type, client_id, shareable_object_id) "
                             "VALUES (1, 'Workflow', ?, ?)");
    insert.bind(1, client_id);
    insert.bind(2, shareable_object_id);
    insert.exec();
  }

  std::optional<long long> newest_id() {
    SQLite::Statement query(*db_, newest_object_metadata_id_statement());
    // The one mark is the LIMIT; with ids in descending order, a limit of 1 leaves just the
    // highest.
    query.bind(1, 1);
    if (!query.executeStep()) return std::nullopt;
    return query.getColumn(0).getInt64();
  }

  std::filesystem::path path_;
  std::optional<SQLite::Database> db_;
};

TEST_F(ObjectMetadataFile, TheNewestRowQueryAnswersTheLastInsertedRow) {
  EXPECT_EQ(newest_id(), std::nullopt) << "an empty table gives no row";
  insert("client-a", 7);
  insert("client-b", 9);
  // AUTOINCREMENT hands out 1 and then 2 in this new table, so the second insert is the newest.
  EXPECT_EQ(newest_id(), 2);

  SQLite::Statement rows(*db_, object_metadata_rows_statement());
  ASSERT_EQ(rows.getColumnCount(), static_cast<int>(kObjectMetadataColumns.size()));
  // Names are compared position by position, which catches two swapped columns that the count
  // alone would miss.
  for (std::size_t i = 0; i < kObjectMetadataColumns.size(); ++i) {
    EXPECT_EQ(rows.getColumnName(static_cast<int>(i)), kObjectMetadataColumns.columns[i].name);
  }
  ASSERT_TRUE(rows.executeStep());
  // Counted from 0 in the SELECT list, index 5 is client_id and 6 is shareable_object_id.
  EXPECT_EQ(rows.getColumn(5).getString(), "client-a");
  EXPECT_EQ(rows.getColumn(6).getInt(), 7);
}

}  // namespace
}  // namespace kivo::persistence
