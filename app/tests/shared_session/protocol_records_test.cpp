// Every record of the protocol as it travels: the compact text it is written as, what a text
// reads back to, and the error a bad text gives.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "terminal/shared_session/protocol/viewer_messages.h"
#include "terminal/shared_session/server_urls.h"

namespace kivo::terminal::shared_session::protocol {
namespace {

// Reads each text; a case with an error text must fail with a message holding it.
template <class Read>
void check_reads(Read read, std::initializer_list<std::pair<std::string_view, std::string_view>> cases) {
  // An empty error text means the text must be read; only success is checked then, not the value
  // that came out. Callers that care about the value compare it themselves.
  for (const auto& [text, error] : cases) {
    // The trace names the text being read in any failure below, since all cases share the same few
    // assertion lines.
    SCOPED_TRACE(std::string(text));
    auto value = read_text(text, read);
    if (error.empty()) {
      EXPECT_TRUE(value.has_value()) << value.error().message;
    } else {
      // There is an error to look at only when the read failed, so this has to stop before the
      // next line touches it. It leaves only this helper: the remaining cases of the table are
      // skipped, while the calling test goes on.
      ASSERT_FALSE(value.has_value());
      EXPECT_NE(value.error().message.find(error), std::string::npos) << value.error().message;
    }
  }
}

// Fixes the exact text of each event kind, reads that text back to an equal event, then goes
// through the other spellings a reader must take and the ones it must refuse.
TEST(OrderedTerminalEvents, WrittenCompactAndReadBack) {
  const OrderedTerminalEvent resize{7, event_type::Resize{{40, 120}}};
  std::string text;
  write(text, resize);
  EXPECT_EQ(text, R"({"event_no":7,"event_type":{"Resize":{"window_size":{"num_rows":40,"num_cols":120}}}})");
  // The bytes of the first row are given with their length, 3, because the first one is zero and a
  // plain C string would end there. The last byte, 0xff, has to come out as 255, which holds only
  // if bytes are written as unsigned numbers.
  const struct {
    OrderedTerminalEvent event;
    std::string_view text;
  } golden[] = {
      {{0, event_type::PtyBytesRead{std::string("\x00\x01\xff", 3)}}, R"({"event_no":0,"event_type":{"PtyBytesRead":{"bytes":[0,1,255]}}})"},
      {{1, event_type::CommandExecutionStarted{"p\"1"}}, R"({"event_no":1,"event_type":{"CommandExecutionStarted":{"participant_id":"p\"1"}}})"},
      {{2, event_type::CommandExecutionFinished{"precmd-9-3"}}, R"({"event_no":2,"event_type":{"CommandExecutionFinished":{"next_block_id":"precmd-9-3"}}})"},
      {resize, text},
  };
  for (const auto& g : golden) {
    // A new string for each event, because write appends to what the string already holds.
    std::string out;
    write(out, g.event);
    EXPECT_EQ(out, g.text);
    auto back = read_text(out, read_ordered_terminal_event);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, g.event);
  }
  // Records may also travel as arrays, their members taken by position. Here 7 is event_no, the
  // inner array holds the single member of Resize, and [24,80] is its window size as rows, then
  // columns.
  auto array = read_text(R"([7,{"Resize":[[24,80]]}])", read_ordered_terminal_event);
  ASSERT_TRUE(array);
  EXPECT_EQ(*array, (OrderedTerminalEvent{7, event_type::Resize{{24, 80}}}));

  // The first case swaps the members and adds an unknown x, which is skipped with everything
  // nested in it. 18446744073709551615 is the largest 64-bit event number and must be read. After
  // that the errors differ by cause: -1 is an integer out of range, so an invalid value, while 1.5
  // is of the wrong type.
  check_reads(read_ordered_terminal_event,
              {{R"({"event_type":{"Resize":{"window_size":{"num_cols":80,"num_rows":24,"x":[{}]}}},"event_no":1})", ""},
               {R"({"event_no":18446744073709551615,"event_type":{"PtyBytesRead":{"bytes":[]}}})", ""},
               {R"({"event_no":1,"event_type":"Resize"})", "expected struct variant"},
               {R"({"event_no":1,"event_type":{"resize":{}}})", "unknown variant `resize`"},
               {R"({"event_no":-1,"event_type":{"PtyBytesRead":{"bytes":[]}}})", "invalid value"},
               {R"({"event_no":1.5,"event_type":{"PtyBytesRead":{"bytes":[]}}})", "invalid type: floating point"},
               {R"({"event_no":1,"event_type":{"PtyBytesRead":{"bytes":[256]}}})", "expected u8"},
               {R"({"event_no":1,"event_type":{"PtyBytesRead":{"bytes":[-1]}}})", "invalid value"},
               {R"({"event_no":1,"event_type":{"PtyBytesRead":{"bytes":[1,]}}})", "trailing comma"},
               {R"({"event_no":1,"event_no":2,"event_type":{"PtyBytesRead":{"bytes":[]}}})", "duplicate field `event_no`"},
               {R"({"event_no":1})", "missing field `event_type`"},
               {R"([1])", "struct OrderedTerminalEvent with 2 elements"},
               {R"({"event_no":1,"event_type":{"Resize":[]}})",
                "struct variant OrderedTerminalEventType::Resize with 1 element"},
               {R"({"event_no":1,"event_type":{"PtyBytesRead":{"bytes":[]}}} {})", "trailing characters"}});
}

