/*
 * Connects an input to the model and view that make up its prompt line. `attach_chip_prompt`
 * creates both and wires them: style and typed text flow from the input to the prompt, while menu
 * picks, focus and the same-line setting flow back. The handle it returns is what `on_new_prompt`
 * later uses to pass in each block's context, and `chip_prompt_snapshot` to read the prompt out
 * again.
 */
#include "terminal/input/chip_prompt.h"

#include <mutex>

#include "context_chips/prompt_display.h"
#include "log.h"
#include "presenter/presenter.h"
#include "terminal/shell/quote.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::input {

using context_chips::CurrentPrompt;
using context_chips::Prompt;

namespace {

// The chips take their colours from the input's terminal colours, so a new theme reaches them
// with the input's style.
context_chips::ChipStyle chip_style(const InputStyle& input) {
  // Only the `normal` palette is filled in; the rest of `terminal` keeps its defaults.
  model::grid::TerminalColors terminal;
  terminal.normal = input.palette;
  const context_chips::PromptColors colors = context_chips::PromptColors::from_theme(terminal);
  context_chips::ChipStyle style;
  style.font_family = input.font_family;
  style.font_size = input.font_size;
  style.line_height_ratio = input.line_height_ratio;
  style.text = input.prompt;
  style.colors = colors;
  style.menu.font_family = input.font_family;
  style.menu.text = input.text;
  // Full alpha keeps what lies beneath the menu from showing through, even if the palette colour
  // is translucent.
  style.menu.background = input.palette[0].with_alpha(255);
  style.menu.highlight = input.selection;
  return style;
}

// A branch picked in the prompt's menu: checked out in the session, as if typed. The name is one
// quoted word: git allows names such as "a;b" that would otherwise run a second command.
void check_out(Input& input, const std::string& branch, const CurrentPrompt& prompt, kivoui::core::ViewContext& cx) {
  // A pick made while the session can't take a command is dropped with a warning, not queued, so
  // the user has to pick again.
  if (!input.session_accepts_commands(cx.app)) {
    log::get("kivo::terminal::input")->warn("Tried to execute command but can_execute_command was false");
    return;
  }
  const auto& context = prompt.context();
  // Quoting rules differ between shells, so the session's own shell decides. Bash quoting is the
  // fallback when the prompt has no context yet or its context has no session.
  const terminal::ShellType shell = context && context->session ? context->session->shell : terminal::ShellType::Bash;
  // Nothing runs here: the command leaves as an input event, with `CommandSource::Prompt` telling
  // subscribers that it wasn't typed.
  input.emit(InputEvent{input_event::ExecuteCommand{"git checkout " + terminal::quote_for_shell(shell, branch),
                                                    CommandSource::Prompt}},
             cx);
}

}  // namespace

ChipPrompt attach_chip_prompt(Input& input, kivoui::core::ViewContext& cx,
                              std::optional<kivoui::core::ModelHandle<model::session::Sessions>> sessions) {
  // The result is unused; the call is made for its effect, ahead of creating the current prompt.
  context_chips::prompt_model(cx.app);
  ChipPrompt prompt = cx.app.add_model<CurrentPrompt>(
      [&](CurrentPrompt::Context& mc) { return CurrentPrompt::create(std::move(sessions), mc); });
  auto display = cx.app.add_view<context_chips::PromptDisplay>(cx.window_id(), [&](kivoui::core::ViewContext& dcx) {
    return context_chips::PromptDisplay(prompt, chip_style(input.style()), dcx);
  });
  // The input gets a function that builds a new `ChildView` on each call, while the display view
  // is created once and referred to by id. The callbacks here capture their handles by value
  // because they run after this function has returned.
  input.set_prompt([display](const kivoui::core::AppContext&) -> kivoui::elements::ElementPtr {
    return std::make_unique<kivoui::presenter::ChildView>(display.id());
  }, cx);
  // Sets the starting value; the observer below reads it again whenever the prompt changes.
  input.set_prompt_same_line(cx.app.read_model(prompt).same_line_prompt_enabled(), cx);
  cx.observe<Input>(prompt.id(), [prompt](Input& in, kivoui::EntityId, kivoui::core::ViewContext& icx) {
    in.set_prompt_same_line(icx.app.read_model(prompt).same_line_prompt_enabled(), icx);
    // Notifies even if the flag stayed the same, since the change may be in the chips, which need
    // a redraw too.
    icx.notify();
  });
  cx.subscribe_to<Input, context_chips::PromptDisplayEvent>(
      display.id(), [prompt](Input& in, const context_chips::PromptDisplayEvent& event, kivoui::core::ViewContext& icx) {
        if (const auto* chosen = std::get_if<context_chips::chip_event::Chosen>(&event.event)) {
          // The prompt is read when the pick arrives, so the branch is quoted for the shell of the
          // context held at that moment.
          check_out(in, chosen->value, icx.app.read_model(prompt), icx);
        }
        // The keys come back to the command once the menu is gone.
        if (const auto* toggled = std::get_if<context_chips::chip_event::MenuToggled>(&event.event); toggled && !toggled->open) {
          icx.focus(in.editor().id());
        }
      });
  // Style changes go to the view alone; the prompt model holds none of it.
  input.set_style_observer([display](const InputStyle& style, kivoui::core::AppContext& app) {
    app.update_view(display, [&](context_chips::PromptDisplay& d, kivoui::core::ViewContext& dcx) {
      d.set_style(chip_style(style), dcx);
    });
  });
  input.set_text_observer([prompt](const std::string& text, kivoui::core::AppContext& app) {
    app.update_model(prompt, [&](CurrentPrompt& p, CurrentPrompt::Context& pcx) { p.set_typed_command(text, pcx); });
  });
  return prompt;
}

// `on_new_prompt` calls this with the terminal model's lock held, so slow work added here would
// hold up whoever waits for that lock.
context_chips::PromptContext prompt_context_of(const model::block::Block& block,
                                               const model::session::Session* record) {
  context_chips::PromptContext context;
  context.session_id = block.session_id;
  context.working_directory = block.pwd;
  context.git_branch = block.git_branch;
  // The chip gets the last path component: "/home/u/envs/web" gives "web", and a value without a
  // slash is used whole. An empty value counts as no environment.
  if (block.virtual_env && !block.virtual_env->empty()) {
    const auto slash = block.virtual_env->rfind('/');
    context.virtual_environment = slash == std::string::npos ? *block.virtual_env : block.virtual_env->substr(slash + 1);
  }
  context.conda_environment = block.conda_env;
  if (record) {
    const auto& info = record->info();
    context_chips::ChipSession session;
    session.shell = info.shell.shell_type;
    // The block's home directory takes precedence; the session record's is used when the block has
    // none.
    session.record = context_chips::ChipSessionRecord{info.user, info.hostname, record->is_remote(),
                                                      block.home_dir ? block.home_dir : info.home_dir};
    session.path = info.path;
    session.aliases = info.aliases;
    context.session = std::move(session);
  } else if (block.shell_host) {
    // Without a record, the search path, aliases and remote flag keep their defaults. If the block
    // has no shell host either, the context has no session at all.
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
  // Declared outside the locked scope so that it outlives the lock. The update comes after the
  // release, so whatever it sets off can take the model's lock without deadlocking.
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
  // A snapshot needs two models: the application-wide `Prompt` for the configuration and this
  // session's prompt for its current state.
  const Prompt& configuration = app.read_model(app.get_singleton_model<Prompt>());
  return context_chips::PromptSnapshot::from_current_prompt(app.read_model(prompt), configuration).to_block_snapshot();
}

}  // namespace kivo::terminal::input
