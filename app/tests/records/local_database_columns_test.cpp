/*
 * Compares the rendered SQL of the workspace, exchange-restore and table-delete statements with
 * the expected text, then runs it on real SQLite files to show that it selects, joins and changes
 * the right rows. The fixture gives each of its tests a new database in the temp folder and
 * removes it afterwards. Values are bound by position, so the order of the ? marks in the text
 * matters as much as the column names.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <SQLiteCpp/SQLiteCpp.h>

#include "persistence/ai_and_workspace_queries.h"

namespace kivo::persistence {
namespace {

TEST(LocalDatabaseColumns, StatementsRenderWithQuotedIdentifiers) {
  EXPECT_EQ(ai_exchange_restore_statement(),
            "SELECT `terminal_panes`.`uuid`, `ai_queries`.`exchange_id`, `ai_queries`.`conversation_id`, "
            "`ai_queries`.`start_ts`, `ai_queries`.`input`, `ai_blocks`.`output`, `ai_queries`.`working_directory`, "
            "`ai_blocks`.`is_hidden`, `ai_queries`.`model_id`, `ai_queries`.`planning_model_id` FROM "
            "((`terminal_panes` INNER JOIN `ai_blocks` ON (`ai_blocks`.`pane_leaf_uuid` = `terminal_panes`.`uuid`)) "
            "INNER JOIN `ai_queries` ON (`ai_blocks`.`exchange_id` = `ai_queries`.`exchange_id`))");
  EXPECT_EQ(workspace_list_statement(),
            "SELECT `workspaces`.`id`, `workspaces`.`name`, `workspaces`.`server_uid`, `workspaces`.`is_selected` "
            "FROM `workspaces`");
  // Two marks: 1 takes the flag and 2 the row limit, the order in which the file test below binds
  // them.
  EXPECT_EQ(selected_workspace_uid_statement(),
            "SELECT `workspaces`.`server_uid` FROM `workspaces` WHERE (`workspaces`.`is_selected` = ?) LIMIT ?");
  EXPECT_EQ(set_workspace_selected_statement(),
            "UPDATE `workspaces` SET `is_selected` = ? WHERE (`workspaces`.`server_uid` = ?)");
  // A backtick inside a name is doubled, so it cannot end the quoted identifier early.
  EXPECT_EQ(sql::identifier("a`b"), "`a``b`");
}

class LocalDatabaseFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("kivo-records-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite");
    // The seed can repeat between runs, so a file left by an aborted run must go first, or CREATE
    // TABLE would fail on the existing tables.
    std::filesystem::remove(path_);
    db_ = std::make_unique<SQLite::Database>(path_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The tables declare no foreign keys, which lets a test insert blocks whose pane or query is
    // absent.
    db_->exec(R"(
      CREATE TABLE terminal_panes (id INTEGER PRIMARY KEY, uuid BLOB NOT NULL UNIQUE);
      CREATE TABLE ai_queries (id INTEGER PRIMARY KEY, exchange_id TEXT NOT NULL UNIQUE, conversation_id TEXT NOT NULL,
        start_ts DATETIME NOT NULL, input TEXT NOT NULL, working_directory TEXT, model_id TEXT NOT NULL,
        planning_model_id TEXT NOT NULL);
      CREATE TABLE ai_blocks (id INTEGER PRIMARY KEY, exchange_id TEXT NOT NULL, pane_leaf_uuid BLOB NOT NULL,
        output TEXT NOT NULL, is_hidden BOOLEAN NOT NULL);
      CREATE TABLE workspaces (id INTEGER PRIMARY KEY, name TEXT NOT NULL, server_uid TEXT NOT NULL UNIQUE,
        is_selected BOOLEAN NOT NULL);
    )");
  }
  void TearDown() override {
    // Closes the connection before its file is deleted.
    db_.reset();
    std::filesystem::remove(path_);
  }

  std::filesystem::path path_;
  std::unique_ptr<SQLite::Database> db_;
};

TEST_F(LocalDatabaseFile, RestoreYieldsBlocksWithBothPaneAndQueryInListedOrder) {
  // Of the four blocks two survive the inner joins: pane-gone has no row in terminal_panes and
  // ex-missing none in ai_queries.
  db_->exec(R"(
    INSERT INTO terminal_panes (uuid) VALUES ('pane-1'), ('pane-2');
    INSERT INTO ai_queries (exchange_id, conversation_id, start_ts, input, working_directory, model_id, planning_model_id)
      VALUES ('ex-1', 'conv-1', '2026-12-21 10:00:00', 'why?', '/tmp', 'model-a', 'plan-a'),
             ('ex-2', 'conv-1', '2026-12-21 10:05:00', 'how?', NULL, 'model-b', 'plan-b');
    INSERT INTO ai_blocks (exchange_id, pane_leaf_uuid, output, is_hidden) VALUES
      ('ex-1', 'pane-1', 'because', 0),
      ('ex-2', 'pane-gone', 'no pane', 0),
      ('ex-missing', 'pane-1', 'no query', 0),
      ('ex-2', 'pane-2', 'like this', 1);
  )");
  SQLite::Statement query(*db_, ai_exchange_restore_statement());
  ASSERT_EQ(query.getColumnCount(), static_cast<int>(kAiExchangeRestoreList.size()));
  std::vector<std::vector<std::string>> rows;
  while (query.executeStep()) {
    std::vector<std::string> row;
    for (int i = 0; i < query.getColumnCount(); ++i) row.push_back(query.getColumn(i).getString());
    rows.push_back(std::move(row));
  }
  // The statement has no ORDER BY, so the rows are sorted before the comparison.
  std::sort(rows.begin(), rows.end());
  // The NULL working_directory of ex-2 reads back as an empty string, and the hidden flag as 0 or
  // 1.
  const std::vector<std::vector<std::string>> expected = {
      {"pane-1", "ex-1", "conv-1", "2026-12-21 10:00:00", "why?", "because", "/tmp", "0", "model-a", "plan-a"},
      {"pane-2", "ex-2", "conv-1", "2026-12-21 10:05:00", "how?", "like this", "", "1", "model-b", "plan-b"},
  };
  EXPECT_EQ(rows, expected);
}

TEST_F(LocalDatabaseFile, SelectedWorkspaceIsFoundAndSwitched) {
  db_->exec(R"(INSERT INTO workspaces (name, server_uid, is_selected) VALUES ('Home', 'w-1', 1), ('Team', 'w-2', 0);)");
  // Prepares the query anew on each call, so it sees the table as it is then; no selected
  // workspace gives an empty string.
  auto selected = [&] {
    SQLite::Statement query(*db_, selected_workspace_uid_statement());
    query.bind(1, true);
    query.bind(2, 1);
    return query.executeStep() ? query.getColumn(0).getString() : std::string();
  };
  EXPECT_EQ(selected(), "w-1");

  // The statement sets one workspace, and nothing in the table prevents two selected ones, so a
  // switch takes two updates: w-1 off, then w-2 on. Each must change exactly one row.
  for (auto [uid, value] : {std::pair{"w-1", false}, std::pair{"w-2", true}}) {
    SQLite::Statement update(*db_, set_workspace_selected_statement());
    update.bind(1, value);
    update.bind(2, uid);
    EXPECT_EQ(update.exec(), 1);
  }
  EXPECT_EQ(selected(), "w-2");

  SQLite::Statement list(*db_, workspace_list_statement());
  std::vector<std::string> names;
  while (list.executeStep()) names.push_back(list.getColumn(1).getString() + "=" + list.getColumn(3).getString());
  EXPECT_EQ(names, (std::vector<std::string>{"Home=0", "Team=1"}));
}

}  // namespace
}  // namespace kivo::persistence

namespace kivo::persistence {
namespace {

TEST(LocalDatabaseDeletes, WholeTableDeletesEmptyOnlyTheirTable) {
  EXPECT_EQ(sql::delete_all("code_panes"), "DELETE FROM `code_panes`");
  EXPECT_EQ(sql::delete_all("odd`name"), "DELETE FROM `odd``name`");
  const auto path = std::filesystem::temp_directory_path() /
                    ("kivo-deletes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".sqlite");
  std::filesystem::remove(path);
  {
    // The inner block closes the database before the file is removed.
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Each listed table must exist, because a DELETE on a missing one makes exec throw.
    for (auto table : sql::app_state_tables) {
      db.exec("CREATE TABLE " + sql::identifier(table) + " (id INTEGER PRIMARY KEY, v TEXT)");
    }
    // This table is not in app_state_tables (a second CREATE of the same name would throw), so it
    // shows that a save leaves other tables alone.
    db.exec("CREATE TABLE user_profiles (id INTEGER PRIMARY KEY, v TEXT)");
    db.exec("INSERT INTO pane_leaves (v) VALUES ('old-1'), ('old-2')");
    db.exec("INSERT INTO user_profiles (v) VALUES ('me')");
    const auto count = [&](std::string_view table) {
      SQLite::Statement query(db, "SELECT COUNT(*) FROM " + sql::identifier(table));
      query.executeStep();
      return query.getColumn(0).getInt();
    };
    // A snapshot save: every pane table emptied in one transaction, then the new rows.
    SQLite::Transaction save(db);
    // Both old pane_leaves rows go and one new row comes in, so the count is 1 and not 3. Without
    // the commit the transaction would roll back when destroyed, and the old rows would return.
    for (auto table : sql::app_state_tables) db.exec(sql::delete_all(table));
    db.exec("INSERT INTO pane_leaves (v) VALUES ('new')");
    save.commit();
    EXPECT_EQ(count("pane_leaves"), 1);
    EXPECT_EQ(count("code_panes"), 0);  // empty before, empty after
    EXPECT_EQ(count("user_profiles"), 1);
    db.exec(sql::delete_all(sql::user_profile_tables[0]));
    EXPECT_EQ(count("user_profiles"), 0);
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace kivo::persistence