TEST(OrderedTerminalEvents, NestingIsLimitedTo128Levels) {
  std::string deep = R"({"event_no":1,"x":)";
  // The brackets balance and sit in a member the reader doesn't know, so nothing but their depth
  // can fail. 200 arrays inside the object pass the limit of 128, which shows that the limit also
  // holds for values that are merely skipped.
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += R"(,"event_type":{"PtyBytesRead":{"bytes":[]}}})";
  check_reads(read_ordered_terminal_event, {{deep, "recursion limit exceeded"}});
}

// PS1 carries nothing and is written as a bare string; KivoPrompt carries text and is written as
// an object with one member.
TEST(ActivePromptUpdates, BothFormsOfPromptAndTheMissingNumber) {
  std::string text;
  write(text, ActivePromptUpdate{active_prompt::PS1{}, 7});
  EXPECT_EQ(text, R"({"active_prompt":"PS1","last_event_no":7})");
  // Without this the second record would be appended to the first and the comparison would fail.
  text.clear();
  // The prompt is itself JSON but travels as a string, so its quotes are escaped rather than the
  // object being nested. Number 0 is written like any other and not left out.
  write(text, ActivePromptUpdate{active_prompt::KivoPrompt{"{\"chips\":[]}"}, 0});
  EXPECT_EQ(text, R"({"active_prompt":{"KivoPrompt":"{\"chips\":[]}"},"last_event_no":0})");
  auto back = read_text(text, read_active_prompt_update);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->active_prompt, (ActivePrompt{active_prompt::KivoPrompt{"{\"chips\":[]}"}}));
  // A variant without contents may also be written as an object holding null. The reverse isn't
  // allowed: KivoPrompt as a bare string has no text to carry. A missing last_event_no is an error
  // and doesn't become 0.
  check_reads(read_active_prompt_update, {{R"({"active_prompt":{"PS1":null},"last_event_no":1})", ""},
                                          {R"({"active_prompt":"KivoPrompt","last_event_no":1})", "expected newtype variant"},
                                          {R"({"active_prompt":"PS1"})", "missing field `last_event_no`"}});
}

