#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "search/command_palette_sources.h"
#include "search/search_mixer.h"
#include "../../../ui/tests/test_app.h"
#include "settings/safe_mode_settings.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/block/serialized_block.h"
#include "terminal/shared_session/sharer/block_list_share.h"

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

TEST(SharerNetwork, ScrollbackChoice) {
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
}

// Hears a sharer network's events.
struct ShareListener {
  std::vector<SharerNetworkEvent> events;
};

struct ShareFixture {
  kivoui::testing::TestApp t;
  std::shared_ptr<server::ServerApiProvider> api = std::make_shared<server::ServerApiProvider>("http://127.0.0.1:1");
  std::shared_ptr<server::AuthStateProvider> auth = std::make_shared<server::AuthStateProvider>("anon");
  std::optional<NetworkTaskConfig> started;  // set on the background thread, read after settling
  std::mutex mutex;

  // The model, and the listener subscribed to it before its queued events are flushed.
  std::pair<kivoui::core::ModelHandle<SharerNetwork>, kivoui::core::ModelHandle<ShareListener>> share(
      SharedTerminal& terminal, ScrollbackStart start, std::optional<std::uint64_t> limit,
      std::function<void(NetworkTaskConfig&)> task = nullptr) {
    return t.update([&](kivoui::core::AppContext& cx) {
      auto network = SharerNetwork::create(cx, terminal, start, {"title", std::nullopt, nlohmann::json{{"TERM", "x"}}},
                                           {limit, api, auth, [this, task](NetworkTaskConfig config) {
                                              if (task) task(config);
                                              std::lock_guard lock(mutex);
                                              started.emplace(std::move(config));
                                            }});
      auto listener = cx.add_model<ShareListener>([](auto&) { return ShareListener{}; });
      cx.update_model(listener, [&](ShareListener&, kivoui::core::ModelContext<ShareListener>& mc) {
        mc.subscribe<SharerNetworkEvent>(network, [](ShareListener& l, const SharerNetworkEvent& e, auto&) {
          l.events.push_back(e);
        });
      });
      return std::pair{network, listener};
    });
  }
  std::vector<SharerNetworkEvent> events(const kivoui::core::ModelHandle<ShareListener>& l) {
    return t.app->read([&](const kivoui::core::AppContext& cx) { return cx.read_model(l).events; });
  }
  template <class F>
  auto read(const kivoui::core::ModelHandle<SharerNetwork>& n, F&& f) {
    return t.app->read([&](const kivoui::core::AppContext& cx) { return f(cx.read_model(n)); });
  }
};

TEST(SharerNetwork, StartsTheTaskWithinTheLimitAndRefusesOverIt) {
  FakeTerminal terminal;
  terminal.raws = {"aaaa", "bb", "c"};
  terminal.shareable = {false, true, true};
  ShareFixture f;
  auto [network, listener] = f.share(terminal, scrollback_start::FromBeginning{}, std::nullopt,
                                     [](NetworkTaskConfig& c) { (void)c.to_model.send(sharer_event::FromNetwork{"joined"}); });
  f.t.run_until([&] { return !f.events(listener).empty(); });
  EXPECT_TRUE(f.read(network, [](const SharerNetwork& n) { return n.started(); }));
  EXPECT_EQ(f.read(network, [](const SharerNetwork& n) { return n.scrollback_limit(); }), 100'000'000u)
      << "no team limit";
  EXPECT_EQ(f.read(network, [](const SharerNetwork& n) { return n.scrollback_size(); }), 3u);
  {
    std::lock_guard lock(f.mutex);
    ASSERT_TRUE(f.started);
    EXPECT_EQ(f.started->scrollback.blocks.size(), 2u);
    EXPECT_EQ(f.started->init_block_id, "block-2");
    EXPECT_EQ(f.started->details.first_text, "title");
    EXPECT_EQ(f.started->server_api, f.api);
    EXPECT_EQ(f.started->auth_state, f.auth);
  }
  ASSERT_EQ(f.events(listener).size(), 1u);
  EXPECT_EQ(std::get<sharer_event::FromNetwork>(f.events(listener)[0]).message, "joined")
      << "the task's reports reach the model's subscribers";

  f.started.reset();
  auto [refused, refused_listener] = f.share(terminal, scrollback_start::LastBlockOnly{}, 0);
  EXPECT_FALSE(f.read(refused, [](const SharerNetwork& n) { return n.started(); }));
  ASSERT_EQ(f.events(refused_listener).size(), 1u);
  EXPECT_EQ(std::get<sharer_event::SharingRefused>(f.events(refused_listener)[0]).limit, 0u);
  // The last block alone fits a limit the whole scrollback would not.
  auto [last_only, last_listener] = f.share(terminal, scrollback_start::LastBlockOnly{}, 1);
  EXPECT_TRUE(f.read(last_only, [](const SharerNetwork& n) { return n.started(); }));
  EXPECT_TRUE(f.events(last_listener).empty());
  // A limit of zero turns sharing off, even for an empty scrollback.
  FakeTerminal empty;
  empty.raws = {""};
  empty.shareable = {true};
  auto [off, off_listener] = f.share(empty, scrollback_start::LastBlockOnly{}, 0);
  EXPECT_FALSE(f.read(off, [](const SharerNetwork& n) { return n.started(); }));
  ASSERT_EQ(f.events(off_listener).size(), 1u);
}

