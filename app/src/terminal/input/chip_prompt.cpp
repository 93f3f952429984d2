#include "terminal/input/chip_prompt.h"

#include <mutex>

#include "log.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::input {

using context_chips::CurrentPrompt;
using context_chips::Prompt;

ChipPrompt attach_chip_prompt(Input& input, kivoui::core::ViewContext& cx, context_chips::PromptColors colors) {
  context_chips::prompt_model(cx.app);
  ChipPrompt prompt = cx.app.add_model<CurrentPrompt>(
      [](CurrentPrompt::Context& mc) { return CurrentPrompt::create(std::nullopt, mc); });
  input.set_prompt(
      [prompt, colors, last = std::make_shared<std::string>()](const kivoui::core::AppContext& app) {
        const Prompt& configuration = app.read_model(app.get_singleton_model<Prompt>());
        auto line = context_chips::prompt_line(app.read_model(prompt), configuration, colors);
        // What the user sees, for the log of a session that is looked into.
        if (std::string text = context_chips::line_text(line); text != *last) {
          log::get("kivo::terminal::input")->debug("Prompt line: {}", text);
          *last = std::move(text);
        }
        return line;
      },
      cx);
  cx.observe<Input>(prompt.id(), [](Input&, kivoui::EntityId, kivoui::core::ViewContext& icx) { icx.notify(); });
  input.set_text_observer([prompt](const std::string& text, kivoui::core::AppContext& app) {
    app.update_model(prompt, [&](CurrentPrompt& p, CurrentPrompt::Context& pcx) { p.set_typed_command(text, pcx); });
  });
  return prompt;
}

context_chips::PromptContext prompt_context_of(const model::block::Block& block,
                                               const model::session::Session* record) {
  context_chips::PromptContext context;
  context.session_id = block.session_id;
  context.working_directory = block.pwd;
  context.git_branch = block.git_branch;
  if (block.virtual_env && !block.virtual_env->empty()) {
    const auto slash = block.virtual_env->rfind('/');
    context.virtual_environment = slash == std::string::npos ? *block.virtual_env : block.virtual_env->substr(slash + 1);
  }
  context.conda_environment = block.conda_env;
  if (record) {
    const auto& info = record->info();
    context_chips::ChipSession session;
    session.shell = info.shell.shell_type;
    session.record = context_chips::ChipSessionRecord{info.user, info.hostname, record->is_remote(),
                                                      block.home_dir ? block.home_dir : info.home_dir};
    session.path = info.path;
    session.aliases = info.aliases;
    context.session = std::move(session);
  } else if (block.shell_host) {
    context_chips::ChipSession session;
    session.shell = block.shell_host->shell_type;
    session.record.user = block.shell_host->user;
    session.record.hostname = block.shell_host->hostname;
    session.record.home_directory = block.home_dir;
    context.session = std::move(session);
  }
  return context;
}

void on_new_prompt(kivoui::core::AppContext& app, const ChipPrompt& prompt, model::TerminalModel& model,
                   const model::blocks::BlockList& list, const model::session::Session* record) {
  context_chips::PromptContext context;
  {
    std::lock_guard guard(model.lock());
    context = prompt_context_of(list.active_block(), record);
  }
  app.update_model(prompt, [&](CurrentPrompt& p, CurrentPrompt::Context& pcx) {
    p.set_prompt_context(std::move(context), pcx);
  });
}

std::optional<model::block::PromptSnapshot> chip_prompt_snapshot(const kivoui::core::AppContext& app,
                                                                 const ChipPrompt& prompt) {
  const Prompt& configuration = app.read_model(app.get_singleton_model<Prompt>());
  return context_chips::PromptSnapshot::from_current_prompt(app.read_model(prompt), configuration).to_block_snapshot();
}

}  // namespace kivo::terminal::input
