// Keystrokes, standard actions, named and global actions and focus along the responder chain.
#include <gtest/gtest.h>

#include "elements/empty.h"
#include "presenter/presenter.h"
#include "test_app.h"

namespace kivoui::core {
namespace {

using keymap::ContextPredicate;
using keymap::FixedBinding;
using testing::TestApp;

struct Save : ActionBase<Save> {};
struct Close : ActionBase<Close> {};
struct Paste : ActionBase<Paste> {};

// Root > Pane > Editor, each in the keymap under its ui name (the default context); every view
// logs what reaches it.
struct Log {
  std::vector<std::string> lines;
};

// N plays no part in the behaviour; it makes three distinct view types, which action handlers need
// because they are registered by view type.
template <int N>
class Node : public View {
 public:
  Node(std::shared_ptr<Log> log, const char* name, std::optional<EntityId> child)
      : child_(child), log_(std::move(log)), name_(name) {}
  std::string_view ui_name() const override { return name_; }
  elements::ElementPtr render(const AppContext&) const override {
    if (child_) return std::make_unique<presenter::ChildView>(*child_);
    return std::make_unique<elements::Empty>();
  }
  // The id is empty when this view itself took the focus and set when a view below it did, which
  // the log shows as "(child)".
  void on_focus(std::optional<EntityId> focused, ViewContext&) override {
    log_->lines.push_back(std::string(name_) + (focused ? " focus(child)" : " focus"));
  }
  void on_blur(std::optional<EntityId> blurred, ViewContext&) override {
    log_->lines.push_back(std::string(name_) + (blurred ? " blur(child)" : " blur"));
  }
  void on_user_interaction(ViewContext&) override { log_->lines.push_back(std::string(name_) + " interaction"); }

  // An id holds no count, so a parent does not keep its child alive; Chain's handles do. Public
  // because the tests rewire it after creation.
  std::optional<EntityId> child_;

 private:
  std::shared_ptr<Log> log_;
  const char* name_;
};
using Root = Node<0>;
using Pane = Node<1>;
using Editor = Node<2>;

// The app is declared first and so destroyed last, after the handles. These handles keep the pane
// and the editor alive; resetting the last one releases its view at the next flush.
struct Chain {
  TestApp t;
  std::shared_ptr<Log> log = std::make_shared<Log>();
  WindowId window;
  std::optional<ViewHandle<Root>> root;
  std::optional<ViewHandle<Pane>> pane;
  std::optional<ViewHandle<Editor>> editor;

