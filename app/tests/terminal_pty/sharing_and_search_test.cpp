#include <gtest/gtest.h>

#include <map>

#include "search/command_palette_sources.h"
#include "search/mixer_callbacks.h"
#include "terminal/shared_session/sharer/network.h"

namespace kivo {
namespace {

using namespace terminal::shared_session::sharer;

struct FakeTerminal final : SharedTerminal {
  std::vector<std::string> raws;
  std::vector<bool> shareable;
  sync::FairMutex mutex;
  sync::FairMutex& lock() override { return mutex; }
  std::size_t block_count() const override { return raws.size(); }
  bool is_shareable(std::size_t b) const override { return shareable[b]; }
  std::string serialized_block(std::size_t b) const override { return raws[b]; }
  std::string block_id(std::size_t b) const override { return "block-" + std::to_string(b); }
  bool alt_screen_active() const override { return false; }
};

TEST(SharerNetwork, ScrollbackChoiceAndLimit) {
  FakeTerminal terminal;
  terminal.raws = {"aaaa", "bb", "c"};
  terminal.shareable = {false, true, true};
  struct Case {
    ScrollbackStart start;
    std::size_t first;
  };
  for (auto [start, first] : {Case{scrollback_start::LastBlockOnly{}, 2}, Case{scrollback_start::FromBeginning{}, 1},
                              Case{scrollback_start::FromBlock{0}, 1}, Case{scrollback_start::FromBlock{9}, 2}}) {
    EXPECT_EQ(first_shared_block(terminal, start), first);
  }

  std::optional<NetworkTaskConfig> started;
  int refused = 0;
  auto deps = [&](std::optional<std::uint64_t> limit) {
    return SharerNetworkDeps{limit, [&](NetworkTaskConfig c) { started.emplace(std::move(c)); }, [&] { ++refused; }};
  };
  auto network = SharerNetwork::create(terminal, scrollback_start::FromBeginning{}, deps(std::nullopt));
  ASSERT_TRUE(network.started());
  EXPECT_EQ(network.scrollback_limit(), 100'000'000u);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->scrollback.blocks.size(), 2u);
  EXPECT_EQ(started->init_block_id, "block-2");
  EXPECT_EQ(network.scrollback_size(), 3u);

