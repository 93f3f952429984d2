#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "block_fixture.h"
#include "terminal/model/block/serialized_block.h"

namespace kivo::terminal::model::block::testing {
namespace {

using Kind = SerializedBlockError::Kind;

SerializedBlock finished_record() {
  BlockHarness h;
  Block block = h.make();
  block.on_prompt_marker(ansi::PromptMarker::PromptStart);
  print(block.prompt_grid().grid(), "$ ");
  block.on_prompt_marker(ansi::PromptMarker::PromptEnd);
  block.apply_precmd(ansi::PrecmdValue{.pwd = "/srv", .rprompt = "3c3c"});  // "<<"
  block.start_new_output();
  print(block.receiving_grid().grid(), "echo hi");
  block.start_execution("echo hi");
  process_grid_bytes(block.output_grid().grid(), "\x1b[1mhi\x1b[0m\r\n");
  block.shell_host = ShellHost{"me", "box", ShellType::Zsh};
  block.ai_metadata = AiMetadata{"act-1", "conv-1", "planning", true};
  block.finish(-1);
  return SerializedBlock::from_block(block);
}

TEST(SerializedBlockJson, RecordOfARealBlockRoundTrips) {
  const SerializedBlock record = finished_record();
  // The command echo is bold; styled text keeps the row's line end.
  EXPECT_TRUE(record.stylized_command.starts_with("\x1b[1me\x1b[0m\x1b[1mc\x1b[0m")) << record.stylized_command;
  EXPECT_EQ(record.stylized_output, "\x1b[1mh\x1b[0m\x1b[1mi\x1b[0m\r\n");
  EXPECT_EQ(record.rprompt, encode_hex("<<"));
  EXPECT_EQ(record.exit_code, -1);
  EXPECT_TRUE(record.did_execute);
  EXPECT_FALSE(record.is_background);
  ASSERT_TRUE(record.start_ts && record.completed_ts);
  EXPECT_EQ(record.ai_metadata, R"({"action_id":"act-1","conversation_id":"conv-1","conversation_phase":"planning"})");

  const std::string json = record.to_json();
  EXPECT_TRUE(json.starts_with(R"({"id":"block-1","stylized_command":[27,91,49,109,101,27,91,48,109,)")) << json;
  EXPECT_NE(json.find(R"("exit_code":-1,)"), std::string::npos);
  EXPECT_NE(json.find(R"("shell_host":{"shell_type":"Zsh","user":"me","hostname":"box"})"), std::string::npos);
  const auto read = SerializedBlock::from_json(json);
  ASSERT_TRUE(read) << read.error().detail;
  EXPECT_EQ(*read, record);
}

TEST(SerializedBlockJson, KeysAreAlwaysWrittenInOrder) {
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(SerializedBlock{}.to_json());
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "stylized_command", "stylized_output", "pwd", "git_branch",
                                            "virtual_env", "conda_env", "exit_code", "did_execute", "completed_ts",
                                            "start_ts", "ps1", "rprompt", "honor_ps1", "is_background",
                                            "session_id", "shell_host", "prompt_snapshot", "ai_metadata"}));
  EXPECT_TRUE(j["stylized_command"].is_array());
  EXPECT_TRUE(j["pwd"].is_null());
}

TEST(SerializedBlockJson, ReadingAcceptsAndRejects) {
  const std::string base = finished_record().to_json();
  auto edit = [&](std::function<void(nlohmann::ordered_json&)> change) {
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(base);
    change(j);
    return j.dump();
  };
  struct Case {
    std::string name;
    std::string text;
    std::optional<Kind> error;
  };
  const Case cases[] = {
      {"extra key", edit([](auto& j) { j["unused_number"] = 42; }), std::nullopt},
      {"pwd missing", edit([](auto& j) { j.erase("pwd"); }), std::nullopt},
      {"trailing line feed", base + "\n \t\r", std::nullopt},
      {"did_execute missing", edit([](auto& j) { j.erase("did_execute"); }), Kind::MissingField},
      {"trailing comma", base + ",", Kind::TrailingCharacters},
      {"duplicate key", base.substr(0, base.size() - 1) + R"(,"pwd":"/x"})", Kind::DuplicateField},
      {"byte out of range", edit([](auto& j) { j["stylized_output"] = {1, 256}; }), Kind::WrongType},
      {"unknown shell", edit([](auto& j) { j["shell_host"]["shell_type"] = "Csh"; }), Kind::WrongType},
      {"bad time", edit([](auto& j) { j["start_ts"] = "yesterday"; }), Kind::WrongType},
      {"not json", "{\"id\":", Kind::Syntax},
  };
  for (const Case& c : cases) {
    const auto read = SerializedBlock::from_json(c.text);
    if (!c.error) {
      EXPECT_TRUE(read) << c.name << ": " << read.error().detail;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error().kind, *c.error) << c.name << ": " << read.error().detail;
    }
  }
  const auto missing = SerializedBlock::from_json(edit([](auto& j) { j.erase("did_execute"); }));
  EXPECT_EQ(missing.error().detail, "did_execute");
  EXPECT_EQ(SerializedBlock::from_json(edit([](auto& j) { j.erase("pwd"); }))->pwd, std::nullopt);
}