TEST(SharerNetwork, UpstreamMessagesReachTheNetworkTaskOnlyOnceEstablished) {
  FakeTerminal terminal;
  terminal.raws = {"a"};
  terminal.shareable = {true};
  ShareFixture f;
  auto [network, listener] = f.share(terminal, scrollback_start::LastBlockOnly{}, std::nullopt);
  f.t.run_until([&] {
    std::lock_guard lock(f.mutex);
    return f.started.has_value();
  });
  const auto update = [&](auto&& step) {
    f.t.update([&](kivoui::core::AppContext& cx) {
      cx.update_model(network, [&](SharerNetwork& n, auto&) { step(n.sends()); });
    });
  };
  update([](SharerSendPath& sends) {
    sends.send_upstream_message(
        terminal::shared_session::protocol::sharer_upstream::OrderedTerminalEventMessage{
            {0, terminal::shared_session::protocol::event_type::Resize{{24, 80}}}});
    sends.send_user_role_update("u1", terminal::shared_session::protocol::Role::Executor);
  });
  std::lock_guard lock(f.mutex);
  EXPECT_FALSE(f.started->from_model.try_recv()) << "nothing leaves before the server confirmed the session";
  update([](SharerSendPath& sends) {
    sends.set_state(ConnectionState::Established);
    sends.resend_unacknowledged_events(0);
    sends.send_user_role_update("u1", terminal::shared_session::protocol::Role::Executor);
  });
  EXPECT_EQ(f.started->from_model.try_recv().value_or(""),
            R"({"OrderedTerminalEvent":{"event_no":0,"event_type":{"Resize":{"window_size":{"num_rows":24,"num_cols":80}}}}})");
  EXPECT_EQ(f.started->from_model.try_recv().value_or(""), R"({"UpdateUserRole":{"user_uid":"u1","role":"Executor"}})");
}

TEST(SharerNetwork, SharesTheUserBlocksOfARealBlockList) {
  using namespace terminal::model;
  blocks::BlockList list(block::BlockOptions{.size = {24, 80, 8, 16}, .max_scroll_limit = 1000},
                         block::BlockEvents{.grid = {}, .terminal = [](TerminalEvent) {}, .wakeup = [] { return true; },
                                            .schedule = [](auto, auto) {}});
  ansi::Processor processor;
  ansi::CollectingReplyWriter replies;
  list.command_finished({0, "bootstrap-1"});
  list.set_bootstrap_stage(BootstrapStage::Bootstrapped);
  list.command_finished({0, "first-user-block"});
  list.precmd({.pwd = "/home/me"});
  list.cache_prompt_and_start_active_block();
  processor.advance(list, "echo hi\r\n", replies);
  list.preexec({"echo hi"});
  processor.advance(list, "hi\r\n", replies);
  list.command_finished({0, "next"});
  ASSERT_GE(list.blocks().size(), 3u);

  sync::FairMutex lock;
  BlockListShare terminal(lock, list, [] { return false; });
  const std::size_t first = first_shared_block(terminal, scrollback_start::FromBeginning{});
  EXPECT_EQ(list.blocks()[first].id(), "first-user-block") << "the bootstrap's blocks are not shared";
  ShareFixture f;
  auto [network, listener] = f.share(terminal, scrollback_start::FromBeginning{}, std::nullopt);
  EXPECT_EQ(f.read(network, [](const SharerNetwork& n) { return n.init_block_id(); }), "next");
  const auto shared = f.read(network, [](const SharerNetwork& n) { return n.scrollback(); });
  ASSERT_EQ(shared.blocks.size(), list.blocks().size() - first);
  auto record = block::SerializedBlock::from_json(shared.blocks[0].raw);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->id, "first-user-block");
}

