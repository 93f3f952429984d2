// A block list driven as a shell drives it: bytes through the escape-sequence processor, the
// hooks as the terminal model hands them on, every terminal event kept.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"

namespace kivo::test {

struct BlockSession {
  using Schedule = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

  // `schedule` gets the list's delayed work; by default it never runs.
  explicit BlockSession(terminal::model::block::BlockOptions options, Schedule schedule = {})
      : list(options, events_into(events, wakeups, std::move(schedule))) {}
  BlockSession(std::span<const terminal::model::blocks::RestoredItem> restored,
               terminal::model::block::BlockOptions options)
      : list(restored, options, events_into(events, wakeups, {})) {}

  // Events that keep every terminal event in `events`; wakeups always succeed and delayed work
  // never runs.
  static terminal::model::block::BlockEvents events_into(std::vector<terminal::model::TerminalEvent>& events) {
    return {.grid = {},
            .terminal = [&events](terminal::model::TerminalEvent e) { events.push_back(std::move(e)); },
            .wakeup = [] { return true; },
            .schedule = [](auto, auto) {}};
  }
  // The same, counting wakeups in `wakeups` and handing delayed work to `schedule` if it is set.
  static terminal::model::block::BlockEvents events_into(std::vector<terminal::model::TerminalEvent>& events,
                                                         int& wakeups, Schedule schedule) {
    auto result = events_into(events);
    result.wakeup = [&wakeups] { return ++wakeups, true; };
    if (schedule) result.schedule = std::move(schedule);
    return result;
  }

  void feed(std::string_view bytes) { processor.advance(list, bytes, replies); }

  // The shell's bootstrap up to its first user prompt, which shows `prompt_text`.
  void bootstrap(std::string_view prompt_text) {
    list.command_finished({0, "bootstrap-1"});
    list.set_bootstrap_stage(terminal::model::BootstrapStage::Bootstrapped);
    list.command_finished({0, "first-user-block"});
    ASSERT_EQ(list.bootstrap_stage(), terminal::model::BootstrapStage::PostBootstrapPrecmd);
    prompt(prompt_text);
  }
  void prompt(std::string_view text) {
    list.precmd({.pwd = "/home/me"});
    feed("\x1b]133;A\x07");
    feed(text);
    feed("\x1b]133;B\x07");
  }
  // A command sent from the input (the block starts as it is written to the shell), echoed and
  // running.
  void start(std::string_view command) {
    list.cache_prompt_and_start_active_block();
    feed(command);
    feed("\r\n");
    list.preexec({std::string(command)});
  }

  std::vector<terminal::model::TerminalEvent> events;
  int wakeups = 0;
  terminal::model::blocks::BlockList list;
  terminal::model::ansi::Processor processor;
  terminal::model::ansi::CollectingReplyWriter replies;
};

}  // namespace kivo::test
