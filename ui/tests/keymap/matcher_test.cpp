/*
 * Checks how key presses find their actions. A matcher takes one keystroke at a time with a view
 * and a context, and answers with a match, a pending sequence or nothing; it remembers the pending
 * keys of each view between calls. A keymap holds the bindings and answers lookups by custom tag,
 * context, action and name. Named actions let the tests tell which binding was chosen, and context
 * predicates decide which bindings apply.
 */
#include "keymap/matcher.h"

#include <gtest/gtest.h>

#include "event/event.h"

namespace kivoui::keymap {
namespace {

using P = ContextPredicate;

// An action that carries only a name, so that a test can read back which binding supplied it.
struct Named : ActionBase<Named> {
  explicit Named(std::string n) : name(std::move(n)) {}
  std::string name;
};

SharedAction act(std::string name) { return std::make_shared<Named>(std::move(name)); }
// Gives an empty text both for no match and for a pending sequence, so tests that need to tell
// these apart compare the kind instead. The cast is unchecked and holds because the tests that use
// it register only Named actions.
std::string name_of(const MatchResult& r) {
  return r.kind == MatchResult::Kind::matched ? static_cast<const Named&>(*r.action).name : "";
}
// Dereferences without a check, so the text must be a valid keystroke.
Keystroke ks(std::string_view text) { return *Keystroke::parse(text); }
KeymapContext ctx(std::initializer_list<std::string_view> ids) {
  KeymapContext c;
  for (auto id : ids) c.add(id);
  return c;
}

TEST(ContextPredicate, Evaluation) {
  KeymapContext a = ctx({"A"});
  KeymapContext ab = ctx({"A", "B"});
  KeymapContext empty;
  KeymapContext with_value;
  with_value.set("mode", "vim");
  struct Case {
    P predicate;
    // A reference, yet the contexts written inside the braces below stay valid: aggregate
    // initialisation with braces extends their lives to that of the array.
    const KeymapContext& context;
    bool expected;
  };
  // A key that is not set equals nothing, so equal is false and not_equal is true in the empty
  // context. In the last case X is missing, but A is present and B is not, so the right side makes
  // the whole predicate true.
  const Case cases[] = {
      {P::identifier("Vim"), ctx({"EditorView"}), false},
      {P::negate(P::identifier("Vim")), ctx({"EditorView"}), true},
      {P::equal("k", "v"), empty, false},
      {P::not_equal("k", "v"), empty, true},
      {P::equal("mode", "vim"), with_value, true},
      {P::not_equal("mode", "vim"), with_value, false},
      {P::negate(P::and_(P::identifier("A"), P::identifier("B"))), a, true},
      {P::negate(P::and_(P::identifier("A"), P::identifier("B"))), ab, false},
      {P::negate(P::or_(P::identifier("A"), P::identifier("B"))), ctx({"B"}), false},
      {P::negate(P::always(false)), empty, true},
      {P::negate(P::negate(P::identifier("A"))), a, true},
      {P::or_(P::identifier("X"), P::and_(P::identifier("A"), P::negate(P::identifier("B")))), a, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].predicate.eval(cases[i].context), cases[i].expected) << "case " << i;
    P copy = cases[i].predicate;  // deep copy evaluates the same
    EXPECT_EQ(copy.eval(cases[i].context), cases[i].expected) << "copy of case " << i;
  }
}

TEST(Matcher, PrecedenceUnderContextPredicates) {
  Matcher m;
  // The first two share keys and context, and the one added later wins. The third has the same
  // keys but applies in another context, so it does not compete with them.
  m.add_fixed_bindings({FixedBinding::make("ctrl-a", act("fixed-old"), P::identifier("Editor")),
                        FixedBinding::make("ctrl-a", act("fixed-new"), P::identifier("Editor")),
                        FixedBinding::make("ctrl-a", act("terminal"), P::identifier("Terminal")),
                        FixedBinding::make("shift-Z", act("shift-Z"), P::always())});
  EXPECT_EQ(name_of(m.push_keystroke(ks("ctrl-a"), {1}, ctx({"Editor"}))), "fixed-new");
  EXPECT_EQ(name_of(m.push_keystroke(ks("ctrl-a"), {1}, ctx({"Terminal"}))), "terminal");
  EXPECT_EQ(m.push_keystroke(ks("ctrl-a"), {1}, ctx({})).kind, MatchResult::Kind::none);
  // The binding is for shift with a capital Z and applies in any context, so this miss is due to
  // the letter's case alone, and the next one to the missing shift.
  EXPECT_EQ(m.push_keystroke(ks("shift-z"), {1}, ctx({})).kind, MatchResult::Kind::none);
  EXPECT_EQ(m.push_keystroke(ks("Z"), {1}, ctx({})).kind, MatchResult::Kind::none);

  EditableBinding editable("editor:select_all", {"Select all", std::nullopt}, Trigger::keys("ctrl-a"),
                           P::identifier("Editor"), act("editable"));
  m.add_editable_bindings({editable});
  EXPECT_EQ(name_of(m.push_keystroke(ks("ctrl-a"), {1}, ctx({"Editor"}))), "editable");
  // Unbinding the editable one hands its keys back to the fixed binding.
  m.set_custom_trigger("editor:select_all", Trigger::unbound());
  EXPECT_EQ(name_of(m.push_keystroke(ks("ctrl-a"), {1}, ctx({"Editor"}))), "fixed-new");
  // An empty optional drops the custom trigger and brings back the default ctrl-a, whereas
  // Trigger::unbound above leaves the binding without keys.
  m.set_custom_trigger("editor:select_all", std::nullopt);
  EXPECT_EQ(name_of(m.push_keystroke(ks("ctrl-a"), {1}, ctx({"Editor"}))), "editable");
}

bool disabled() { return false; }

// One matcher serves all the blocks below, so each starts from the state the previous one left
// behind; moving a block can change what is pending.
TEST(Matcher, MultiKeystrokeSequences) {
  Matcher m;
  FixedBinding off = FixedBinding::make("ctrl-k ctrl-x", act("disabled"), P::always());
  off.enabled = &disabled;
  m.add_fixed_bindings({FixedBinding::make("ctrl-k ctrl-c", act("comment"), P::identifier("EditorView")),
                        std::move(off)});
  KeymapContext editor = ctx({"EditorView"});
  EntityId view{7};

  EXPECT_EQ(m.push_keystroke(ks("ctrl-k"), view, editor).kind, MatchResult::Kind::pending);
  // A pending sequence waits indefinitely for its next keystroke.
  EXPECT_TRUE(m.has_pending(view));
  EXPECT_EQ(name_of(m.push_keystroke(ks("ctrl-c"), view, editor)), "comment");
  // The match used up the sequence, so ctrl-c on its own finds nothing.
  EXPECT_EQ(m.push_keystroke(ks("ctrl-c"), view, editor).kind, MatchResult::Kind::none);

  // A keystroke that breaks the sequence is not tried again on its own.
  EXPECT_EQ(m.push_keystroke(ks("ctrl-k"), view, editor).kind, MatchResult::Kind::pending);
  // The x is dropped together with the ctrl-k before it, so the next sequence has to start from
  // its first key.
  EXPECT_EQ(m.push_keystroke(ks("x"), view, editor).kind, MatchResult::Kind::none);
  EXPECT_FALSE(m.has_pending(view));

  // A changed context restarts the sequence.
  EXPECT_EQ(m.push_keystroke(ks("ctrl-k"), view, editor).kind, MatchResult::Kind::pending);
  // The comment binding would apply in this context too, since EditorView is still present. The
  // match fails only because the context is not equal to the one in which ctrl-k was pressed.
  EXPECT_EQ(m.push_keystroke(ks("ctrl-c"), view, ctx({"EditorView", "Vim"})).kind, MatchResult::Kind::none);

  // Views keep independent sequences.
  EXPECT_EQ(m.push_keystroke(ks("ctrl-k"), view, editor).kind, MatchResult::Kind::pending);
  // The second view has not seen ctrl-k, so its ctrl-c is a first keystroke and leaves the first
  // view's sequence alone.
  EXPECT_EQ(m.push_keystroke(ks("ctrl-c"), EntityId{8}, editor).kind, MatchResult::Kind::none);
  EXPECT_TRUE(m.has_pending(view));

  // Registering bindings drops every pending sequence.
  m.add_fixed_bindings({FixedBinding::make("f5", act("refresh"), P::always())});
  EXPECT_FALSE(m.has_pending(view));
  EXPECT_EQ(m.push_keystroke(ks("ctrl-c"), view, editor).kind, MatchResult::Kind::none);

  // A disabled binding is not even a prefix.
  EXPECT_EQ(m.push_keystroke(ks("ctrl-k"), view, ctx({})).kind, MatchResult::Kind::none);
}

TEST(Matcher, ExactMatchBeatsLongerBinding) {
  Matcher m;
  m.add_fixed_bindings({FixedBinding::make("ctrl-k ctrl-c", act("long"), P::always()),
                        FixedBinding::make("ctrl-k", act("short"), P::always())});
  // The short binding fires at once and nothing stays pending, so the longer one cannot be reached
  // while both apply.
  EXPECT_EQ(name_of(m.push_keystroke(ks("ctrl-k"), {1}, ctx({}))), "short");
}

TEST(Keymap, CustomTagsAndResolver) {
  Keymap keymap;
  // Set before the bindings are added, because tags are turned into keys at that point. Tag 16
  // becomes ctrl-c and is no longer found as a tag; tag 18 has no key and stays one.
  keymap.set_custom_tag_resolver([](CustomTag tag) -> std::optional<Keystroke> {
    if (tag == 16) return ks("ctrl-c");
    return std::nullopt;
  });
  keymap.add_fixed_bindings({FixedBinding::custom(16, act("copy"), "Copy", P::always()),
                             FixedBinding::custom(18, act("undo"), "Undo", P::always())});
  EXPECT_EQ(keymap.fixed_bindings()[0].trigger, Trigger{Trigger::Keystrokes{{ks("ctrl-c")}}});
  EXPECT_FALSE(keymap.binding_for_custom_tag(16, {}));
  ASSERT_TRUE(keymap.binding_for_custom_tag(18, {}));

  Keymap plain;
  EditableBinding paste("editor:paste", {"Paste", std::nullopt}, Trigger::custom(17), P::always(), act("paste"));
  plain.add_editable_bindings({paste});
  plain.set_custom_trigger("editor:paste", Trigger::keys("ctrl-v"));
  // The custom ctrl-v has replaced the trigger, but the lookup still finds the binding by its
  // default tag, which is kept as the replaced default.
  auto found = plain.binding_for_custom_tag(17, {});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->trigger(), Trigger::keys("ctrl-v"));
  EXPECT_EQ(*found->replaced_default(), Trigger::custom(17));
}

