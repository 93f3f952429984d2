/*
 * Checks the JSON form of buffer operations from both sides: the exact text encode_operation
 * writes, and which texts decode_operation takes or refuses and with what message. The tests build
 * on each other: the first pins the output byte by byte, so later ones can compare two operations
 * by their encoded texts. From there they move to looser input forms, then character and number
 * limits, then refusals, and end with decode_operations, which handles a whole batch. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "editor/view/model/buffer/wire.h"

namespace {

using namespace kivo::editor::buffer;

// The first test spells these values out in its expected string, so a change here must be made
// there too. Start and end differ in both id and offset, so swapping them would show in that text.
EditOperation sample_edit(std::string text) {
  EditOperation edit;
  edit.lamport_timestamp = Lamport{ReplicaId("a"), 7};
  edit.versions.observe(Lamport{ReplicaId("a"), 6});
  edit.start_id = Lamport{ReplicaId("0"), 0};
  edit.start_character_offset = 2;
  edit.end_id = Lamport{ReplicaId("a"), 3};
  edit.end_character_offset = 1;
  edit.new_text = std::move(text);
  return edit;
}

// Encodes, decodes and encodes again. If decoding fails, the expectation records it and the result
// is an empty string, which matches no encoded operation, so the caller's comparison fails as
// well.
std::string round_trip(const Operation& operation) {
  const std::string text = encode_operation(operation);
  auto decoded = decode_operation(text);
  EXPECT_TRUE(decoded) << decoded.error();
  return decoded ? encode_operation(*decoded) : std::string();
}

TEST(EditorWire, WritesCompactTaggedJsonInFieldOrder) {
  EXPECT_EQ(encode_operation(sample_edit("\"\\\t\x01\u00e9")),
            R"({"Edit":{"lamport_timestamp":{"replica_id":"a","value":7},"versions":{"a":6},)"
            R"("start_id":{"replica_id":"0","value":0},"start_character_offset":2,)"
            R"("end_id":{"replica_id":"a","value":3},"end_character_offset":1,"new_text":"\"\\\t\u0001)"
            "\u00e9\"}}");
  // An empty version vector is still written, as {}, rather than left out.
  EXPECT_EQ(encode_operation(UndoOperation{Lamport{ReplicaId("b"), 9}, {}, {4, 5}}),
            R"({"Undo":{"lamport_timestamp":{"replica_id":"b","value":9},"versions":{},"operations":[4,5]}})");
  // Covers both shapes of an anchor: the start and end carry no data and are bare strings, while a
  // middle one is an object holding its fields.
  UpdateSelectionsOperation update{Lamport{ReplicaId("c"), 1}, {}};
  update.selections.push_back(RemoteSelection{Anchor::start(), Anchor::start(), false});
  update.selections.push_back(
      RemoteSelection{Anchor::middle(Lamport{ReplicaId("c"), 0}, 3, Bias::Right), Anchor::end(), true});
  EXPECT_EQ(encode_operation(update),
            R"({"UpdateSelections":{"lamport_timestamp":{"replica_id":"c","value":1},"selections":[)"
            R"({"selection":{"start":"Start","end":"Start","reversed":false}},)"
            R"({"selection":{"start":{"Middle":{"insertion_id":{"replica_id":"c","value":0},"offset":3,)"
            R"("bias":"Right"}},"end":"End","reversed":true}}]}})");

  // Every kind reads back to what was written, numbers exact to the top of 64 bits.
  EditOperation largest = sample_edit("");
  // 2^64 - 1 has no exact double, so a reader that went through floating point would change the
  // number and the texts would differ.
  largest.end_character_offset = std::numeric_limits<std::uint64_t>::max();
  for (const Operation& operation : {Operation(sample_edit("x\ny")), Operation(largest), Operation(update),
                                     Operation(UndoOperation{Lamport{ReplicaId("b"), 2}, {}, {}})}) {
    EXPECT_EQ(round_trip(operation), encode_operation(operation));
  }
}

TEST(EditorWire, ReadsTheAlternativeFormsTheFormatAllows) {
  // A record as an array of its fields, white space between tokens, an unknown key skipped,
  // a Lamport as a pair, unit variants as one-member objects holding null.
  const std::string edit =
      R"( {"Edit":[ ["a",7], {"a":6,"b":1,"a":5}, {"replica_id":"0","value":0}, 2,)"
      R"( {"value":3,"replica_id":"a"}, 1, "hi" ]} )";
  auto decoded = decode_operation(edit);
  ASSERT_TRUE(decoded) << decoded.error();
  const auto& read = std::get<EditOperation>(*decoded);
  EXPECT_EQ(read.lamport_timestamp, (Lamport{ReplicaId("a"), 7}));
  // 6 comes first in the text and 5 last, so 5 shows that the last entry wins, not the highest. A
  // record's repeated field, by contrast, is an error.
  EXPECT_EQ(read.versions.get(ReplicaId("a")), 5u);  // the later of a repeated replica
  EXPECT_EQ(read.versions.get(ReplicaId("b")), 1u);
  EXPECT_EQ(read.new_text, "hi");

  // The unknown member holds a nested array and object, so the reader must step over a complete
  // value to find the closing braces.
  auto extra = decode_operation(R"({"Edit":{"lamport_timestamp":["a",1],"versions":{},"start_id":["0",0],)"
                                R"("start_character_offset":0,"end_id":["0",0],"end_character_offset":0,)"
                                R"("new_text":"","comment":[1,{"x":null}]}})");
  ASSERT_TRUE(extra) << extra.error();

  auto anchors = decode_operation(R"({"UpdateSelections":{"lamport_timestamp":["c",1],"selections":[)"
                                  R"({"selection":{"start":{"Start":null},"end":{"End":null},"reversed":false}},)"
                                  R"({"selection":[{"Middle":[["c",0],4,{"Left":null}]},"End",true]}]}})");
  ASSERT_TRUE(anchors) << anchors.error();
  const auto& selections = std::get<UpdateSelectionsOperation>(*anchors).selections;
  // Must stop the test on a mismatch, since the lines below index both elements.
  ASSERT_EQ(selections.size(), 2u);
  EXPECT_EQ(selections[0].start, Anchor::start());
  EXPECT_EQ(selections[0].end, Anchor::end());
  EXPECT_EQ(selections[1].start, Anchor::middle(Lamport{ReplicaId("c"), 0}, 4, Bias::Left));
  EXPECT_TRUE(selections[1].reversed);
}

TEST(EditorWire, TextsOfEveryCharacterWidthAndEscapeReadBackAndIllFormedUtf8IsRefused) {
  // Plain texts of one- to four-byte characters, and texts that need escapes.
  for (const std::string text : {"x", "\xC3\xA9", "\xE2\x82\xAC\xF0\x9D\x84\x9E", "a\"b\\c\n\x01\x7F", ""}) {
    const EditOperation edit = sample_edit(text);
    EXPECT_EQ(round_trip(edit), encode_operation(edit));
    // Looks at the decoded text itself: if the encoder lost a character, both encodings above
    // would still agree.
    auto decoded = decode_operation(encode_operation(edit));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::get<EditOperation>(*decoded).new_text, text);
  }
  // A text escaped where it need not be reads as the plain one.
  std::string escaped = encode_operation(sample_edit("xy"));
  escaped.replace(escaped.find("\"xy\""), 4, "\"\\u0078y\"");
  auto decoded = decode_operation(escaped);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(std::get<EditOperation>(*decoded).new_text, "xy");

  // Truncated, overlong, surrogate, beyond U+10FFFF, a stray continuation byte, a raw control.
  for (const std::string bad : {"\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                "\xF0\x80\x80\xAF", "\x80", "\xF5\x80\x80\x80", "a\tb"}) {
    std::string text = encode_operation(sample_edit("xy"));
    // The bytes are spliced into finished JSON, so they reach the decoder without passing through
    // the encoder. For example, C0 AF would spell the slash 2F in two bytes, ED A0 80 would be
    // U+D800, and a lone C3 runs straight into the closing quote.
    text.replace(text.find("\"xy\""), 4, "\"" + bad + "\"");
    EXPECT_FALSE(decode_operation(text)) << testing::PrintToString(bad);
  }
  // Numbers: a leading zero and a sign are not the plain form; zero itself is.
  const std::string undo_head = R"({"Undo":{"lamport_timestamp":["b",1],"versions":{},"operations":)";
  EXPECT_FALSE(decode_operation(undo_head + "[01]}}"));
  // Minus zero counts as 0 even though the field is unsigned, while -1 is refused in the next
  // test.
  auto zero = decode_operation(undo_head + "[0,-0,18446744073709551615]}}");
  ASSERT_TRUE(zero) << zero.error();
  EXPECT_EQ(std::get<UndoOperation>(*zero).operations,
            (std::vector<std::uint64_t>{0, 0, std::numeric_limits<std::uint64_t>::max()}));
  // 1e2 equals the whole number 100, but the exponent form is still refused.
  EXPECT_FALSE(decode_operation(undo_head + "[1e2]}}"));
}

TEST(EditorWire, RefusesMalformedOperations) {
  // Holds six of the seven fields, leaving out new_text. The two heads below stop right before a
  // value, so each case adds that value and the closing brackets.
  const std::string edit_fields = R"("lamport_timestamp":["a",1],"versions":{},"start_id":["0",0],)"
                                  R"("start_character_offset":0,"end_id":["0",0],"end_character_offset":0)";
  const std::string undo_head = R"({"Undo":{"lamport_timestamp":["b",1],"versions":{},"operations":)";
  const std::string anchor_head = R"({"UpdateSelections":{"lamport_timestamp":["c",1],"selections":[{"selection":)";
  // The message is compared in full, so rewording an error in the decoder means updating the cases
  // here.
  struct Case {
    std::string text;
    std::string error;
  };
  // The number cases differ in kind: -1 is an integer with a bad value, while
  // 18446744073709551616, one past the 64-bit maximum, is reported as floating point and so as a
  // wrong type. In array form an eighth element is an error, unlike an unknown key in object form.
  const std::vector<Case> cases = {
      {R"({"Edit":[["a",1],{},["0",0],0,["0",0],0]})", "invalid length 6, expected struct EditOperation with 7 elements"},
      {R"({"Edit":[["a",1],{},["0",0],0,["0",0],0,"",""]})", "trailing characters"},
      {"{\"Edit\":{" + edit_fields + "}}", "missing field `new_text`"},
      {R"({"Edit":{"versions":{},"versions":{}}})", "duplicate field `versions`"},
      {R"("Edit")", "invalid type: unit variant, expected newtype variant"},
      {R"({"Insert":{}})", "unknown variant `Insert`, expected one of `Edit`, `Undo`, `UpdateSelections`"},
      {R"({"Undo":{},"Edit":{}})", "expected the variant's object to end after its one member"},
      {R"({"Edit":[["a"],{},["0",0],0,["0",0],0,""]})", "invalid length 1, expected struct Lamport with 2 elements"},
      {undo_head + "[-1]}}", "invalid value: integer `-1`, expected u64"},
      {undo_head + "[1.5]}}", "invalid type: floating point `1.5`, expected u64"},
      {undo_head + "[18446744073709551616]}}", "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {anchor_head + R"({"start":"Middle","end":"End","reversed":false}}]}})",
       "invalid type: unit variant, expected struct variant"},
      {anchor_head + R"({"start":{"Middle":{"insertion_id":["c",0],"offset":1,"bias":"Up"}},"end":"End",)"
                     R"("reversed":false}}]}})",
       "unknown variant `Up`, expected one of `Left`, `Right`"},
      {anchor_head + R"("Start"}]}})", "invalid type: string \"Start\", expected struct Selection"},
  };
  for (const Case& c : cases) {
    auto decoded = decode_operation(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error(), c.error) << c.text;
  }

  const std::string good = encode_operation(sample_edit("ok"));
  // White space may follow the operation, but another character may not.
  EXPECT_TRUE(decode_operation(good + " \n\t"));
  EXPECT_FALSE(decode_operation(good + "x"));
  EXPECT_FALSE(decode_operation(std::string(200, '[') + std::string(200, ']')));
  EXPECT_FALSE(decode_operation(std::string(kMaxEncodedOperationBytes + 1, ' ')));
  // Lists and version vectors past what a peer may send are refused before anything is built.
  std::string many = undo_head + "[";
  // The <= makes the list one id longer than the limit.
  for (std::size_t i = 0; i <= Buffer::kMaxRemoteSelections; ++i) many += i == 0 ? "1" : ",1";
  EXPECT_FALSE(decode_operation(many + "]}}"));

  // A batch is all or nothing.
  const std::vector<std::string> batch = {good, "{\"Edit\":", good};
  // The cut-off text sits between two good ones, so neither neighbour may rescue the batch.
  EXPECT_FALSE(decode_operations(batch));
  const std::vector<std::string> fine = {good, good};
  ASSERT_TRUE(decode_operations(fine));
  // Two equal texts give two operations; decoding does not drop repeats.
  EXPECT_EQ(decode_operations(fine)->size(), 2u);
}

}  // namespace
