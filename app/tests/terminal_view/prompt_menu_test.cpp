// Copying a prompt: the one a block ran under, whole or a part of it, from the block's menu, and
// the one the input shows, from the prompt's own menu.
#include <set>

#include "view_session.h"

namespace kivo::terminal::view::testing {
namespace {

namespace item = action::menu_item;
using Part = action::PromptPart;

struct Prompted : ViewSession {
  using ViewSession::ViewSession;
  std::size_t feed_block(std::string_view command) {
    std::lock_guard guard(model->lock());
    list->cache_prompt_and_start_active_block();
    processor.advance(*model, std::string(command) + "\r\n", replies);
    list->preexec({std::string(command)});
    processor.advance(*model, "out\r\n", replies);
    list->command_finished({0, "next"});
    list->precmd({.pwd = "/home/me"});
    processor.advance(*model, "\x1b]133;A\x07$ \x1b]133;B\x07", replies);
    return list->blocks().size() - 2;
  }
  template <class F>
  void edit_block(std::size_t index, F&& f) {
    std::lock_guard guard(model->lock());
    f(*list->block_at_mut(index));
  }
  // A finished `make` run in ~/src, with no prompt snapshot; `more` sets the rest of its prompt.
  template <class F>
  std::size_t block_in_src(F&& more) {
    const std::size_t index = feed_block("make");
    edit_block(index, [&](model::block::Block& b) {
      b.pwd = "/home/me/src";
      b.home_dir = "/home/me";
      b.prompt_snapshot.reset();
      more(b);
    });
    return index;
  }
  std::string copy(action::PromptPosition position, Part part) {
    dispatch(TerminalAction(action::ContextMenu{item::CopyPrompt{position, part}}));
    return t.update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; });
  }
  std::vector<std::string> labels() {
    return read_view([](const TerminalView& v, const AppContext&) {
      std::vector<std::string> out;
      for (const auto& e : v.context_menu_entries()) out.push_back(e.is_separator() ? "-" : e.label);
      return out;
    });
  }
};

TEST(TerminalViewPrompt, ABlocksPromptCopiesWholeOrInParts) {
  Prompted s;
  s.at_prompt();
  const std::size_t index = s.block_in_src([](model::block::Block& b) {
    b.git_branch = "main";
    b.virtual_env = "/envs/py311";
    b.conda_env = "base";
  });
  const action::PromptPosition at{BlockIndex{index}};
  struct Case {
    Part::Kind part;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Part::Kind::EntirePrompt, "(base) (py311) ~/src git:(main)"},
      {Part::Kind::Pwd, "/home/me/src"},
      {Part::Kind::GitBranch, "main"},
      {Part::Kind::VirtualEnv, "py311"},
      {Part::Kind::CondaContext, "base"},
      // No snapshot: no chip value.
      {Part::Kind::ContextChip, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(s.copy(at, {c.part}), c.text) << static_cast<int>(c.part);
  // A directory beside the home directory is not in it; a path without "/" is kept whole;
  // a missing part copies the empty text rather than leaving the old clipboard.
  s.edit_block(index, [](model::block::Block& b) {
    b.pwd = "/home/meadow";
    b.virtual_env = "C:\\envs\\win";
    b.git_branch.reset();
    b.conda_env.reset();
  });
  EXPECT_EQ(s.copy(at, {Part::Kind::EntirePrompt}), "(C:\\envs\\win) /home/meadow");
  EXPECT_EQ(s.copy(at, {Part::Kind::GitBranch}), "");
  EXPECT_EQ(s.copy(action::PromptPosition{BlockIndex{999}}, {Part::Kind::Pwd}), "");
}

// Only a remote session's block says in its prompt where it ran; the session is the block's own,
// as the view's registry holds it.
TEST(TerminalViewPrompt, ARemoteSessionsBlockPromptStartsWithItsUserAndHost) {
  Prompted s;
  s.at_prompt();
  const std::size_t index = s.block_in_src([](model::block::Block& b) { b.session_id = 7; });
  const action::PromptPosition at{BlockIndex{index}};
  EXPECT_EQ(s.copy(at, {Part::Kind::EntirePrompt}), "~/src") << "an unknown session";
  model::session::SessionInfo info{.session_id = {7}, .user = "me", .hostname = "box"};
  bootstrap_session(s.t, *s.view, info);
  EXPECT_EQ(s.copy(at, {Part::Kind::EntirePrompt}), "~/src") << "a local session";
  info.session_type = model::session::SessionType::Remote;
  bootstrap_session(s.t, *s.view, info);
  EXPECT_EQ(s.copy(at, {Part::Kind::EntirePrompt}), "me@box:~/src");
}

TEST(TerminalViewPrompt, TheBlockMenuOffersItsPromptAndTheGitBranchOnlyWhereOneIsKnown) {
  Prompted s;
  s.at_prompt();
  const std::size_t index = s.feed_block("make");
  const auto prompt_labels = [&] {
    s.dispatch(TerminalAction(action::CloseContextMenu{}));
    s.dispatch(TerminalAction(action::BlockListContextMenu{action::menu_source::RegularBlockRightClick{{index}, {5, 5}}}));
    std::vector<std::string> out;
    const std::set<std::string> prompt_entries = {"Copy Prompt", "Copy Right Prompt", "Copy Working Directory",
                                                  "Copy Git Branch"};
    for (const auto& label : s.labels())
      if (prompt_entries.contains(label)) out.push_back(label);
    return out;
  };
  EXPECT_EQ(prompt_labels(), (std::vector<std::string>{"Copy Prompt", "Copy Working Directory"}));
  // The newest block records a branch: its entry appears, and copies the chosen block's branch.
  s.edit_block(index, [](model::block::Block& b) { b.git_branch = "feature"; });
  s.edit_block(index + 1, [](model::block::Block& b) { b.git_branch = "main"; });
  EXPECT_EQ(prompt_labels(), (std::vector<std::string>{"Copy Prompt", "Copy Working Directory", "Copy Git Branch"}));
  const auto entries = s.read_view([](const TerminalView& v, const AppContext&) { return v.context_menu_entries(); });
  for (const auto& e : entries) {
    if (e.label == "Copy Git Branch") s.dispatch(*e.action);
  }
  EXPECT_EQ(s.t.update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; }), "feature");
  EXPECT_FALSE(s.read_view([](const TerminalView& v, const AppContext&) { return v.open_context_menu_source().has_value(); }));
}