TEST(Keymap, BindingsForContextsInnermostWins) {
  Keymap keymap;
  keymap.add_fixed_bindings({FixedBinding::make("ctrl-w", act("root-close"), P::identifier("Root")),
                             FixedBinding::make("ctrl-w", act("pane-close"), P::identifier("Pane")),
                             FixedBinding::unbound("Palette A", act("a"), P::always()),
                             FixedBinding::unbound("Palette B", act("b"), P::always())});
  // Contexts are passed from the outermost to the innermost, and the result runs the other way,
  // newest binding first within each. The root's ctrl-w is missing because the pane's has taken
  // its keys; unbound entries have no keys to take, so they appear once per context.
  auto list = keymap.bindings_for_contexts({ctx({"Root"}), ctx({"Pane"})});
  std::vector<std::string> names;
  for (const auto& b : list) names.push_back(static_cast<const Named&>(*b.action()).name);
  // Innermost context first: its ctrl-w, both unbound entries; then the root's unbound ones again.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "pane-close", "b", "a"}));
}

TEST(Keymap, ToggleBindingsOfferOneOfThePair) {
  Keymap keymap;
  auto toggle = ToggleBindings::make("compact mode", act("toggle"), P::identifier("Appearance"), "Compact_Mode_Enabled");
  EXPECT_EQ(toggle.enable_description, "Enable compact mode");
  // One toggle adds two bindings, enable first and disable second. Both need Appearance, and the
  // flag picks between them, so exactly one is offered wherever Appearance is present.
  keymap.register_toggles({toggle});
  ASSERT_EQ(keymap.fixed_bindings().size(), 2u);
  const auto& enable = keymap.fixed_bindings()[0];
  const auto& disable = keymap.fixed_bindings()[1];
  EXPECT_TRUE(enable.context.eval(ctx({"Appearance"})));
  EXPECT_FALSE(disable.context.eval(ctx({"Appearance"})));
  EXPECT_FALSE(enable.context.eval(ctx({"Appearance", "Compact_Mode_Enabled"})));
  EXPECT_TRUE(disable.context.eval(ctx({"Appearance", "Compact_Mode_Enabled"})));
  EXPECT_EQ(*enable.group, "settings");
}