// With safe mode on the scrollback a viewer joins with hides the secrets of its commands and
// output, whether a block is serialised at once or copied and serialised later.
TEST(SharerNetwork, WithSafeModeOnSharedBlocksHideTheirSecrets) {
  using namespace terminal::model;
  using terminal::safe_mode_settings::SafeModeMirror;
  struct Off {
    ~Off() { SafeModeMirror::instance().follow(false); }
  } off;
  blocks::BlockList list(block::BlockOptions{.size = {24, 80, 8, 16}, .max_scroll_limit = 1000},
                         block::BlockEvents{.grid = {}, .terminal = [](TerminalEvent) {}, .wakeup = [] { return true; },
                                            .schedule = [](auto, auto) {}});
  ansi::Processor processor;
  ansi::CollectingReplyWriter replies;
  list.set_bootstrap_stage(BootstrapStage::Bootstrapped);
  list.precmd({.pwd = "/home/me"});
  list.cache_prompt_and_start_active_block();
  processor.advance(list, "echo AKIAABCDEFGHIJKLMNOP\r\n", replies);
  list.preexec({"echo AKIAABCDEFGHIJKLMNOP"});
  processor.advance(list, "key \x1b[1mAKIAABCDEFGHIJKLMNOP\x1b[0m\r\n", replies);
  list.command_finished({0, "next"});
  sync::FairMutex lock;
  BlockListShare terminal(lock, list, [] { return false; });
  const auto texts = [&](bool copied) {
    std::string out;
    for (std::size_t i = 0; i < list.blocks().size(); ++i) {
      auto record = block::SerializedBlock::from_json(copied ? terminal.copy_block(i)() : terminal.serialized_block(i));
      EXPECT_TRUE(record);
      if (record) out += record->stylized_command + "|" + record->stylized_output + "|";
    }
    // The printed text: the styling around each cell left out.
    std::string printed;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] != '\x1b') {
        printed += out[i];
        continue;
      }
      while (i + 1 < out.size() && !(out[i + 1] >= 0x40 && out[i + 1] <= 0x7e && out[i + 1] != '[')) ++i;
      ++i;
    }
    return printed;
  };
  ASSERT_NE(texts(false).find("key AKIAABCDEFGHIJKLMNOP"), std::string::npos) << texts(false);
  SafeModeMirror::instance().follow(true);
  for (const bool copied : {false, true}) {
    const std::string shared = texts(copied);
    EXPECT_EQ(shared.find("AKIA"), std::string::npos) << shared;
    EXPECT_NE(shared.find("echo ********************"), std::string::npos) << shared;
    EXPECT_NE(shared.find("key ********************"), std::string::npos) << shared;
  }
}

TEST(SharerNetworkDeathTest, EmptyBlockListStops) {
  FakeTerminal empty;
  EXPECT_DEATH(first_shared_block(empty, scrollback_start::LastBlockOnly{}), "at least one block should exist");
}

using namespace search;

// A mixer of text items whose asynchronous queries run on threads; their outcomes come back
// through a channel that the test drains as the UI thread would.
struct Fixture {
  using Mixer = SearchMixer<std::string, int>;
  struct Delivery {
    std::function<void(Mixer::Outcome)> done;
    Mixer::Outcome outcome;
    std::shared_ptr<std::atomic<bool>> aborted;
  };
  std::pair<sync::Sender<Delivery>, sync::Receiver<Delivery>> channel = sync::unbounded<Delivery>();
  std::vector<std::thread> threads;
  int notifications = 0;
  std::vector<nlohmann::json> submitted;
  bool telemetry_enabled = true;
  Mixer mixer{Mixer::Deps{
      [this](Mixer::Work work, std::function<void(Mixer::Outcome)> done) {
        auto aborted = std::make_shared<std::atomic<bool>>(false);
        threads.emplace_back([work = std::move(work), done = std::move(done), aborted, tx = channel.first] {
          auto result = work();
          Mixer::Outcome outcome = query_outcome::Aborted{};
          if (result) outcome = std::move(*result);
          else outcome = result.error();
          (void)tx.send(Delivery{done, std::move(outcome), aborted});
        });
        return [aborted] { aborted->store(true); };
      },
      [this] { ++notifications; },
      QueryTelemetry{[this](std::string_view) { return telemetry_enabled; }, [] { return std::optional<std::string>(); },
                     [] { return std::string("anon"); },
                     [this](std::string_view, nlohmann::json p, auto, auto, auto) { submitted.push_back(std::move(p)); }},
      [](const int& e) { return nlohmann::json(e); }}};

  ~Fixture() {
    for (auto& t : threads) t.join();
  }
  // Waits for every started query and delivers its outcome.
  void settle() {
    for (auto& t : threads) t.join();
    threads.clear();
    // An abort is heard until the outcome is handed over, as the spawner promises: a query that
    // finished before its abort still reports nothing.
    while (auto d = channel.second.try_recv()) {
      d->done(d->aborted->load() ? Mixer::Outcome{query_outcome::Aborted{}} : std::move(d->outcome));
    }
  }
  static Mixer::Source fixed(std::string name) {
    return list_source<std::string, int>({name}, [](const std::string& s) { return s; });
  }
};

