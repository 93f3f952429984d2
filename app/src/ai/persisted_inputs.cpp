/*
 * Converts a list of agent inputs, each a query or the result of an action, to JSON text and back.
 * A variant without content is a bare string such as "Cancelled"; one with content is an object
 * whose single key is the variant's name. Writing appends to one string through the write
 * overloads; reading descends from read_input to read_action_result to one reader per action kind,
 * and the first error ends it. Variants are matched by position, so the variant types, name tables
 * and switches must keep the same order.
 */
#include "ai/persisted_inputs.h"

#include <array>
#include <utility>

#include "serialization/descriptions.h"
#include "terminal/shared_session/protocol/json_write.h"
#include "terminal/shared_session/protocol/read_helpers.h"

namespace kivo::ai::persisted {
namespace {

namespace json = terminal::shared_session::protocol::json;
using serialization::JsonError;
using serialization::JsonReader;
using serialization::JsonResult;
using serialization::VariantContent;
using serialization::VariantInfo;
using terminal::shared_session::protocol::into;
using terminal::shared_session::protocol::read_nullable;
using terminal::shared_session::protocol::read_struct;

// Indexed by the position of the alternative in AgentActionResult, when writing as well as when
// reading: index 3 is "GetFiles" in both directions. The names are part of the stored text, so
// renaming one makes text written earlier unreadable, and reordering them without the variant
// would label results with the wrong action.
constexpr std::array<std::string_view, 7> kActionNames = {"RequestCommandOutput", "DelegateToCode", "RequestFileEdits",
                                                          "GetFiles",             "SuggestPlan",    "DelegateToPlanner",
                                                          "SuggestCreatePlan"};

// ---- Writing ----

void unit(std::string& out, std::string_view name) {
  // The name is copied without escaping, which is enough for the fixed variant names that the
  // callers pass.
  out.push_back('"');
  out += name;
  out.push_back('"');
}

// Two files give [{"file_name":"a"},{"file_name":"b"}] and an empty list gives []. The key call
// with true starts each object, and the "}" below ends it.
void write_files(std::string& out, const std::vector<FileContext>& files) {
  out.push_back('[');
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i != 0) out.push_back(',');
    json::key(out, "file_name", true);
    json::string(out, files[i].file_name);
    out.push_back('}');
  }
  out.push_back(']');
}

// `{"Variant":{"key":"text"}}`
void one_string_variant(std::string& out, std::string_view variant, std::string_view key, const std::string& text) {
  json::tag(out, variant);
  json::key(out, key, true);
  json::string(out, text);
  // The first brace closes the object that holds the key, the second the one opened by tag.
  out += "}}";
}

void write(std::string& out, const Cancelled&) { unit(out, "Cancelled"); }
// The text follows the tag directly, as in {"Error":"no such file"}, so one closing brace is
// enough here where the struct variants need two. read_error expects the same bare string.
void write(std::string& out, const Error& e) {
  json::tag(out, "Error");
  json::string(out, e.text);
  out.push_back('}');
}
// The key names must match the table in read_command_output. The command is optional, while the
// output and the exit code are written in any case.
void write(std::string& out, const command_output::Success& s) {
  json::tag(out, "Success");
  json::key(out, "command", true);
  json::optional_string(out, s.command);
  json::key(out, "output");
  json::string(out, s.output);
  json::key(out, "exit_code");
  json::i64(out, s.exit_code);
  out += "}}";
}
// The files go in as a nested list under their own key, in the form that read_files takes back.
void write(std::string& out, const delegate_to_code::Success& s) {
  json::tag(out, "Success");
  json::key(out, "query", true);
  json::string(out, s.query);
  json::key(out, "files");
  write_files(out, s.files);
  out += "}}";
}
// Written as the bare string "Success", unlike the Success of the other actions, because
// read_file_edits accepts no content for it.
void write(std::string& out, const file_edits::Success&) { unit(out, "Success"); }
void write(std::string& out, const get_files::Success& s) {
  json::tag(out, "Success");
  json::key(out, "files", true);
  write_files(out, s.files);
  out += "}}";
}
void write(std::string& out, const suggest_plan::Accepted& a) { one_string_variant(out, "Accepted", "plan", a.plan); }
void write(std::string& out, const delegate_to_planner::Accepted& a) { one_string_variant(out, "Accepted", "task", a.task); }
void write(std::string& out, const create_plan::CreatePlan&) { unit(out, "CreatePlan"); }
void write(std::string& out, const create_plan::ProceedWithoutPlan&) { unit(out, "ProceedWithoutPlan"); }