TEST(Selections, EveryVariantWrittenAndReadBack) {
  // The four rows cover a variant without contents, one with a list, and two with nested points.
  // The two ends of BlockText use different grid types and four different numbers, so swapped ends
  // or swapped rows and columns would show in the text.
  const struct {
    Selection selection;
    std::string_view text;
  } golden[] = {
      {selection::None{}, R"("None")"},
      {selection::Blocks{{"a", "b"}}, R"({"Blocks":{"block_ids":["a","b"]}})"},
      {selection::BlockText{{"a", GridType::Output, {1, 2}}, {"b", GridType::PromptAndCommand, {3, 4}}, true},
       R"({"BlockText":{"start":{"block_id":"a","grid_type":"Output","point":{"row":1,"col":2}},)"
       R"("end":{"block_id":"b","grid_type":"PromptAndCommand","point":{"row":3,"col":4}},"is_reversed":true}})"},
      {selection::AltScreenText{{0, 0}, {5, 9}, false},
       R"({"AltScreenText":{"start":{"row":0,"col":0},"end":{"row":5,"col":9},"is_reversed":false}})"},
  };
  for (const auto& g : golden) {
    std::string out;
    write(out, g.selection);
    EXPECT_EQ(out, g.text);
    auto back = read_text(out, read_selection);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, g.selection);
  }
  // The last text also lacks end and is_reversed, yet the error must be about Left: a bad value is
  // reported when it is met, before the missing members are counted at the end.
  check_reads(read_selection, {{R"({"None":null})", ""},
                               {R"("Blocks")", "expected struct variant"},
                               {R"({"BlockText":{"start":{"block_id":"a","grid_type":"Left","point":[0,0]}}})", "unknown variant `Left`"}});
}

// A null photo and a given email in one profile, so both states of an optional member are read
// from the same text.
constexpr std::string_view kProfile =
    R"({"firebase_uid":"u1","display_name":"Ann","photo_url":null,"email":"a@x","input_replica_id":"r1"})";

// Builds a whole list as text. Viewers must be a complete JSON array. Extra is put right before
// the closing brace, so it has to bring its own leading comma; a lone comma there makes the
// trailing comma case below.
std::string participant_list(std::string_view viewers = "[]", std::string_view extra = "") {
  return std::string(R"({"sharer":{"info":{"id":"s","profile_data":)") + std::string(kProfile) +
         R"(,"selection":"None"}},"viewers":)" + std::string(viewers) +
         R"(,"present_viewers":[],"absent_viewers":[],"guests":[],"pending_guests":[])" + std::string(extra) + "}";
}

TEST(ParticipantLists, ReadWithRolesProfilesAndTheirErrors) {
  // This viewer is an array of info, role and a flag. Its profile leaves out photo_url and email
  // entirely, its replica id is an empty string, which is still a present value, and its role uses
  // the object form with null.
  const std::string viewer = R"([{"id":"v","profile_data":{"firebase_uid":"u2","display_name":"Bo","input_replica_id":""},"selection":"None"},{"Executor":null},true])";
  auto list = read_text(participant_list("[" + viewer + "]", R"(,"new":{"a":[1,{"b":null}]})"), read_participant_list);
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ(list->sharer.info.profile_data.email, "a@x");
  // A null member and, for the viewer's email below, an absent one both read as no value.
  EXPECT_EQ(list->sharer.info.profile_data.photo_url, std::nullopt);
  ASSERT_EQ(list->viewers.size(), 1u);
  EXPECT_EQ(list->viewers[0].role, Role::Executor);
  EXPECT_EQ(list->viewers[0].info.profile_data.email, std::nullopt);
  // The same viewer is found by participant id, v, and by the user id in its profile, u2. Mixing
  // up the two keys would miss it.
  EXPECT_EQ(list->role_of("v"), Role::Executor);
  EXPECT_EQ(list->role_of_user("u2"), Role::Executor);

  // Written out by hand because participant_list puts guests in every list it builds.
  const std::string no_guests = std::string(R"({"sharer":{"info":{"id":"s","profile_data":)") + std::string(kProfile) +
                                R"(,"selection":"None"}},"viewers":[],"present_viewers":[],"absent_viewers":[],"pending_guests":[]})";
  const std::string info = R"({"id":"v","profile_data":)" + std::string(kProfile) + R"(,"selection":"None"})";
  // Each text breaks one thing in an otherwise good list: the role in lower case, a number where
  // the flag belongs, two elements of three, a string in place of the sharer. Variant names are
  // therefore matched with their case.
  check_reads(read_participant_list,
              {{no_guests, "missing field `guests`"},
               {participant_list("[[" + info + R"(,"executor",true]])"), "unknown variant `executor`"},
               {participant_list("[[" + info + R"(,"Reader",1]])"), "invalid type"},
               {participant_list("[[" + info + R"(,"Reader"]])"), "invalid length 2, expected struct Viewer with 3 elements"},
               {R"({"sharer":"s"})", "expected struct Sharer"},
               {participant_list("[]", R"(,)"), "trailing comma"}});
  // The first profile also has no email, but the error names input_replica_id, since email may be
  // absent. In the second the repeated member is reported at once, although other required members
  // are missing too.
  check_reads(read_profile_data, {{R"({"firebase_uid":"u","display_name":"d","photo_url":"p"})", "missing field `input_replica_id`"},
                                  {R"({"firebase_uid":"u","firebase_uid":"u"})", "duplicate field `firebase_uid`"}});
}