TEST(Keymap, ShortcutForDisplayPrefersLatestQualifying) {
  Keymap keymap;
  SharedAction save = act("save");
  FixedBinding off = FixedBinding::make("ctrl-alt-s", save, P::always());
  off.enabled = &disabled;
  // All three bindings share one action object. The newest, ctrl-alt-s, is disabled and gets
  // skipped, so the lookup settles on ctrl-shift-s, the next newest.
  keymap.add_fixed_bindings({FixedBinding::make("ctrl-s", save, P::always()),
                             FixedBinding::make("ctrl-shift-s", save, P::always()), std::move(off)});
  auto found = keymap.binding_for_action(*save, {});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->trigger(), Trigger::keys("ctrl-shift-s"));
  EXPECT_FALSE(keymap.binding_for_action(*act("other"), {}));
}

// The label of an action is the first keystroke of its newest enabled binding, whatever that
// binding's trigger; later keys of a sequence never show.
TEST(Keymap, KeystrokeForActionFollowsTheNewestEnabledBinding) {
  // Makes bindings whose names may repeat; the lookup below goes by name, so the order in which
  // they are added decides between namesakes.
  const auto named = [](std::string name, Trigger trigger, EnabledFn enabled = nullptr) {
    EditableBinding b(std::move(name), {"", std::nullopt}, std::move(trigger), P::always(), act("x"));
    b.enabled = enabled;
    return b;
  };
  Keymap keymap;
  keymap.set_custom_tag_resolver([](CustomTag tag) -> std::optional<Keystroke> {
    if (tag == 3) return ks("ctrl-shift-up");
    return std::nullopt;
  });
  keymap.add_editable_bindings({
      named("copy", Trigger::keys("ctrl-c")),
      named("copy", Trigger::keys("ctrl-shift-c")),
      named("copy", Trigger::keys("alt-c"), &disabled),
      named("chord", Trigger::keys("ctrl-k ctrl-c")),
      named("empty", Trigger::keys("ctrl-e")),
      named("empty", Trigger{Trigger::Keystrokes{}}),
      named("unbound", Trigger::unbound()),
      named("hide others", Trigger::standard(static_cast<std::uint8_t>(event::StandardAction::HideOtherApps))),
      named("paste", Trigger::standard(static_cast<std::uint8_t>(event::StandardAction::Paste))),
      named("close", Trigger::standard(static_cast<std::uint8_t>(event::StandardAction::Close))),
      named("up", Trigger::custom(4)),
  });
  // A custom tag without a key when added stays a tag; one the resolver knows labels through it.
  EXPECT_EQ(keymap.keystroke_label(Trigger::custom(3)), ks("ctrl-shift-up"));
  // For "copy" the disabled alt-c is passed over and ctrl-shift-c wins. For "empty" the newest
  // binding is enabled but has no keys, and the older ctrl-e is not used in its place. The
  // resolver knows tag 3 only, so "up" with tag 4 has no label, and "Copy" fails because names are
  // case-sensitive.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"copy", "Ctrl Shift C"},       {"chord", "Ctrl K"}, {"empty", std::nullopt}, {"unbound", std::nullopt},
      {"hide others", "Ctrl Alt H"},  {"paste", "V"},      {"close", std::nullopt}, {"up", std::nullopt},
      {"Copy", std::nullopt},
  };
  for (const auto& [name, label] : cases) EXPECT_EQ(keymap.keystroke_for_action(name), label) << name;
  // The custom trigger gives the newest "empty" binding a key again, so the same lookup now has a
  // label.
  keymap.set_custom_trigger("empty", Trigger::keys("f5"));
  EXPECT_EQ(keymap.keystroke_for_action("empty"), "F5");
}

}  // namespace
}  // namespace kivoui::keymap