// Picks the overload for the alternative held, so the result variants need no writer of their own.
// Ordinary name lookup in a template sees only what is declared before it, so a new overload
// belongs above this one.
template <class... T>
void write(std::string& out, const std::variant<T...>& value) {
  std::visit([&](const auto& v) { write(out, v); }, value);
}

// Wraps the inner result twice, in the action's name and in a "result" key: a cancelled file
// request becomes {"GetFiles":{"result":"Cancelled"}}. read_action_result and read_wrapped undo
// the two layers in that order.
void write_action_result(std::string& out, const AgentActionResult& result) {
  json::tag(out, kActionNames[result.index()]);
  json::key(out, "result", true);
  std::visit([&](const auto& inner) { write(out, inner); }, result);
  out += "}}";
}

// ---- Reading ----

template <class V, std::size_t... I>
V default_at(std::size_t index, std::index_sequence<I...>) {
  V out;
  ((index == I ? (void)out.template emplace<I>() : void()), ...);
  return out;
}

// One externally tagged value of `V`, whose alternatives are in the order of `variants`;
// `content(index, reader)` reads a variant that has content.
template <class V, std::size_t N, class Content>
JsonResult<V> read_enum(JsonReader& reader, const std::array<VariantInfo, N>& variants, Content&& content) {
  // Catches a table of the wrong length, but not one in the wrong order; that the entries line up
  // with the alternatives is up to each caller.
  static_assert(N == std::variant_size_v<V>);
  std::optional<V> value;
  auto index = serialization::read_tagged(reader, variants, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    auto read = content(i, r);
    if (!read) return std::unexpected(read.error());
    // content returns a whole V, and nothing compares its alternative with i, so a content reader
    // has to return the alternative that its index stands for.
    value = std::move(*read);
    return {};
  });
  if (!index) return std::unexpected(index.error());
  // An empty value means that content did not run, as for a bare "Cancelled", so the alternative
  // is built from the index alone. In read_get_files that name has index 2 and gives the third
  // alternative.
  if (!value) value = default_at<V>(*index, std::make_index_sequence<N>{});
  return std::move(*value);
}

// Each element is an object with the one key that write_files writes. An element that cannot be
// read fails the whole list, so no shortened list of files is returned.
JsonResult<std::vector<FileContext>> read_files(JsonReader& reader) {
  return serialization::read_list(reader, "a sequence", [](JsonReader& r) -> JsonResult<FileContext> {
    static constexpr std::array<std::string_view, 1> keys = {"file_name"};
    FileContext file;
    auto read = read_struct<1>(r, "struct PersistedFileContext", keys, {}, [&](std::size_t, JsonReader& fr) {
      return into(file.file_name, [&] { return fr.read_string(); });
    });
    if (!read) return std::unexpected(read.error());
    return file;
  });
}

JsonResult<std::string> read_one_string_struct(JsonReader& reader, std::string_view description, std::string_view key) {
  // Not static, unlike the other key tables, because the key differs from call to call: "plan",
  // "task" or "text". The description is passed along for the same reason.
  const std::array<std::string_view, 1> keys = {key};
  std::string text;
  auto read = read_struct<1>(reader, description, keys, {}, [&](std::size_t, JsonReader& r) {
    return into(text, [&] { return r.read_string(); });
  });
  if (!read) return std::unexpected(read.error());
  return text;
}