TEST(Scrollbacks, BlocksAsByteArrays) {
  Scrollback empty;
  std::string text;
  write(text, empty);
  EXPECT_EQ(text, R"({"blocks":[],"is_alt_screen_active":false})");
  // The first block is the bytes of {}, 123 and 125. The second starts with a zero byte, so its
  // length is given explicitly.
  Scrollback two{{{"{}"}, {std::string("\x00\x0a", 2)}}, true};
  text.clear();
  write(text, two);
  EXPECT_EQ(text, R"({"blocks":[{"raw":[123,125]},{"raw":[0,10]}],"is_alt_screen_active":true})");
  auto back = read_text(text, read_scrollback);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, two);
  // Raw bytes are accepted as an array of numbers and not as a string. In the array form the
  // nesting peels off as scrollback, list of blocks, block, raw bytes: one block holding the byte
  // 1. The last text has the list alone, one element where two are needed.
  check_reads(read_scrollback, {{R"({"blocks":[{"raw":[256]}],"is_alt_screen_active":false})", "u8"},
                                {R"({"blocks":[{"raw":"e30="}],"is_alt_screen_active":false})", "invalid type"},
                                {R"([[[[1]]],false])", ""},
                                {R"([[]])", "struct Scrollback with 2 elements"}});
}

// A block with some optional members set and others left empty, so that the text built from it
// shows both. The output holds an escape character and a newline, and the exit code is negative.
model::block::SerializedBlock sample_block() {
  model::block::SerializedBlock b;
  b.id = "precmd-1-2";
  b.stylized_command = "ls";
  b.stylized_output = "\x1b[1ma\n";
  b.pwd = "/tmp";
  b.exit_code = -1;
  b.did_execute = true;
  // The time is held in UTC with an offset in seconds. 17:00 plus 4,250,000 microseconds is
  // 17:00:04.25, and 3600 seconds of offset make it 18:00:04.250+01:00 in the text.
  b.start_ts = model::block::LocalDateTime{
      std::chrono::sys_days{std::chrono::year{2026} / 12 / 21} + std::chrono::hours{17} + std::chrono::microseconds{4'250'000},
      3600};
  b.honor_ps1 = true;
  b.shell_host = model::block::ShellHost{"ann", "box", ShellType::Zsh};
  b.ai_metadata = R"({"a":1})";
  return b;
}