TEST(SerializedBlockFromBlock, EmptyCommandGivesAnEmptyArrayAndPromptEndDecidesPs1) {
  BlockHarness h;
  Block untouched = h.make();
  const SerializedBlock record = SerializedBlock::from_block(untouched);
  EXPECT_EQ(record.stylized_command, "");
  EXPECT_NE(record.to_json().find(R"("stylized_command":[])"), std::string::npos);
  EXPECT_EQ(record.ps1, std::nullopt);

  // The prompt ended at (0, 0): no ps1 even though the command grid holds text.
  Block empty_prompt = h.make();
  empty_prompt.start_new_output();
  print(empty_prompt.receiving_grid().grid(), "ls");
  EXPECT_TRUE(std::holds_alternative<prompt_end::Empty>(empty_prompt.header().prompt_end()));
  EXPECT_EQ(SerializedBlock::from_block(empty_prompt).ps1, std::nullopt);

  // With honour-PS1 the prompt sits in the command grid before the command.
  BlockOptions options;
  options.honor_ps1 = true;
  Block honored = h.make(BootstrapStage::PostBootstrapPrecmd, options);
  honored.on_prompt_marker(ansi::PromptMarker::PromptStart);
  print(honored.command_grid().grid(), "% ");
  honored.on_prompt_marker(ansi::PromptMarker::PromptEnd);
  print(honored.command_grid().grid(), "make");
  const SerializedBlock with_prompt = SerializedBlock::from_block(honored);
  EXPECT_EQ(with_prompt.ps1, encode_hex("% "));
  EXPECT_EQ(with_prompt.stylized_command, "make\r\n");

  // A new prompt start after a recorded end: the prompt is being printed again.
  honored.on_prompt_marker(ansi::PromptMarker::PromptStart);
  print(honored.command_grid().grid(), "% ");
  EXPECT_EQ(SerializedBlock::from_block(honored).ps1, "");
}

TEST(SerializedBlockFromBlock, OutputKeepsItsLast5001Rows) {
  grid::testing::FlatStorageFlag flat(true);
  BlockHarness h;
  BlockOptions options;
  options.max_scroll_limit = 10000;
  Block block = h.make(BootstrapStage::PostBootstrapPrecmd, options);
  std::string output;
  for (int i = 0; i < 6000; ++i) output += std::to_string(i) + "\n";
  run_command(block, "seq", output);
  block.finish(0);
  ASSERT_EQ(block.output_grid().content_lines(), 6000u);
  const std::string text = SerializedBlock::from_block(block).stylized_output;
  EXPECT_TRUE(text.starts_with("999")) << text.substr(0, 20);
  EXPECT_NE(text.find("5999"), std::string::npos);
  EXPECT_EQ(text.find("\n998\r\n"), std::string::npos);

  // An output filter changes what is shown, not what is saved.
  block.output_grid().grid().set_filter(std::make_shared<re2::RE2>("^5999$"), 0, false);
  EXPECT_EQ(SerializedBlock::from_block(block).stylized_output, text);
}

TEST(LocalDateTimeText, Rfc3339RoundTripsWithOffsetAndFraction) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"2026-12-21T18:04:05.25+01:00", "2026-12-21T18:04:05.25+01:00"},
      {"2026-12-21T18:04:05-05:30", "2026-12-21T18:04:05-05:30"},
      {"2026-12-21T18:04:05.123456789Z", "2026-12-21T18:04:05.123456+00:00"},
  };
  for (const auto& [text, written] : cases) {
    const auto parsed = LocalDateTime::parse_rfc3339(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->to_rfc3339(), written);
  }
  for (std::string_view bad : {"2026-13-01T00:00:00Z", "2026-12-21T18:04:05", "2026-12-21T18:04:05+0100", ""}) {
    EXPECT_FALSE(LocalDateTime::parse_rfc3339(bad)) << bad;
  }
  const LocalDateTime now = LocalDateTime::now();
  EXPECT_EQ(LocalDateTime::parse_rfc3339(now.to_rfc3339()), now);
}

}  // namespace
}  // namespace kivo::terminal::model::block::testing