// Reads the content of an Error variant, which is a plain string and not an object with keys.
JsonResult<Error> read_error(JsonReader& reader) {
  auto text = reader.read_string();
  if (!text) return std::unexpected(text.error());
  return Error{std::move(*text)};
}

// Serves the enums whose variants all lack content. Their content callback has nothing to read, so
// it turns input such as {"Success":{}} into this error, made by the reader that is at that point.
JsonError unexpected_content(JsonReader& reader) {
  return reader.error(JsonError::Kind::InvalidType, "invalid type: content, expected unit variant");
}

JsonResult<RequestCommandOutputResult> read_command_output(JsonReader& reader) {
  // An entry without a VariantContent, here Cancelled, is a variant with no content. That leaves
  // Success as the only one for the callback, which is why it ignores its index.
  static constexpr std::array<VariantInfo, 2> variants = {{{"Success", VariantContent::Struct}, {"Cancelled"}}};
  return read_enum<RequestCommandOutputResult>(reader, variants, [](std::size_t, JsonReader& r)
                                                                     -> JsonResult<RequestCommandOutputResult> {
    static constexpr std::array<std::string_view, 3> keys = {"command", "output", "exit_code"};
    command_output::Success success;
    // "001" sets bit 0, the command, which is the rightmost digit and the first key. The other two
    // members are not optional and have no bit set.
    auto read = read_struct<3>(r, "struct variant PersistedRequestCommandOutputResult::Success", keys,
                               std::bitset<3>("001"), [&](std::size_t i, JsonReader& fr) -> JsonResult<void> {
                                 if (i == 0) {
                                   return into(success.command, [&] {
                                     // A null command is a valid value and leaves the member
                                     // without a string.
                                     return read_nullable(fr, [](JsonReader& sr) { return sr.read_string(); });
                                   });
                                 }
                                 if (i == 1) return into(success.output, [&] { return fr.read_string(); });
                                 return into(success.exit_code, [&] { return fr.read_i32(); });
                               });
    if (!read) return std::unexpected(read.error());
    return success;
  });
}

JsonResult<DelegateToCodeResult> read_delegate_to_code(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 3> variants = {
      {{"Success", VariantContent::Struct}, {"Error", VariantContent::Newtype}, {"Cancelled"}}};
  return read_enum<DelegateToCodeResult>(reader, variants, [](std::size_t i, JsonReader& r) -> JsonResult<DelegateToCodeResult> {
    // Index 1 is Error. Cancelled, index 2, has no content and does not come through here, so what
    // remains below is Success.
    if (i == 1) {
      auto error = read_error(r);
      if (!error) return std::unexpected(error.error());
      return *error;
    }
    static constexpr std::array<std::string_view, 2> keys = {"query", "files"};
    delegate_to_code::Success success;
    auto read = read_struct<2>(r, "struct variant PersistedDelegateToCodeResult::Success", keys, {},
                               [&](std::size_t k, JsonReader& fr) -> JsonResult<void> {
                                 if (k == 0) return into(success.query, [&] { return fr.read_string(); });
                                 return into(success.files, [&] { return read_files(fr); });
                               });
    if (!read) return std::unexpected(read.error());
    return success;
  });
}

JsonResult<RequestFileEditsResult> read_file_edits(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 2> variants = {{{"Success"}, {"Cancelled"}}};
  // Both variants are bare names and read_enum builds them from the index, so the callback exists
  // only to refuse content.
  return read_enum<RequestFileEditsResult>(
      reader, variants, [](std::size_t, JsonReader& r) -> JsonResult<RequestFileEditsResult> {
        return std::unexpected(unexpected_content(r));
      });
}