// The written text is compared whole, so a change in the order of members fails here. Members
// without a value are written as null, not left out, and ai_metadata is a string whose JSON is
// escaped.
TEST(SerializedBlocks, AllNineteenMembersInOrder) {
  const auto block = sample_block();
  const std::string text = write_serialized_block(block);
  EXPECT_EQ(text,
            R"({"id":"precmd-1-2","stylized_command":[108,115],"stylized_output":[27,91,49,109,97,10],"pwd":"/tmp",)"
            R"("git_branch":null,"virtual_env":null,"conda_env":null,"exit_code":-1,"did_execute":true,)"
            R"("completed_ts":null,"start_ts":"2026-12-21T18:00:04.250+01:00","ps1":null,"rprompt":null,)"
            R"("honor_ps1":true,"is_background":false,"session_id":null,)"
            R"("shell_host":{"shell_type":"Zsh","user":"ann","hostname":"box"},"prompt_snapshot":null,"ai_metadata":"{\"a\":1}"})");
  auto back = read_serialized_block(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, block);

  // The ends of the 32-bit exit code and the largest 64-bit session id must survive the round
  // trip. A reader that took numbers through a double would lose the last digits of the session
  // id.
  auto extremes = block;
  for (std::int32_t code : {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 0}) {
    extremes.exit_code = code;
    extremes.session_id = std::numeric_limits<std::uint64_t>::max();
    auto read = read_serialized_block(write_serialized_block(extremes));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, extremes);
  }

  // Replaces the first place where from occurs. The fragment must match the written text exactly:
  // if it isn't found, replace is given npos and throws, so a change in the written form also
  // means changing the fragments below.
  const auto with = [&](std::string_view from, std::string_view to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  // The seven members a block can't do without. The other twelve may be absent and read as empty.
  const std::string minimal =
      R"({"id":"x","stylized_command":[],"stylized_output":[],"exit_code":0,"did_execute":false,"honor_ps1":false,"is_background":false})";
  // The function is called both with a text and with a reader, and a template parameter can't be
  // deduced from an overloaded name, so the lambda picks the reader's form.
  auto read_block = [](JsonReader& r) { return read_serialized_block(r); };
  // A repeated session_id fails even though the first was null: it is having been seen that
  // counts, not having a value. 2147483648 is one past the largest exit code, and 1.0 is refused
  // as a floating point number although it is whole. An array must hold 19 elements; 18 fail even
  // if the last is optional.
  check_reads(read_block, {{minimal, ""},
                           {with(R"("session_id":null)", R"("session_id":7)"), ""},
                           {with(R"("session_id":null)", R"("session_id":null,"session_id":7)"), "duplicate field `session_id`"},
                           {with(R"("exit_code":-1)", R"("exit_code":2147483648)"), "invalid value"},
                           {with(R"("exit_code":-1)", R"("exit_code":1.0)"), "invalid type"},
                           {with(R"("exit_code":-1,"did_execute":true,)", ""), "missing field `exit_code`"},
                           {with(R"("session_id":null)", R"("session_id":-1)"), "invalid value"},
                           {with(R"("session_id":null)", R"("session_id":"7")"), "invalid type"},
                           {with(R"("id":"precmd-1-2",)", R"("id":"precmd-1-2","newer":{"x":[1,2]},)"), ""},
                           {R"(["x",[],[],null,null,null,null,0,false,null,null,null,null,false,false,null,null,null,null])", ""},
                           {R"(["x",[],[],null,null,null,null,0,false,null,null,null,null,false,false,null,null,null])",
                            "struct SerializedBlock with 19 elements"},
                           {with(R"("shell_type":"Zsh",)", ""), "missing field `shell_type`"}});
}