  started.reset();
  auto refused_network = SharerNetwork::create(terminal, scrollback_start::LastBlockOnly{}, deps(0));
  EXPECT_FALSE(refused_network.started());
  EXPECT_FALSE(started);
  EXPECT_EQ(refused, 1);
  // The last block alone fits a limit the whole scrollback would not.
  EXPECT_TRUE(SharerNetwork::create(terminal, scrollback_start::LastBlockOnly{}, deps(1)).started());
}

TEST(SharerNetworkDeathTest, EmptyBlockListStops) {
  FakeTerminal empty;
  EXPECT_DEATH(first_shared_block(empty, scrollback_start::LastBlockOnly{}), "at least one block should exist");
}

using namespace search;

// Records registrations.
struct RecordingMixer final : Mixer<std::string> {
  std::vector<std::pair<std::string, FilterSet>> sources;
  int resets = 0;
  int notifications = 0;
  void reset() override {
    ++resets;
    sources.clear();
  }
  SourceId register_source(std::string source, FilterSet filters) override {
    sources.emplace_back(std::move(source), std::move(filters));
    return next_source_id();
  }
  void notify() override { ++notifications; }
  void query_source(SourceId, bool) override {}
  std::vector<std::string> answering(FilterKind kind) const {
    std::vector<std::string> out;
    for (const auto& [name, filters] : sources) {
      if (filters.contains(kind)) out.push_back(name);
    }
    return out;
  }
};

TEST(CommandPalette, SourcesAndTheirFilters) {
  RecordingMixer mixer;
  mixer.sources.emplace_back("stale", FilterSet{FilterKind::Actions});
  register_command_palette_sources<std::string>(mixer, {"launch", "sessions", "drive", "actions", std::nullopt},
                                                {false, false, false});
  EXPECT_EQ(mixer.resets, 1);
  EXPECT_EQ(mixer.notifications, 1);
  EXPECT_EQ(mixer.answering(FilterKind::Actions), std::vector<std::string>{"actions"});
  EXPECT_TRUE(mixer.answering(FilterKind::Prompts).empty());
  EXPECT_TRUE(mixer.answering(FilterKind::EnvironmentVariables).empty());
  EXPECT_TRUE(mixer.answering(FilterKind::LaunchConfigurations).empty());

  register_command_palette_sources<std::string>(mixer, {"launch", "sessions", "drive", "actions", "more actions"},
                                                {true, true, true});
  EXPECT_EQ(mixer.answering(FilterKind::Prompts), std::vector<std::string>{"drive"});
  EXPECT_EQ(mixer.answering(FilterKind::EnvironmentVariables), std::vector<std::string>{"drive"});
  EXPECT_EQ(mixer.answering(FilterKind::Actions), (std::vector<std::string>{"actions", "more actions"}));
  EXPECT_EQ(mixer.sources.front().first, "launch");
  EXPECT_EQ(filter_name(FilterKind::KivoDrive), "Kivo Drive");
}

TEST(SearchMixer, HistoryAnnouncedForItsSessionOnly) {
  terminal::history::History history({}, {});
  RecordingMixer mixer;
  using terminal::model::session::SessionId;
  const std::function<std::string(const terminal::history::HistoryEntry&)> to_item = [](const auto& e) { return e.command; };
  const std::function<std::string(std::vector<std::string>)> make_source = [](std::vector<std::string> items) {
    return "history:" + std::to_string(items.size());
  };
  on_history_event(mixer, SessionId{1}, SessionId{2}, history, to_item, make_source);
  EXPECT_TRUE(mixer.sources.empty());
  EXPECT_EQ(mixer.notifications, 0);
  // Nothing loaded yet: an empty history source, and the observers still hear of it.
  on_history_event(mixer, SessionId{1}, SessionId{1}, history, to_item, make_source);
  ASSERT_EQ(mixer.sources.size(), 1u);
  EXPECT_EQ(mixer.sources[0].first, "history:0");
  EXPECT_EQ(mixer.sources[0].second, FilterSet{FilterKind::History});
  EXPECT_EQ(mixer.notifications, 1);
}

TEST(SearchMixer, QueryCompletion) {
  using Outcome = QueryOutcome<std::string, int>;
  std::vector<nlohmann::json> submitted;
  bool enabled = true;
  QueryTelemetry telemetry{[&](std::string_view) { return enabled; }, [] { return std::optional<std::string>("u1"); },
                           [] { return std::string("anon"); },
                           [&](std::string_view, nlohmann::json p, auto, auto, auto) { submitted.push_back(std::move(p)); }};
  std::vector<std::variant<int, std::vector<std::string>>> finished;
  int returned = 0;
  auto complete = [&](Outcome outcome) {
    on_query_completed<std::string, int>(
        std::move(outcome), 4, {FilterKind::History}, telemetry, [](const int& e) { return nlohmann::json(e); },
        [&](SourceId, std::variant<int, std::vector<std::string>> r) { finished.push_back(std::move(r)); },
        [&] { ++returned; });
  };
  complete(query_outcome::Aborted{});
  complete(query_outcome::Dropped{});
  EXPECT_TRUE(submitted.empty());
  EXPECT_TRUE(finished.empty());
  EXPECT_EQ(returned, 0);

  complete(std::vector<std::string>{"ls"});
  complete(7);
  ASSERT_EQ(submitted.size(), 2u);
  EXPECT_FALSE(submitted[0].contains("error"));
  EXPECT_EQ(submitted[1]["error"], 7);
  EXPECT_EQ(submitted[1]["filter"], nlohmann::json::array({0}));
  EXPECT_EQ(finished.size(), 2u);
  EXPECT_EQ(returned, 2);

  enabled = false;
  complete(std::vector<std::string>{});
  EXPECT_EQ(submitted.size(), 2u) << "a disabled event kind is not sent";
  EXPECT_EQ(finished.size(), 3u);
  EXPECT_EQ(returned, 3);
}

}  // namespace
}  // namespace kivo