JsonResult<GetFilesResult> read_get_files(JsonReader& reader) {
  // Same order as in read_delegate_to_code, so index 1 is again the Error that holds a plain
  // string.
  static constexpr std::array<VariantInfo, 3> variants = {
      {{"Success", VariantContent::Struct}, {"Error", VariantContent::Newtype}, {"Cancelled"}}};
  return read_enum<GetFilesResult>(reader, variants, [](std::size_t i, JsonReader& r) -> JsonResult<GetFilesResult> {
    if (i == 1) {
      auto error = read_error(r);
      if (!error) return std::unexpected(error.error());
      return *error;
    }
    static constexpr std::array<std::string_view, 1> keys = {"files"};
    get_files::Success success;
    auto read = read_struct<1>(r, "struct variant PersistedGetFilesResult::Success", keys, {},
                               [&](std::size_t, JsonReader& fr) { return into(success.files, [&] { return read_files(fr); }); });
    if (!read) return std::unexpected(read.error());
    return success;
  });
}

JsonResult<SuggestPlanResult> read_suggest_plan(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 2> variants = {{{"Accepted", VariantContent::Struct}, {"Cancelled"}}};
  return read_enum<SuggestPlanResult>(reader, variants, [](std::size_t, JsonReader& r) -> JsonResult<SuggestPlanResult> {
    // The stored form is {"Accepted":{"plan":"..."}}, as one_string_variant writes it; "plan" must
    // stay the same in both places.
    auto plan = read_one_string_struct(r, "struct variant PersistedSuggestPlanResult::Accepted", "plan");
    if (!plan) return std::unexpected(plan.error());
    return suggest_plan::Accepted{std::move(*plan)};
  });
}

JsonResult<DelegateToPlannerResult> read_delegate_to_planner(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 2> variants = {{{"Accepted", VariantContent::Struct}, {"Cancelled"}}};
  return read_enum<DelegateToPlannerResult>(
      reader, variants, [](std::size_t, JsonReader& r) -> JsonResult<DelegateToPlannerResult> {
        // Differs from the plan reader in the key, "task", and in the type returned, which keeps
        // the two kinds of acceptance apart.
        auto task = read_one_string_struct(r, "struct variant PersistedDelegateToPlannerResult::Accepted", "task");
        if (!task) return std::unexpected(task.error());
        return delegate_to_planner::Accepted{std::move(*task)};
      });
}

JsonResult<SuggestCreatePlanResult> read_suggest_create_plan(JsonReader& reader) {
  // Three bare names, so a valid value is a string such as "CreatePlan" and an object with content
  // ends in the error below.
  static constexpr std::array<VariantInfo, 3> variants = {{{"CreatePlan"}, {"ProceedWithoutPlan"}, {"Cancelled"}}};
  return read_enum<SuggestCreatePlanResult>(
      reader, variants, [](std::size_t, JsonReader& r) -> JsonResult<SuggestCreatePlanResult> {
        return std::unexpected(unexpected_content(r));
      });
}

// `{"result": <inner>}` around the inner result of one kind of action.
template <class Read>
JsonResult<AgentActionResult> read_wrapped(JsonReader& reader, std::size_t kind, Read&& read_inner) {
  // kind serves only to name the variant in the description; it has no part in choosing the
  // alternative of the result.
  const std::string description = "struct variant PersistedAIAgentActionResultType::" + std::string(kActionNames[kind]);
  static constexpr std::array<std::string_view, 1> keys = {"result"};
  std::optional<AgentActionResult> result;
  auto read = read_struct<1>(reader, description, keys, {}, [&](std::size_t, JsonReader& r) -> JsonResult<void> {
    auto inner = read_inner(r);
    if (!inner) return std::unexpected(inner.error());
    // The alternative follows from the type that read_inner returns, so the inner result types of
    // AgentActionResult have to stay distinct.
    result = AgentActionResult(std::move(*inner));
    return {};
  });
  if (!read) return std::unexpected(read.error());
  // The dereference relies on read_struct failing when "result" is absent; the empty bitset above
  // marks no key as optional.
  return std::move(*result);
}

