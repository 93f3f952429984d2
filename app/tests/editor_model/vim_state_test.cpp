/*
 * Feeds keys to the Vim key parser and compares the counted events that come back, along with its
 * mode, pending keys and register. The parser keeps its state between calls, so a later step in a
 * test builds on what the earlier ones left: a half-typed command, the last repeatable change or
 * the last character search. Plain characters go in one at a time through handle_char, while
 * escape and backspace go in by name through handle_special_key. Beyond fixed sequences, random
 * keys check that events stay within the count limit, and the debug texts and the aborts of the
 * character conversions are pinned down.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vim/vim_state.h"

namespace {

using namespace kivo::vim;
using namespace kivo::vim::event;

// Keys that complete no command add nothing, so three keys such as U"3dw" give a single event.
// Whatever is still pending after the last key stays in `state` for the next call.
std::vector<CountedVimEvent> feed(VimState& state, std::u32string_view keys) {
  std::vector<CountedVimEvent> events;
  for (char32_t c : keys) {
    if (auto e = state.handle_char(c)) events.push_back(std::move(*e));
  }
  return events;
}

// The mode is set explicitly, so the tests don't depend on the mode a new state starts in.
VimState normal() {
  VimState state;
  state.set_mode(VimMode::Normal);
  return state;
}

const MotionOperand word_operand(VimDirection direction, WordBound bound) {
  return MotionOperand{MotionType::Charwise, WordMotion{direction, bound, WordType::Default}};
}

// The count comes back beside the operation and not inside it, which is why several key orders can
// share one expected operation.
TEST(VimParser, CountsOperatorsAndRegisters) {
  struct Case {
    std::u32string keys;
    CountedVimEvent expected;
  };
  // Shared by the cases that differ in their count: 3dw and d3w both give 3, and in 2d3w the two
  // counts multiply to 6.
  const Operation dw{VimOperator::Delete, word_operand(VimDirection::Forward, WordBound::Start), '"', ""};
  // A 0 is a digit when a count is under way and a motion otherwise: d20w counts 20, d0 deletes to
  // the start of the line. cw runs to the word's end where dw runs to the next word's start. The
  // limit holds for the product of two counts too, so 9999d9999w stops at kMaxVimCount and not at
  // 99980001.
  const std::vector<Case> cases = {
      {U"3dw", {dw, 3}},
      {U"d3w", {dw, 3}},
      {U"2d3w", {dw, 6}},
      {U"d20w", {dw, 20}},
      {U"10j", {Navigate{CharacterMotion::Down}, 10}},
      {U"0", {Navigate{LineMotion::Start}, 1}},
      {U"d0", {Operation{VimOperator::Delete, MotionOperand{MotionType::Charwise, LineMotion::Start}, '"', ""}, 1}},
      {U"\"ayy", {Operation{VimOperator::Yank, LineOperand{}, 'a', ""}, 1}},
      {U"cw", {Operation{VimOperator::Change, word_operand(VimDirection::Forward, WordBound::End), '"', ""}, 1}},
      {U"cb", {Operation{VimOperator::Change, word_operand(VimDirection::Backward, WordBound::Start), '"', ""}, 1}},
      {U"3dd", {Operation{VimOperator::Delete, LineOperand{}, '"', ""}, 3}},
      {U"dj", {Operation{VimOperator::Delete, MotionOperand{MotionType::Linewise, CharacterMotion::Down}, '"', ""}, 1}},
      {U"gUiw", {Operation{VimOperator::Uppercase, VimTextObject{TextObjectInclusion::Inner, WordType::Default}, '"', ""}, 1}},
      {U"dgg", {Operation{VimOperator::Delete, MotionOperand{MotionType::Linewise, JumpToFirstLine{}}, '"', ""}, 1}},
      {U"d%", {Operation{VimOperator::Delete, MotionOperand{MotionType::Charwise, JumpToMatchingBracket{}}, '"', ""}, 1}},
      {U"[(", {Navigate{JumpToUnmatchedBracket{{BracketEnd::Closing, BracketType::Parenthesis}}}, 1}},
      {U"W", {Navigate{WordMotion{VimDirection::Forward, WordBound::Start, WordType::BigWord}}, 1}},
      // Counts past what fits in 32 bits count as none; large ones are held to the limit.
      {U"99999999999j", {Navigate{CharacterMotion::Down}, 1}},
      {U"999999j", {Navigate{CharacterMotion::Down}, kMaxVimCount}},
      {U"9999d9999w", {dw, kMaxVimCount}},
  };
  for (const Case& c : cases) {
    VimState state = normal();
    auto events = feed(state, c.keys);
    // Stops here on a wrong number of events, because the next check reads events[0]. The keys are
    // narrowed to char for the message, which works as they are ASCII.
    ASSERT_EQ(events.size(), 1u) << std::string(c.keys.begin(), c.keys.end());
    EXPECT_EQ(events[0], c.expected) << std::string(c.keys.begin(), c.keys.end()) << ": " << debug_text(events[0].event);
    // The register goes back to the default once a command is complete, even after "ayy, whose
    // event carries 'a'.
    EXPECT_EQ(state.register_name(), U'"');
  }

  // Pending state that goes nowhere resets without an event.
  for (std::u32string keys : {U"dy", U"gUU", U"\"1", U"z"}) {
    VimState state = normal();
    EXPECT_TRUE(feed(state, keys).empty()) << std::string(keys.begin(), keys.end());
  }
  VimState state = normal();
  feed(state, U"\"1");
  EXPECT_EQ(state.register_name(), U'"');
  // The x must act as a fresh command: neither the dropped register prefix nor its 1 may leak into
  // the register or the operation.
  EXPECT_EQ(feed(state, U"x").at(0).event, (VimEvent{Operation{VimOperator::Delete,
                                                     MotionOperand{MotionType::Charwise, CharacterMotion::Right}, '"', ""}}));
}

// One state runs through the whole test, so the order of the steps matters: each has to leave
// normal mode behind for the next.
TEST(VimParser, RepeatInsertReplaceAndFind) {
  VimState state = normal();
  // `.` before anything repeatable does nothing and keeps its key.
  EXPECT_TRUE(feed(state, U".").empty());
  // The key stays pending, hence the reset below before the next command is typed.
  EXPECT_EQ(state.keys(), ".");
  state.reset();

  // 3ihello, escape: the rest of the count repeats the text.
  feed(state, U"3ihello");
  auto escape = state.handle_special_key("escape");
  ASSERT_TRUE(escape);
  // The count is 3 - 1 = 2, since hello was already entered once while it was typed. In the same
  // way 2o leaves 1.
  EXPECT_EQ(*escape, (CountedVimEvent{InsertText{"hello", InsertPosition::AtCursor}, 2}));
  EXPECT_EQ(state.mode(), VimMode::Normal);
  feed(state, U"2ohi");
  EXPECT_EQ(*state.handle_special_key("escape"), (CountedVimEvent{InsertText{"hi", InsertPosition::LineBelow}, 1}));

  // 3rx then `.` and `5.`.
  auto replace = feed(state, U"3rx");
  // r gives an event of its own for the change of mode, and x gives the replacement, which carries
  // the count of 3.
  ASSERT_EQ(replace.size(), 2u);
  EXPECT_EQ(replace[0].event, (VimEvent{ChangeMode{{VimMode::Replace, InsertPosition::AtCursor}, VimMode::Normal}}));
  EXPECT_EQ(replace[1], (CountedVimEvent{ReplaceChar{U'x'}, 3}));
  EXPECT_EQ(feed(state, U".").at(0), (CountedVimEvent{ReplaceChar{U'x'}, 3}));
  // A count typed before `.` takes the place of the stored one; without it, as above, the stored 3
  // is used again.
  EXPECT_EQ(feed(state, U"5.").at(0), (CountedVimEvent{ReplaceChar{U'x'}, 5}));

  // A change collects what is typed after it, backspace included.
  feed(state, U"cwbax");
  state.handle_special_key("backspace");
  feed(state, U"z");
  state.handle_special_key("escape");
  // The typed text is kept inside the change itself: b, a, x, then backspace takes the x away and
  // z makes it baz.
  const auto& repeat = std::get<Operation>(state.last_repeatable()->event);
  EXPECT_EQ(repeat.replacement_text, "baz");

  // fx then `;` and `,`.
  feed(state, U"fx");
  EXPECT_EQ(feed(state, U";").at(0).event,
            (VimEvent{Navigate{FindCharMotion{VimDirection::Forward, FindCharDestination::AtChar, true, U'x'}}}));
  // `,` turns the direction of the search made with fx, while `;` keeps it.
  EXPECT_EQ(feed(state, U",").at(0).event,
            (VimEvent{Navigate{FindCharMotion{VimDirection::Backward, FindCharDestination::AtChar, true, U'x'}}}));

  // Visual mode ignores unknown keys and keeps a typed count; normal mode drops it.
  feed(state, U"v");
  EXPECT_EQ(state.mode(), VimMode::VisualCharwise);
  EXPECT_TRUE(feed(state, U"3z").empty());
  // The 3 typed before the ignored z still applies to l. The same keys at the end of the test, in
  // normal mode, give a count of 1.
  EXPECT_EQ(feed(state, U"l").at(0).count, 3u);
  EXPECT_EQ(feed(state, U"d").at(0).event, (VimEvent{VisualOperator{VimOperator::Delete, MotionType::Charwise, '"'}}));
  // An operator ends visual mode, so the keys below are read as normal mode commands.
  EXPECT_EQ(state.mode(), VimMode::Normal);
  EXPECT_TRUE(feed(state, U"3z").empty());
  EXPECT_EQ(feed(state, U"l").at(0).count, 1u);
}

// Any sequence of keys is handled: no key stops the program, and every event has a debug text.
TEST(VimParser, RandomKeysNeverStopTheParser) {
  // The fixed seed gives the same keys on each run, so a failure can be repeated.
  std::mt19937 random(23);
  VimState state;
  for (int i = 0; i < 100000; ++i) {
    std::optional<CountedVimEvent> event;
    const unsigned pick = random() % 100;
    if (pick == 0) {
      event = state.handle_special_key("escape");
    } else if (pick == 1) {
      event = state.handle_special_key("backspace");
    } else {
      // Picks 2 to 4 send a character outside ASCII; the other 95 in 100 send one from 0x08 to
      // 0x7e, which takes in control characters as well.
      event = state.handle_char(pick < 5 ? U'\u00e9' : static_cast<char32_t>(0x08 + random() % (0x7f - 0x08)));
    }
    if (event) {
      EXPECT_FALSE(debug_text(event->event).empty());
      EXPECT_LE(event->count, kMaxVimCount);
    }
    // Starts afresh once more than 64 keys are pending, so that one long unfinished sequence can't
    // take up the rest of the run.
    if (state.keys().size() > 64) state.reset();
  }
}

// Structs with named fields are written with braces, wrapped values with parentheses, and a
// missing character as None.
TEST(VimParser, DebugTextOfEvents) {
  EXPECT_EQ(debug_text(Navigate{CharacterMotion::Left}), "Navigate(Character(Left))");
  EXPECT_EQ(debug_text(ChangeMode{{VimMode::Insert, InsertPosition::AtCursor}, VimMode::Normal}),
            "ChangeMode { new: ModeTransition { mode: Insert, position: AtCursor }, old: Normal }");
  EXPECT_EQ(debug_text(ReplaceChar{std::nullopt}), "ReplaceChar(None)");
  EXPECT_EQ(debug_text(ReplaceChar{U'x'}), "ReplaceChar(Some('x'))");
  EXPECT_EQ(debug_text(Escape{}), "Escape");
  EXPECT_EQ(debug_text(VisualOperator{VimOperator::Yank, MotionType::Linewise, 'a'}),
            "VisualOperator { operator: Yank, motion_type: Linewise, register_name: 'a' }");
}

// Each call runs in a child process that has to die with a message matching the pattern, so
// callers must pass a character the conversion knows.
TEST(VimParserDeathTest, ConversionsRefuseCharactersOutsideTheirTables) {
  EXPECT_DEATH(vim_operator_from_char('a'), "invalid char for VimOperator: a");
  EXPECT_DEATH(text_object_type_from_char('q'), "Invalid char for TextObjectType: q");
  EXPECT_DEATH(word_motion_from_char('x'), "could not match character x with a word motion");
}

}  // namespace
