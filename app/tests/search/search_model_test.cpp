/*
 * Checks the state behind a search: how a typed query is trimmed and paired with its filter, how
 * model updates reach observers, and how the new-session entries follow the available shells. The
 * model test runs in a `TestApp` and makes each change in an update of its own, so that
 * notifications can be counted one by one. The entries are a plain keyed container that each
 * effective rebuild fills afresh.
 */
#include "search/search_model.h"

#include <gtest/gtest.h>

#include "../../../ui/tests/test_app.h"
#include "search/new_session_entries.h"

namespace kivo::search {
namespace {

TEST(SearchModel, QueriesAreTrimmedOfUnicodeWhiteSpaceAndCarryTheActiveFilter) {
  struct Case {
    std::string_view typed;
    std::string trimmed;
  };
  // Some literals are split because a hex escape takes in every hex digit that follows: the `c` of
  // `caf` and the `b` would otherwise become part of the escape before them. Only the ends are
  // trimmed; the no-break space between `a` and `b` stays.
  const Case cases[] = {{"  git log \t", "git log"},
                        {" \n\r\v\f ", ""},
                        {"", ""},
                        {"\xc2\xa0\xe3\x80\x80" "caf\xc3\xa9\xe2\x80\x83", "caf\xc3\xa9"},  // NBSP, ideographic, em
                        {"a\xc2\xa0" "b", "a\xc2\xa0" "b"},
                        {"\xff x \xff", "\xff x \xff"}};  // stray bytes are kept, not trimmed
  for (const Case& c : cases) EXPECT_EQ(trim_query(c.typed), c.trimmed);

  EXPECT_EQ(mixer_query(" ls ", kNoActiveFilter).filters, FilterSet{});
  EXPECT_EQ(mixer_query(" ls ", 0).filters, FilterSet{FilterKind::History});
  EXPECT_EQ(mixer_query("ls", 10).filters, FilterSet{FilterKind::AgentModeHistory});
  // A code that names no filter gives an empty set, the same as no active filter, so the search is
  // not narrowed to history.
  EXPECT_EQ(mixer_query("ls", 200).filters, FilterSet{});
}

struct Observer {
  int notified = 0;
};

TEST(SearchModel, FilterAndResultUpdatesNotifyEveryTime) {
  kivoui::testing::TestApp t;
  using Model = SearchModel<std::string>;
  kivoui::core::ModelHandle<Model> model;
  kivoui::core::ModelHandle<Observer> observer;
  t.update([&](kivoui::core::AppContext& cx) {
    model = cx.add_model<Model>([](auto&) { return Model{}; });
    observer = cx.add_model<Observer>([&](kivoui::core::ModelContext<Observer>& ocx) {
      ocx.observe(model.id(), [](Observer& o, kivoui::EntityId, auto&) { ++o.notified; });
      return Observer{};
    });
    EXPECT_FALSE(cx.read_model(model).results.has_value());
  });
  t.update([&](kivoui::core::AppContext& cx) { set_search_filter(cx, model, true, 3); });
  // Repeats the call above with the same values; it must still notify, since the expected five
  // counts every one of the five updates.
  t.update([&](kivoui::core::AppContext& cx) { set_search_filter(cx, model, true, 3); });
  t.update([&](kivoui::core::AppContext& cx) { refresh_search_results<std::string>(cx, model, {"a", "b"}); });
  t.update([&](kivoui::core::AppContext& cx) { refresh_search_results<std::string>(cx, model, {}); });
  t.update([&](kivoui::core::AppContext& cx) { set_search_filter(cx, model, false, kNoActiveFilter); });
  t.update([&](kivoui::core::AppContext& cx) {
    const Model& m = cx.read_model(model);
    // An empty list is not the same as no value: before the first refresh `results` is unset, and
    // after a search without hits it holds an empty vector.
    EXPECT_EQ(m.results, std::vector<std::string>{});
    EXPECT_FALSE(m.filter_flag);
    EXPECT_EQ(m.active_filter, kNoActiveFilter);
    EXPECT_EQ(cx.read_model(observer).notified, 5);
  });
}

struct Shell {
  std::string path;
};

TEST(NewSessionEntries, FollowTheShellsAndTheTargetViewsBindings) {
  const auto bash = std::make_shared<const Shell>(Shell{"/bin/bash"});
  // The middle shell has no id and yields no entries, so the first rebuild gives two: one window
  // entry each for Bash and Zsh.
  std::vector<AvailableShellEntry<Shell>> shells = {
      {"bash", "Bash", bash}, {std::nullopt, "Unknown", nullptr}, {"zsh", "Zsh", nullptr}};
  NewSessionEntries<Shell> entries;
  rebuild_new_session_entries(entries, shells, {true, true, false, false});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at("new_window:bash")->label, "Create New Window: Bash");
  EXPECT_EQ(entries.at("new_window:bash")->shell, bash);

  rebuild_new_session_entries(entries, shells, {true, true, true, true});
  rebuild_new_session_entries(entries, shells, {true, true, true, true});
  // Two shells with six entries each: a window, a tab and four splits. The keys join the action
  // and the shell's id, so rebuilding with the same input adds nothing.
  EXPECT_EQ(entries.size(), 12u);
  const auto& right = *entries.at("split_right:zsh");
  EXPECT_EQ(right.label, "Split Pane Right: Zsh");
  EXPECT_EQ(right.kind, NewSessionKind::Split);
  EXPECT_EQ(right.direction, SplitDirection::Right);
  EXPECT_EQ(entries.at("new_tab:bash")->label, "Create New Tab: Bash");
  EXPECT_EQ(entries.at("split_left:bash")->direction, SplitDirection::Left);

  // With Bash gone and tabs off, Zsh alone leaves one window entry and four splits, making five.
  // The old Bash entries must disappear as well, so a rebuild cannot merely add to what is there.
  shells.erase(shells.begin());
  rebuild_new_session_entries(entries, shells, {true, true, false, true});
  EXPECT_EQ(entries.size(), 5u);
  EXPECT_FALSE(entries.contains("new_window:bash"));

  // Flag off or no target: the entries stay as they were.
  rebuild_new_session_entries(entries, {}, {false, true, true, true});
  // The shell list is empty here, so a rebuild that went ahead would have removed all five
  // entries.
  rebuild_new_session_entries(entries, {}, {true, false, true, true});
  EXPECT_EQ(entries.size(), 5u);
}

}  // namespace
}  // namespace kivo::search