JsonResult<AgentActionResult> read_action_result(JsonReader& reader) {
  // Takes the names from kActionNames, so that reader and writer cannot drift apart. Each kind has
  // content, since even a cancelled action is stored inside a "result" object.
  static constexpr std::array<VariantInfo, 7> variants = {
      {{kActionNames[0], VariantContent::Struct}, {kActionNames[1], VariantContent::Struct},
       {kActionNames[2], VariantContent::Struct}, {kActionNames[3], VariantContent::Struct},
       {kActionNames[4], VariantContent::Struct}, {kActionNames[5], VariantContent::Struct},
       {kActionNames[6], VariantContent::Struct}}};
  return read_enum<AgentActionResult>(reader, variants, [](std::size_t i, JsonReader& r) -> JsonResult<AgentActionResult> {
    // The cases follow the order of kActionNames: "GetFiles" is entry 3 and goes to
    // read_get_files. A new action needs a name, a table entry, a case and an alternative, all at
    // the same position; otherwise it falls to the default or to another kind's reader.
    switch (i) {
      case 0: return read_wrapped(r, i, read_command_output);
      case 1: return read_wrapped(r, i, read_delegate_to_code);
      case 2: return read_wrapped(r, i, read_file_edits);
      case 3: return read_wrapped(r, i, read_get_files);
      case 4: return read_wrapped(r, i, read_suggest_plan);
      case 5: return read_wrapped(r, i, read_delegate_to_planner);
      default: return read_wrapped(r, i, read_suggest_create_plan);
    }
  });
}

// Reads one list element, for example {"Query":{"text":"hi"}} or
// {"ActionResult":{"id":"a1","result":{"SuggestCreatePlan":{"result":"CreatePlan"}}}}. The two
// "result" keys belong to different layers: the outer one is read here, the inner one by
// read_wrapped.
JsonResult<Input> read_input(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 2> variants = {
      {{"Query", VariantContent::Struct}, {"ActionResult", VariantContent::Struct}}};
  return read_enum<Input>(reader, variants, [](std::size_t i, JsonReader& r) -> JsonResult<Input> {
    if (i == 0) {
      auto text = read_one_string_struct(r, serialization::descriptions::kPersistedQuery, "text");
      if (!text) return std::unexpected(text.error());
      return Query{std::move(*text)};
    }
    static constexpr std::array<std::string_view, 2> keys = {"id", "result"};
    ActionResult action;
    auto read = read_struct<2>(r, serialization::descriptions::kPersistedActionResult, keys, {},
                               [&](std::size_t k, JsonReader& fr) -> JsonResult<void> {
                                 if (k == 0) return into(action.id, [&] { return fr.read_string(); });
                                 return into(action.result, [&] { return read_action_result(fr); });
                               });
    if (!read) return std::unexpected(read.error());
    return action;
  });
}

}  // namespace

// Elements keep their order, and an empty list gives "[]".
std::string write_inputs(const std::vector<Input>& inputs) {
  std::string out;
  out.push_back('[');
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (i != 0) out.push_back(',');
    if (const auto* query = std::get_if<Query>(&inputs[i])) {
      one_string_variant(out, "Query", "text", query->text);
      continue;
    }
    // std::get throws when the element is neither a Query nor an ActionResult, so a further
    // alternative of Input needs a branch before this line.
    const auto& action = std::get<ActionResult>(inputs[i]);
    json::tag(out, "ActionResult");
    json::key(out, "id", true);
    json::string(out, action.id);
    json::key(out, "result");
    write_action_result(out, action.result);
    // Closes the object with id and result, then the one opened by the tag; write_action_result
    // has already closed its own two.
    out += "}}";
  }
  out.push_back(']');
  return out;
}

// The result is all or nothing: one element that cannot be read returns its error in place of the
// inputs before it.
JsonResult<std::vector<Input>> read_inputs(std::string_view text) {
  return serialization::read_document(text, [](JsonReader& reader) { return serialization::read_list(reader, "a sequence", read_input); });
}

}  // namespace kivo::ai::persisted