TEST(ViewerUpstream, EveryMessageWrittenCompact) {
  namespace u = viewer_upstream;
  // Telemetry context is put in as JSON, {"k":1}, not as a quoted string, whereas the operations
  // of UpdateInput go as arrays of bytes. In the cancelled request the quote, newline and control
  // character are escaped; the slash and the two UTF-8 bytes of the accented letter pass
  // unchanged.
  const struct {
    ViewerUpstreamMessage message;
    std::string_view text;
  } golden[] = {
      {u::Initialize{std::nullopt, {"anon", std::nullopt}, std::nullopt, std::nullopt, std::nullopt},
       R"({"Initialize":{"viewer_id":null,"user_id":{"anonymous_id":"anon","firebase_id_token":null},"last_received_event_no":null,"latest_block_id":null,"telemetry_context":null}})"},
      {u::Initialize{"v1", {"anon", "tok"}, 41, "b", R"({"k":1})"},
       R"({"Initialize":{"viewer_id":"v1","user_id":{"anonymous_id":"anon","firebase_id_token":"tok"},"last_received_event_no":41,"latest_block_id":"b","telemetry_context":{"k":1}}})"},
      {u::Ping{""}, R"({"Ping":{"data":[]}})"},
      {u::UpdateSelection{{selection::None{}, 3}}, R"({"UpdateSelection":{"selection":"None","event_no":3}})"},
      {u::RequestRole{Role::Executor}, R"({"RequestRole":"Executor"})"},
      {u::CancelRoleRequest{"a\"b\nc\x01/é"}, "{\"CancelRoleRequest\":\"a\\\"b\\nc\\u0001/\xc3\xa9\"}"},
      {u::UpdateInput{{{"p", "b", 2}, {"{}"}}},
       R"({"UpdateInput":{"id":{"participant_id":"p","buffer_id":"b","op_no":2},"ops":[[123,125]]}})"},
      {u::ExecuteCommand{"b", "ls -la"}, R"({"ExecuteCommand":{"buffer_id":"b","command":"ls -la"}})"},
      {u::WriteToPty{{"p", 0}, "\r"}, R"({"WriteToPty":{"request_id":{"participant_id":"p","op_no":0},"bytes":[13]}})"},
      {u::Reauthenticated{{"anon", "t"}}, R"({"Reauthenticated":{"user_id":{"anonymous_id":"anon","firebase_id_token":"t"}}})"},
  };
  for (const auto& g : golden) EXPECT_EQ(encode(g.message), g.text);
}

