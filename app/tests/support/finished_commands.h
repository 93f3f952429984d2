// A headless terminal model as a bootstrapped shell leaves it after a long session: `blocks`
// finished commands of `lines` output lines each, then a fresh prompt, all fed as bytes through
// the escape-sequence processor with the hooks the shell would send.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace kivo::test {

// Replays a shell session into a terminal model: prompts, echoed commands and output go through
// the processor as bytes, while the shell's hooks are called directly on the block list between
// them. The callbacks here supply the text and exit codes, and are used only while the constructor
// below runs. Every command prints the same output, since `line` is not told the block.
struct FinishedCommandsText {
  std::function<std::string(std::size_t block)> command = [](std::size_t b) { return "cmd" + std::to_string(b); };
  std::function<std::string(std::size_t line)> line = [](std::size_t l) { return std::to_string(l); };
  std::function<int(std::size_t block)> exit_code = [](std::size_t) { return 0; };
};

struct FinishedCommands {
  std::pair<terminal::EventListener, terminal::EventListenerReceivers> channels = terminal::make_event_listener();
  // Borrowed: the constructor hands ownership to `model`, so this is valid only as long as the
  // model lives.
  terminal::model::blocks::BlockList* list = nullptr;
  std::unique_ptr<terminal::model::TerminalModel> model;
  terminal::model::ansi::Processor processor;
  terminal::model::ansi::DiscardingReplyWriter replies;

  FinishedCommands(std::size_t blocks, std::size_t lines, const FinishedCommandsText& text = {}) {
    namespace m = terminal::model;
    const m::grid::GridSize size{40, 120, 8, 16};
    auto owned = std::make_unique<m::blocks::BlockList>(
        m::block::BlockOptions{.size = size, .max_scroll_limit = 10000},
        m::block::BlockEvents::from_listener(channels.first, [](m::grid::GridEvent) {}));
    list = owned.get();
    model = std::make_unique<m::TerminalModel>(channels.first, m::TerminalModelOptions{size}, std::move(owned), list);
    // Held to the end of the constructor; `prompt` relies on it and takes no lock itself.
    std::lock_guard guard(model->lock());
    list->command_finished({0, "bootstrap"});
    list->set_bootstrap_stage(m::BootstrapStage::Bootstrapped);
    // Built once for all blocks: 3 lines give "0\r\n1\r\n2\r\n" by default. The carriage return
    // matters, as a line feed alone would keep the column.
    std::string output;
    for (std::size_t l = 0; l < lines; ++l) output += text.line(l) + "\r\n";
    for (std::size_t b = 0; b < blocks; ++b) {
      prompt();
      list->cache_prompt_and_start_active_block();
      const std::string command = text.command(b);
      // The echo of the typed line, fed before `preexec` so that it precedes the command's output.
      processor.advance(*model, command + "\r\n", replies);
      list->preexec({command});
      processor.advance(*model, output, replies);
      list->command_finished({text.exit_code(b), "next"});
    }
    prompt();
  }

 private:
  void prompt() {
    list->precmd({.pwd = "/home/me"});
    // OSC 133 marks A and B, each ended by BEL, enclose the prompt text.
    processor.advance(*model, "\x1b]133;A\x07$ \x1b]133;B\x07", replies);
  }
};

}  // namespace kivo::test