  Chain() {
    t.update([&](AppContext& cx) {
      // The window needs its root at once, but the pane needs the editor's id, so the root starts
      // without a child, the editor and pane follow, and the root is then pointed at the pane.
      auto [w, r] = cx.add_window<Root>({}, [&](ViewContext&) { return Root(log, "Root", std::nullopt); });
      window = w;
      root = r;
      editor = cx.add_view<Editor>(w, [&](ViewContext&) { return Editor(log, "Editor", std::nullopt); });
      pane = cx.add_view<Pane>(w, [&](ViewContext&) { return Pane(log, "Pane", editor->id()); });
      cx.update_view(*root, [&](Root& v, ViewContext& vc) {
        v.child_ = pane->id();
        vc.notify();
      });
    });
    // A separate update: the flush that ends the first one has run by the time the editor gets the
    // focus.
    t.update([&](AppContext& cx) { cx.focus(window, editor->id()); });
    log->lines.clear();
  }
  bool key(std::string_view keys, bool composing = false) {
    return t.window(window)->callbacks.event(testing::key_down(keys, "", composing));
  }
  void bind(std::vector<FixedBinding> bindings) {
    t.update([&](AppContext& cx) { cx.keymap().add_fixed_bindings(std::move(bindings)); });
  }
  template <class V, class A>
  void handle(const char* what) {
    // The log is captured as a shared pointer, but what as a bare pointer, so pass a string
    // literal: the app keeps the handler after this call.
    t.update([&](AppContext& cx) {
      cx.add_action<V, A>([log = log, what](V&, const A&, ViewContext&) { log->lines.push_back(what); });
    });
  }
};

TEST(Keystrokes, BoundActionsReachTheNearestHandler) {
  Chain c;
  c.bind({FixedBinding::make("ctrl-s", std::make_shared<Save>(), ContextPredicate::identifier("Root"))});
  c.handle<Editor, Save>("editor saves");
  c.handle<Root, Save>("root saves");
  // Bound only in the root's context: dispatched from the root, whose handler runs.
  EXPECT_TRUE(c.key("ctrl-s"));
  EXPECT_EQ(c.log->lines.front(), "root saves");

  c.log->lines.clear();
  // Both contexts now match ctrl-s; the binding nearer the focused editor goes first, and once it
  // is handled the root's is not tried.
  c.bind({FixedBinding::make("ctrl-s", std::make_shared<Save>(), ContextPredicate::identifier("Editor"))});
  EXPECT_TRUE(c.key("ctrl-s"));
  EXPECT_EQ(c.log->lines.front(), "editor saves");
  // A handled key tells every view of the focused chain about the interaction.
  EXPECT_EQ(c.log->lines, (std::vector<std::string>{"editor saves", "Root interaction", "Pane interaction", "Editor interaction"}));
}

TEST(Keystrokes, UnhandledInnerBindingFallsThroughOutwards) {
  Chain c;
  c.bind({FixedBinding::make("ctrl-w", std::make_shared<Close>(), ContextPredicate::identifier("Root")),
          FixedBinding::make("ctrl-w", std::make_shared<Save>(), ContextPredicate::identifier("Editor"))});
  c.handle<Root, Close>("root closes");  // nobody handles Save
  // Save from the editor's binding is tried first and finds no handler, so the same key goes on to
  // the root's binding for Close.
  EXPECT_TRUE(c.key("ctrl-w"));
  EXPECT_EQ(c.log->lines.front(), "root closes");
}

TEST(Keystrokes, PendingSequenceIsConsumedAndCompositionAddsImeOpen) {
  Chain c;
  c.bind({FixedBinding::make("ctrl-k ctrl-c", std::make_shared<Save>(), ContextPredicate::identifier("Editor")),
          FixedBinding::make("ctrl-d", std::make_shared<Close>(),
                             ContextPredicate::and_(ContextPredicate::identifier("Editor"),
                                                    ContextPredicate::negate(ContextPredicate::identifier("IMEOpen"))))});
  c.handle<Editor, Save>("editor saves");
  c.handle<Editor, Close>("editor closes");
  EXPECT_TRUE(c.key("ctrl-k"));  // pending: consumed, nothing dispatched
  // One notice per view of the chain, so the next dispatched action lands at index 3.
  EXPECT_EQ(c.log->lines.size(), 3u);  // only the interaction notices
  EXPECT_TRUE(c.key("ctrl-c"));
  EXPECT_EQ(c.log->lines[3], "editor saves");
  c.log->lines.clear();
  // While composing, IMEOpen joins the context and the negated condition fails. The key is not
  // consumed, so no interaction is reported either.
  EXPECT_FALSE(c.key("ctrl-d", /*composing=*/true));
  EXPECT_TRUE(c.log->lines.empty());
  EXPECT_TRUE(c.key("ctrl-d"));
}

// Alt is Meta for the bindings that name Meta, but only where no binding takes the Alt chord.
TEST(Keystrokes, AnAltChordNoBindingTakesReachesTheMetaBinding) {
  Chain c;
  // alt-b and alt-shift-< have no Alt binding and fall back to Meta. alt-d has both and the Alt
  // one wins. For alt-x the Alt binding sits in the outer root and still beats the Meta one in the
  // editor, so the search for Alt covers the whole chain before Meta is tried. ctrl-alt-b does not
  // turn into ctrl-meta-b.
  c.bind({FixedBinding::make("meta-b", std::make_shared<Save>(), ContextPredicate::identifier("Editor")),
          FixedBinding::make("alt-d", std::make_shared<Close>(), ContextPredicate::identifier("Editor")),
          FixedBinding::make("meta-d", std::make_shared<Save>(), ContextPredicate::identifier("Editor")),
          FixedBinding::make("alt-x", std::make_shared<Close>(), ContextPredicate::identifier("Root")),
          FixedBinding::make("meta-x", std::make_shared<Save>(), ContextPredicate::identifier("Editor")),
          FixedBinding::make("meta-shift-<", std::make_shared<Save>(), ContextPredicate::identifier("Editor")),
          FixedBinding::make("ctrl-meta-b", std::make_shared<Close>(), ContextPredicate::identifier("Editor"))});
  c.handle<Editor, Save>("meta");
  c.handle<Editor, Close>("alt");
  c.handle<Root, Close>("root alt");
  const std::pair<const char*, const char*> cases[] = {
      {"alt-b", "meta"}, {"alt-shift-<", "meta"}, {"alt-d", "alt"}, {"alt-x", "root alt"}, {"meta-b", "meta"}};
  for (auto [keys, reached] : cases) {
    c.log->lines.clear();
    EXPECT_TRUE(c.key(keys)) << keys;
    EXPECT_EQ(c.log->lines.front(), reached) << keys;
  }
  // Unbound chords stay the elements' (a terminal sends ESC and the key), Ctrl+Alt among them.
  for (const char* keys : {"alt-q", "ctrl-alt-b"}) {
    c.log->lines.clear();
    EXPECT_FALSE(c.key(keys)) << keys;
    EXPECT_TRUE(c.log->lines.empty()) << keys;
  }
}

TEST(StandardActions, PasteStopsAtTheInnermostOthersRunForEveryContext) {
  Chain c;
  auto paste = static_cast<std::uint8_t>(event::StandardAction::Paste);
  auto minimize = static_cast<std::uint8_t>(event::StandardAction::Minimize);
  auto bind = [&](std::uint8_t action, SharedAction a, const char* ctx) {
    // Made without a keystroke, then given a trigger holding the action's number, which is why the
    // enum is cast to a byte above.
    FixedBinding b = FixedBinding::unbound("", std::move(a), ContextPredicate::identifier(ctx));
    b.trigger = keymap::Trigger::standard(action);
    return b;
  };
  c.bind({bind(paste, std::make_shared<Paste>(), "Root"), bind(paste, std::make_shared<Paste>(), "Editor"),
          bind(minimize, std::make_shared<Close>(), "Root"), bind(minimize, std::make_shared<Close>(), "Editor")});
  c.handle<Editor, Paste>("editor pastes");
  c.handle<Root, Paste>("root pastes");
  c.handle<Editor, Close>("editor minimizes");
  c.handle<Root, Close>("root minimizes");
  // Both contexts bind Paste and both have handlers, yet the root's must stay out, or the text
  // would be pasted twice.
  c.t.app->dispatch_standard_action(c.window, event::StandardAction::Paste);
  EXPECT_EQ(c.log->lines.front(), "editor pastes");
  EXPECT_EQ(std::count(c.log->lines.begin(), c.log->lines.end(), "root pastes"), 0);
  c.log->lines.clear();
  c.t.app->dispatch_standard_action(c.window, event::StandardAction::Minimize);
  // Minimize is dispatched from each matching context, innermost first.
  EXPECT_EQ(c.log->lines, (std::vector<std::string>{"editor minimizes", "root minimizes"}));
}

TEST(NamedActions, HandledBelowIsNotPropagatedAndGlobalsRunLastRegisteredFirst) {
  Chain c;
  c.t.update([&](AppContext& cx) {
    cx.add_named_action<Editor>("workspace:save", [&](Editor&, const AnyBox&, ViewContext&) {
      c.log->lines.push_back("editor");
      // True marks the action as handled, which keeps it from the pane; the global handlers run
      // regardless.
      return true;
    });
    cx.add_named_action<Pane>("workspace:save", [&](Pane&, const AnyBox&, ViewContext&) {
      c.log->lines.push_back("pane");
      return true;
    });
    cx.add_global_action("workspace:save", [&](const AnyBox&, AppContext&) { c.log->lines.push_back("G1"); });
    cx.add_global_action("workspace:save", [&](const AnyBox&, AppContext&) { c.log->lines.push_back("G2"); });
  });
  bool handled = c.t.update([&](AppContext& cx) {
    return cx.dispatch_action_on_path(c.window, cx.responder_chain(c.window), "workspace:save", AnyBox::make(1));
  });
  EXPECT_TRUE(handled);
  EXPECT_EQ(c.log->lines, (std::vector<std::string>{"editor", "G2", "G1"}));
}

TEST(Actions, NoHandlersMeansNoUpdate) {
  Chain c;
  c.t.update([&](AppContext& cx) {
    auto depth = cx.update_depth();
    // Save has no handler yet, so the dispatch finds nobody and must leave the update depth as it
    // was.
    EXPECT_FALSE(cx.dispatch_action_any(c.window, cx.responder_chain(c.window), Save{}));
    EXPECT_EQ(cx.update_depth(), depth);
    // The first handler registered for a pair stays.
    cx.add_action<Editor, Save>([&](Editor&, const Save&, ViewContext&) { c.log->lines.push_back("first"); });
    cx.add_action<Editor, Save>([&](Editor&, const Save&, ViewContext&) { c.log->lines.push_back("second"); });
    EXPECT_TRUE(cx.dispatch_action_any(c.window, cx.responder_chain(c.window), Save{}));
    // A registered handler is no use without a view in the chain to receive the action.
    EXPECT_FALSE(cx.dispatch_action_any(c.window, {}, Save{}));
  });
  EXPECT_EQ(c.log->lines, (std::vector<std::string>{"first"}));
}

TEST(Focus, MovesWithBlurThenFocusAlongTheChains) {
  Chain c;
  c.t.update([&](AppContext& cx) { cx.focus(c.window, c.pane->id()); });
  // The old chain is told first, from the editor outwards, and then the new one from the pane.
  // Pane and root belong to both and so hear a blur and a focus.
  EXPECT_EQ(c.log->lines, (std::vector<std::string>{"Editor blur", "Pane blur(child)", "Root blur(child)", "Pane focus",
                                                    "Root focus(child)"}));
  c.log->lines.clear();
  c.t.update([&](AppContext& cx) {
    cx.focus(c.window, c.pane->id());  // already focused: nothing
    EXPECT_TRUE(cx.view_contains_focus(c.window, c.root->id()));
    // A view contains the focus when it is focused or has the focused view below it; the editor
    // lies below the pane.
    EXPECT_FALSE(cx.view_contains_focus(c.window, c.editor->id()));
  });
  EXPECT_TRUE(c.log->lines.empty());
}

TEST(Focus, ReleasingTheFocusedViewFocusesTheRoot) {
  Chain c;
  EntityId editor = c.editor->id();
  c.t.update([&](AppContext& cx) {
    // The pane lets go of its child first, so that no render refers to the released editor.
    cx.update_view(*c.pane, [](Pane& p, ViewContext& vc) {
      p.child_.reset();
      vc.notify();
    });
  });
  c.editor.reset();  // the last handle: released at the next flush
  // An empty update is enough, since its closing flush does the release.
  c.t.update([](AppContext&) {});
  c.t.app->read([&](const AppContext& cx) {
    EXPECT_EQ(cx.focused_view(c.window), c.root->id());
    EXPECT_FALSE(cx.has_view(c.window, editor));
  });
  EXPECT_EQ(c.log->lines.front(), "Editor blur");
}

}  // namespace
}  // namespace kivoui::core