TEST(CommandPalette, SourcesAndTheirFilters) {
  Fixture f;
  f.mixer.register_source(Fixture::fixed("stale"), {FilterKind::Actions});
  f.mixer.set_query("");
  const auto palette = [&](bool second, PaletteSwitches switches) {
    std::optional<Fixture::Mixer::Source> more;
    if (second) more = Fixture::fixed("more actions");
    register_command_palette_sources(f.mixer, {Fixture::fixed("launch"), Fixture::fixed("sessions"),
                                               Fixture::fixed("drive"), Fixture::fixed("actions"), more},
                                     switches);
  };
  palette(false, {false, false, false});
  EXPECT_EQ(f.notifications, 1);
  EXPECT_EQ(f.mixer.source_count(), 3u) << "the reset dropped the stale source";
  EXPECT_EQ(f.mixer.results_under(FilterKind::Actions), std::vector<std::string>{"actions"});
  EXPECT_TRUE(f.mixer.results_under(FilterKind::Prompts).empty());
  EXPECT_TRUE(f.mixer.results_under(FilterKind::EnvironmentVariables).empty());
  EXPECT_TRUE(f.mixer.results_under(FilterKind::LaunchConfigurations).empty());

  palette(true, {true, true, true});
  EXPECT_EQ(f.mixer.results_under(FilterKind::Prompts), std::vector<std::string>{"drive"});
  EXPECT_EQ(f.mixer.results_under(FilterKind::EnvironmentVariables), std::vector<std::string>{"drive"});
  EXPECT_EQ(f.mixer.results_under(FilterKind::Actions), (std::vector<std::string>{"actions", "more actions"}));
  EXPECT_EQ(f.mixer.results_under(FilterKind::LaunchConfigurations), std::vector<std::string>{"launch"});
  EXPECT_EQ(filter_name(FilterKind::KivoDrive), "Kivo Drive");
}

TEST(SearchMixer, HistoryAnnouncedForItsSessionOnly) {
  Fixture f;
  f.mixer.set_query("");
  terminal::history::History history({}, {});
  using terminal::model::session::SessionId;
  const std::function<std::string(const terminal::history::HistoryEntry&)> to_item = [](const auto& e) { return e.command; };
  const std::function<Fixture::Mixer::Source(std::vector<std::string>)> make_source = [](std::vector<std::string> items) {
    return list_source<std::string, int>(std::move(items), [](const std::string& s) { return s; });
  };
  on_history_event(f.mixer, SessionId{1}, SessionId{2}, history, to_item, make_source);
  EXPECT_EQ(f.mixer.source_count(), 0u);
  EXPECT_EQ(f.notifications, 0);
  // Nothing loaded yet: an empty history source, and the observers still hear of it.
  on_history_event(f.mixer, SessionId{1}, SessionId{1}, history, to_item, make_source);
  ASSERT_EQ(f.mixer.sources_under(FilterKind::History).size(), 1u);
  EXPECT_TRUE(f.mixer.results_under(FilterKind::History).empty());
  EXPECT_EQ(f.notifications, 1);
  on_history_event(f.mixer, SessionId{1}, SessionId{1}, history, to_item, make_source);
  EXPECT_EQ(f.mixer.sources_under(FilterKind::History).size(), 2u) << "earlier sources stay registered";
}

TEST(SearchMixer, AChangedSourceIsQueriedAgainAndARunningQueryOfItIsAborted) {
  Fixture f;
  std::atomic<int> runs = 0;
  const SourceId id = f.mixer.register_source(
      {[&](const std::string& query) -> std::expected<std::vector<std::string>, int> {
         if (query == "fail") return std::unexpected(3);
         return std::vector<std::string>{query + std::to_string(++runs)};
       },
       true},
      {FilterKind::Workflows});
  f.mixer.set_query("ls");
  on_source_changed(f.mixer, id);  // the first query is still running: it is aborted
  EXPECT_TRUE(f.mixer.is_running(id));
  f.settle();
  EXPECT_EQ(runs, 2);
  ASSERT_TRUE(f.mixer.results(id));
  EXPECT_EQ(f.mixer.results(id)->size(), 1u);
  EXPECT_EQ(f.submitted.size(), 1u) << "the aborted query sends no telemetry";
  EXPECT_FALSE(f.mixer.is_running(id)) << "the returned callable ran";

  f.telemetry_enabled = false;
  f.mixer.set_query("fail");
  f.settle();
  ASSERT_TRUE(f.mixer.error(id)) << "with the event kind off the outcome is still handled";
  EXPECT_EQ(*f.mixer.error(id), 3);
  EXPECT_EQ(f.submitted.size(), 1u);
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