// The input's chip prompt: "Copy Prompt" takes the whole line, each chip entry its chip's value.
TEST(TerminalViewPrompt, ThePromptMenuCopiesTheInputsPromptAndItsChips) {
  Prompted s;
  s.at_prompt();
  s.dispatch(TerminalAction(action::PromptContextMenu{{4, 4}}));
  const auto entries = s.read_view([](const TerminalView& v, const AppContext&) { return v.context_menu_entries(); });
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].label, "Copy Prompt");
  EXPECT_TRUE(s.read_view([](const TerminalView& v, const AppContext&) {
    return std::holds_alternative<context_menu_source::Prompt>(*v.open_context_menu_source());
  }));
  // It ends with the way to the prompt editor, after a separator.
  ASSERT_GE(entries.size(), 3u);
  EXPECT_TRUE(entries[entries.size() - 2].is_separator());
  EXPECT_EQ(entries.back().label, "Edit Prompt");
  EXPECT_FALSE(entries.back().disabled);
  s.dispatch(*entries[0].action);
  const std::string whole = s.t.update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; });
  for (std::size_t i = 1; i + 1 < entries.size(); ++i) {
    if (entries[i].is_separator()) continue;
    EXPECT_TRUE(entries[i].label.starts_with("Copy ")) << entries[i].label;
    s.dispatch(*entries[i].action);
    const std::string chip = s.t.update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; });
    EXPECT_FALSE(chip.empty()) << entries[i].label;
    EXPECT_NE(whole.find(chip), std::string::npos) << entries[i].label << " in " << whole;
  }
}

// A viewer of someone else's session may copy its prompt, not change it.
TEST(TerminalViewPrompt, AViewerCannotEditTheSharersPrompt) {
  for (const auto status : {SharedSessionStatus::ActiveReader, SharedSessionStatus::ActiveExecutor}) {
    Prompted s(status);
    s.at_prompt();
    s.dispatch(TerminalAction(action::PromptContextMenu{{4, 4}}));
    const auto entries = s.read_view([](const TerminalView& v, const AppContext&) { return v.context_menu_entries(); });
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().label, "Edit Prompt");
    EXPECT_TRUE(entries.back().disabled) << static_cast<int>(status);
    EXPECT_FALSE(entries.front().disabled);
  }
}

}  // namespace
}  // namespace kivo::terminal::view::testing