TEST(ViewerDownstream, EveryMessageDecodesAndBadOnesFail) {
  const std::string list = participant_list();
  // Each entry is a name and its value, kept apart so that the same nine can be joined in order,
  // in reverse and without their names.
  const std::string joined_fields[] = {R"("scrollback":{"blocks":[],"is_alt_screen_active":false})",
                                       R"("active_prompt":"PS1")",
                                       R"("latest_event_no":5)",
                                       R"("window_size":{"num_rows":24,"num_cols":80})",
                                       R"("participant_list":)" + list,
                                       R"("viewer_id":"v")",
                                       R"("viewer_firebase_uid":"u")",
                                       R"("init_block_id":"b")",
                                       R"("input_replica_id":"r")"};
  std::string forward = R"({"JoinedSuccessfully":{)", reverse = forward, array = R"({"JoinedSuccessfully":[)";
  for (int i = 0; i < 9; ++i) {
    forward += (i ? "," : "") + joined_fields[i];
    reverse += (i ? "," : "") + joined_fields[8 - i];
    const auto& f = joined_fields[i];
    // The names hold no colon, so the first one ends the name and everything after it is the
    // value, even when the value is an object with colons of its own.
    array += (i ? "," : "") + f.substr(f.find(':') + 1);
  }
  forward += "}}";
  reverse += "}}";
  // This must be cut before array gets its closing brackets. The last value is a plain string
  // without a comma, so the last comma is the one before it and eight of the nine values stay.
  std::string short_array = array.substr(0, array.rfind(',')) + "]}";
  array += "]}";
  // Member order and the array form must not change the result. The fields checked come from the
  // middle and the very end, where a shift by one position would show.
  for (const std::string& text : {forward, reverse, array}) {
    auto message = decode_viewer_downstream(text);
    ASSERT_TRUE(message) << message.error().message;
    const auto& joined = std::get<viewer_downstream::JoinedSuccessfully>(*message);
    EXPECT_EQ(joined.latest_event_no, 5u);
    EXPECT_EQ(joined.window_size, (WindowSize{24, 80}));
    EXPECT_EQ(joined.input_replica_id, "r");
  }
  // The texts are owned strings because some are joined from parts; views of those temporaries
  // would dangle. White space after a message is accepted, but a second message is not. The last
  // case gives no error text, so it must fail but with whichever message.
  const struct {
    std::string text;
    std::string_view name;  // the variant read, or empty for a failure
    std::string_view error;
  } cases[] = {
      {short_array, "", "struct variant DownstreamMessage::JoinedSuccessfully with 9 elements"},
      {R"({"RejoinedSuccessfully":{"participant_list":)" + list + "}}", "RejoinedSuccessfully", ""},
      {R"({"FailedToJoin":{"reason":"SessionNotFound","x":1}})", "FailedToJoin", ""},
      {R"({"FailedToJoin":{"reason":"Invalid","reason":"Invalid"}})", "", "duplicate field `reason`"},
      {R"({"FailedToJoin":{"reason":"Gone"}})", "", "unknown variant `Gone`"},
      {R"({"SessionEnded":{"reason":"ExceededSizeLimit"}})", "SessionEnded", ""},
      {R"({"ActivePromptUpdated":{"active_prompt":"PS1","last_event_no":2}})", "ActivePromptUpdated", ""},
      {R"("ActivePromptUpdated")", "", "expected newtype variant"},
      {R"({"OrderedTerminalEvent":{"event_no":2,"event_type":{"PtyBytesRead":{"bytes":[1]}}}})", "OrderedTerminalEvent", ""},
      {R"({"ParticipantListUpdated":)" + list + "}", "ParticipantListUpdated", ""},
      {R"({"ParticipantPresenceUpdated":{"participant_id":"p","update":{"Selection":"None"}}})", "ParticipantPresenceUpdated", ""},
      {R"({"RoleRequestInFlight":"r1"})", "RoleRequestInFlight", ""},
      {R"({"RoleRequestResponse":{"Approved":{"new_role":"Executor"}}})", "RoleRequestResponse", ""},
      {R"({"RoleRequestResponse":"Approved"})", "", "expected struct variant"},
      {R"({"ParticipantRoleChanged":{"participant_id":"p","reason":"InactivityLimitReached","role":"Reader"}})", "ParticipantRoleChanged", ""},
      {R"({"InputUpdated":{"id":{"participant_id":"p","buffer_id":"b","op_no":0},"ops":[]}})", "InputUpdated", ""},
      {R"({"InputUpdateRejected":{"id":["p","b",1],"reason":"InsufficientPermissions"}})", "InputUpdateRejected", ""},
      {R"({"CommandExecutionRequestInFlight":"c"})", "CommandExecutionRequestInFlight", ""},
      {R"({"CommandExecutionRequestFailed":{"id":"c","reason":"StaleBuffer"}})", "CommandExecutionRequestFailed", ""},
      {R"({"WriteToPtyRequestFailed":{"reason":{"InsufficientPermissions":null}}})", "WriteToPtyRequestFailed", ""},
      {R"({"ViewerRemoved":{"reason":{"LostAccess":null}}})", "ViewerRemoved", ""},
      {R"({"LinkAccessLevelUpdated":{}})", "LinkAccessLevelUpdated", ""},
      {R"({"TeamAccessLevelUpdated":{"team_uid":"t","team_acl":{"acl":"Reader","uid":"t","name":"T"}}})", "TeamAccessLevelUpdated", ""},
      {R"({"Pong":{"data":[1,2]}}  )", "Pong", ""},
      {R"("Pong")", "", "expected struct variant"},
      {R"({"Pong":{"data":[]}}{"Pong":{"data":[]}})", "", "trailing characters"},
      {R"({"Pong":{"data":[]},"Ping":1})", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto message = decode_viewer_downstream(c.text);
    if (!c.name.empty()) {
      ASSERT_TRUE(message) << message.error().message;
      // Only the chosen variant is checked here; what it contains is left to the record tests
      // above.
      EXPECT_EQ(variant_name(*message), c.name);
    } else {
      ASSERT_FALSE(message);
      EXPECT_NE(message.error().message.find(c.error), std::string::npos) << message.error().message;
    }
  }
}

TEST(ServerUrls, PathsAndTheVersionTag) {
  // The tag is added only when the flag is set. It begins with a question mark, or with an
  // ampersand when the path already has a query, as in x=1&version=v1.2. An empty path gets the
  // tag right after the host.
  const struct {
    std::string_view path;
    bool flag;
    std::string_view url;
  } cases[] = {
      {"/sessions/create", false, "wss://s.example/sessions/create"},
      {"/sessions/create", true, "wss://s.example/sessions/create?version=v1.2"},
      {"/sessions/join/id?x=1", true, "wss://s.example/sessions/join/id?x=1&version=v1.2"},
      {"", true, "wss://s.example?version=v1.2"},
  };
  for (const auto& c : cases) EXPECT_EQ(session_sharing_url("wss://s.example", c.path, c.flag, "v1.2"), c.url);
  EXPECT_EQ(resume_path("abc"), "/sessions/abc/resume");
  EXPECT_EQ(join_path("abc"), "/sessions/join/abc");
  // With wss the host may be any name; plain ws is accepted for the loopback names and addresses,
  // with or without a port.
  for (std::string_view ok : {"wss://s.example/x", "ws://127.0.0.1:9/x", "ws://localhost/x", "ws://[::1]:5"}) {
    EXPECT_TRUE(is_allowed_server_url(ok)) << ok;
  }
  for (std::string_view no : {"ws://s.example/x", "ws://127.0.0.1@evil.example/", "http://127.0.0.1/", "ws://127.0.0.1.evil/"}) {
    EXPECT_FALSE(is_allowed_server_url(no)) << no;
  }
}

}  // namespace
}  // namespace kivo::terminal::shared_session::protocol

namespace kivo::terminal::shared_session::protocol {
namespace {

// The chips are kept as JSON text and placed in the snapshot as an array, not as a quoted string,
// and they come back as the same text.
TEST(PromptSnapshots, TravelAsTextAndReadBack) {
  model::block::PromptSnapshot snapshot;
  snapshot.chips_json = R"([{"kind":"pwd","value":"~"}])";
  snapshot.same_line_prompt_enabled = true;
  snapshot.separator = "DollarSign";
  const std::string text = write_prompt_snapshot(snapshot);
  EXPECT_EQ(text, R"({"chips":[{"kind":"pwd","value":"~"}],"same_line_prompt_enabled":true,"separator":"DollarSign"})");
  // The added newline shows that white space after the snapshot is accepted, while a second value
  // is refused in the table below.
  auto back = read_prompt_snapshot(text + "\n");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->chips_json, snapshot.chips_json);
  EXPECT_EQ(back->separator, "DollarSign");
  EXPECT_TRUE(back->same_line_prompt_enabled);
  // The separator may come as an object holding null; it is reduced to its name, the same as from
  // a bare string.
  auto chevron = read_prompt_snapshot(R"({"chips":[],"same_line_prompt_enabled":false,"separator":{"ChevronSymbol":null}})");
  ASSERT_TRUE(chevron);
  EXPECT_EQ(chevron->separator, "ChevronSymbol");
  // Dollar is refused although DollarSign begins with it, so names are compared whole. Chips must
  // be an array, even an empty one, and a snapshot in array form needs all three elements.
  const struct {
    std::string_view text;
    std::string_view error;
  } bad[] = {{R"({"chips":[],"same_line_prompt_enabled":false,"separator":"Dollar"})", "unknown variant `Dollar`"},
             {R"({"chips":[],"same_line_prompt_enabled":false,"separator":"None"}{})", "trailing characters"},
             {R"({"chips":{},"same_line_prompt_enabled":false,"separator":"None"})", "invalid type"},
             {R"([[],false])", "struct PromptSnapshot with 3 elements"}};
  for (const auto& b : bad) {
    auto read = read_prompt_snapshot(b.text);
    ASSERT_FALSE(read) << b.text;
    EXPECT_NE(read.error().message.find(b.error), std::string::npos) << read.error().message;
  }
}

}  // namespace
}  // namespace kivo::terminal::shared_session::protocol
