// JSON reading and writing of hook messages.
#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/model/ansi/dcs_hooks_text.h"

namespace kivo::terminal::model::ansi {
namespace {

using nlohmann::json;

// Converts hook messages between JSON text and DProtoHook. Reading starts in read_hook_json, which
// parses the text, notes repeated keys inside the parsed objects and accepts either an object with
// `hook` and `value` or a two-element array. Both forms go to read_value, which picks the record
// by hook name and reads it through Fields; that class remembers the first error while its getters
// return placeholders, so its error must be checked before the values are used. Writing visits the
// variant and builds ordered JSON, with the unavailability reasons sharing one writer between
// messages and telemetry.
constexpr std::array<std::string_view, 16> kHookNames = {
    "CommandFinished", "Precmd",        "Preexec",      "Bootstrapped",
    "PreInteractiveSSHSession", "SSH",  "InitShell",    "InputBuffer",
    "Clear",           "InitSubshell",  "SourcedRcFileForKivo", "InitSsh",
    "FinishUpdate",    "RemoteKivoificationIsUnavailable", "SshTmuxInstaller",
    "TmuxInstallFailed"};

// Serves both as the membership test and as the list in error texts. read_unavailable treats the
// last name as the case left over after its other branches, so a name added here needs a branch
// there too.
constexpr std::array<std::string_view, 6> kUnavailableNames = {
    "TmuxFailed", "UnsupportedTmuxVersion", "TmuxNotInstalled", "UnsupportedShell", "Timeout",
    "TmuxInstallFailed"};

// Carries an error between the readers; read_hook_json and read_hook_array unwrap it to the plain
// text a HookResult holds.
struct ReadError {
  std::string text;
};

// The DOM keeps one value per key, so the keys an object held twice are kept in the object under
// this member; only the reader of a record knows which of them matter.
const std::string kDuplicates("\0duplicates", 11);

// Lists a key once for each repeat, so a key written three times appears twice. An object without
// repeats has no marker member and gives an empty list.
std::vector<std::string> duplicate_keys(const json& object) {
  auto it = object.find(kDuplicates);
  if (it == object.end()) return {};
  return it->get<std::vector<std::string>>();
}

// Leaves the marker out of the count: {"a":1,"a":2} is stored as `a` plus the marker, size 2, and
// counts as 1.
std::size_t member_count(const json& object) { return object.size() - (object.contains(kDuplicates) ? 1 : 0); }

// The JSON kind of a value, as error texts name it.
std::string_view kind_of(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    case json::value_t::number_float: return "floating point";
    case json::value_t::string: return "string";
    case json::value_t::array: return "sequence";
    // Objects end up here; they are the one remaining kind that parsed JSON text can produce.
    default: return "map";
  }
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string expected;
  for (std::string_view n : names) {
    // The separator goes before every name but the first, so names A and B read "`A`, `B`".
    expected += expected.empty() ? "" : ", ";
    expected += fmt::format("`{}`", n);
  }
  return fmt::format("unknown variant `{}`, expected one of {}", name, expected);
}

// A record field in declaration order. `positional` fields must be present in the array form;
// the others have a default and may be left off its end.
struct Field {
  // Left non-explicit so that a braced field list can mix plain strings with defaulted(...)
  // entries.
  constexpr Field(const char* n) : name(n) {}  // NOLINT: field lists read as plain names
  constexpr Field(const char* n, bool p) : name(n), positional(p) {}
  std::string_view name;
  bool positional = true;
};
// Affects the array form alone. In an object, the getter used for a key decides whether it may be
// missing.
constexpr Field defaulted(const char* name) { return Field(name, false); }

// ObjectOnly is for the unavailability reasons and the system details, where two readers may share
// one body and find their fields by name.
enum class Form { ObjectOrArray, ObjectOnly };

// Reads one payload record. Array payloads are accepted in place of objects, their elements
// taken as the fields in declaration order.
class Fields {
 public:
  // When the payload has the wrong shape, the error is recorded and object_ stays null, so the
  // getters that follow return placeholders without adding errors. Keys outside `order` are
  // ignored. An object payload is referenced, not copied, and must outlive this reader.
  Fields(const json& value, std::string_view type, std::initializer_list<Field> order,
         Form form = Form::ObjectOrArray) {
    if (value.is_object()) {
      object_ = &value;
      for (const std::string& key : duplicate_keys(value)) {
        // Repeats of unlisted keys are let through, as unlisted keys are in general. That also
        // lets a reason and its system details be read from one body, each judging its own keys.
        const bool known = std::any_of(order.begin(), order.end(), [&](const Field& f) { return f.name == key; });
        if (known) fail(fmt::format("duplicate field `{}`", long_key(key)));
      }
    } else if (value.is_array() && form == Form::ObjectOrArray) {
      take_array(value, type, order);
    } else {
      fail(fmt::format("invalid type: {}, expected struct {}", kind_of(value), type));
    }
  }

  // Has to be consulted after the last getter call, since each getter may be the one that records
  // the error.
  const std::optional<std::string>& error() const { return error_; }

  // The text is returned untrimmed. A missing key, null or any other kind is an error, and the
  // empty string returned with it is a placeholder.
  std::string text(std::string_view key) {
    const json* v = required(key);
    if (v == nullptr) return {};
    if (!v->is_string()) return wrong(key, "a string"), std::string();
    return v->get<std::string>();
  }
  // A missing key that is not required gives an empty string, but null is refused in both cases
  // because it is not a string.
  std::string trimmed(std::string_view key, bool is_required) {
    const json* v = is_required ? required(key) : optional(key);
    if (v == nullptr) return {};
    if (!v->is_string()) return wrong(key, "a string"), std::string();
    return hook_text::trimmed(v->get_ref<const std::string&>());
  }
  // Text-or-absent: trimmed text, absent when empty; null is refused.
  std::optional<std::string> text_or_absent(std::string_view key, bool is_required) {
    const json* v = is_required ? required(key) : optional(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_string()) return wrong(key, "a string"), std::nullopt;
    std::string t = hook_text::trimmed(v->get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    return t;
  }
  // Text, null or absent.
  std::optional<std::string> nullable_text(std::string_view key) {
    // Unlike text_or_absent, this neither trims nor turns an empty string into an absent value.
    const json* v = optional(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (!v->is_string()) return wrong(key, "a string"), std::nullopt;
    return v->get<std::string>();
  }
  // Numbers and strings are not converted: 1 and "true" are both errors, while null and a missing
  // key mean absent.
  std::optional<bool> flag(std::string_view key) {
    const json* v = optional(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (!v->is_boolean()) return wrong(key, "a boolean"), std::nullopt;
    return v->get<bool>();
  }
  bool required_flag(std::string_view key) {
    const json* v = required(key);
    if (v == nullptr) return false;
    if (!v->is_boolean()) return wrong(key, "a boolean"), false;
    return v->get<bool>();
  }
  std::int32_t int32(std::string_view key) {
    const json* v = required(key);
    if (v == nullptr) return 0;
    // The parser stores non-negative integers as unsigned and negative ones as signed, and
    // is_number_integer is true for both, hence the two branches. 130 takes the second branch and
    // -1 the first; 2147483648 exceeds the limit and ends in the error below.
    if (v->is_number_integer() && !v->is_number_unsigned()) {
      const auto n = v->get<std::int64_t>();
      if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<std::int32_t>(n);
    } else if (v->is_number_unsigned() && v->get<std::uint64_t>() <= INT32_MAX) {
      return static_cast<std::int32_t>(v->get<std::uint64_t>());
    }
    return wrong(key, "a 32-bit integer"), 0;
  }
  std::optional<std::uint64_t> uint64(std::string_view key, bool is_required) {
    const json* v = is_required ? required(key) : optional(key);
    // Null stands for absent just when the field is optional; for a required one it falls through
    // to the type error.
    if (v == nullptr || (!is_required && v->is_null())) return std::nullopt;
    // Negative numbers and anything written with a fraction, such as -1 or 1.0, are not stored as
    // unsigned and are refused.
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    return wrong(key, "an unsigned 64-bit integer"), std::nullopt;
  }
  std::optional<WordSet> words(std::string_view key) {
    const json* v = optional(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (!v->is_string()) return wrong(key, "a string"), std::nullopt;
    return hook_text::words(v->get_ref<const std::string&>());
  }
  // Times arrive as strings. An empty string means no time, null is refused, and text that does
  // not parse as a number fails the whole record.
  std::optional<double> time(std::string_view key) {
    const json* v = optional(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_string()) return wrong(key, "a string"), std::nullopt;
    const auto& t = v->get_ref<const std::string&>();
    if (t.empty()) return std::nullopt;
    auto n = hook_text::number(t);
    if (!n) fail("invalid float literal");
    return n;
  }
  // A key with a second accepted spelling; both present counts as a duplicate.
  std::string aliased_text(std::string_view key, std::string_view alias) {
    const bool has_key = object_ != nullptr && object_->contains(key);
    const bool has_alias = object_ != nullptr && object_->contains(alias);
    if (has_key && has_alias) return fail(fmt::format("duplicate field `{}`", key)), std::string();
    // With neither spelling present this asks for `key`, so the missing-field error names the long
    // form.
    return text(has_alias ? alias : key);
  }

 private:
  // The system keys have short spellings; errors name the long one.
  static std::string_view long_key(std::string_view key) {
    if (key == "os") return "operating_system";
    if (key == "pkg") return "package_manager";
    return key;
  }
  // Gives each element its field's name in converted_, after which the getters work as they do for
  // an object. For InitShellValue, [7, "zsh"] is enough because the other four fields are
  // defaulted, while [7] fails with length 1 as `shell` is positional.
  void take_array(const json& value, std::string_view type, std::initializer_list<Field> order) {
    const auto length_error = [&](std::size_t length) {
      fail(fmt::format("invalid length {}, expected struct {} with {} element{}", length, type,
                       order.size(), order.size() == 1 ? "" : "s"));
    };
    if (value.size() > order.size()) return length_error(value.size());
    std::size_t i = 0;
    for (const Field& field : order) {
      if (i < value.size()) {
        // A null element is stored as null, not as a missing key, so getters that refuse null
        // refuse it here as well.
        converted_[std::string(field.name)] = value[i];
      } else if (field.positional) {
        // The reported length is the index of the first positional field without an element. An
        // empty array for PrecmdValue passes over `pwd` and `ps1` and reports 2.
        return length_error(i);
      }
      ++i;
    }
    // Set last, so that a length error leaves object_ null and the getters silent.
    object_ = &converted_;
  }
  // Null means either that the key is missing or that the payload had no usable shape; callers
  // need not tell them apart.
  const json* optional(std::string_view key) {
    if (object_ == nullptr) return nullptr;
    auto it = object_->find(key);
    return it == object_->end() ? nullptr : &*it;
  }
  const json* required(std::string_view key) {
    // The constructor has already recorded why there is no object, so no missing-field error is
    // raised.
    if (object_ == nullptr) return nullptr;
    const json* v = optional(key);
    if (v == nullptr) fail(fmt::format("missing field `{}`", key));
    return v;
  }
  void wrong(std::string_view key, std::string_view expected) {
    fail(fmt::format("invalid type for field `{}`: expected {}", key, expected));
  }
  void fail(std::string text) {
    // The first error wins. Reading goes on after a failure, and later errors must not hide the
    // one that came first.
    if (!error_) error_ = std::move(text);
  }

  // Points either at the caller's value or at converted_ in this same object. In the array form a
  // copied or moved Fields would still point into the original.
  const json* object_ = nullptr;
  json converted_ = json::object();
  std::optional<std::string> error_;
};

// Takes the reader by reference and checks it in the body, so in done(f,
// PreexecValue{f.text("command")}) the field is read before the error is tested.
template <class V>
std::expected<DProtoHook, ReadError> done(const Fields& fields, V value) {
  if (fields.error()) return std::unexpected(ReadError{*fields.error()});
  return DProtoHook{std::move(value)};
}

// The remote system's keys stand beside a variant's own fields in one object.
std::expected<SystemDetails, ReadError> read_details(const json& body) {
  // The short spellings are listed as fields too, so that a repeated `os` is caught as well as a
  // repeated `operating_system`. A variant's own keys, such as `root_access`, are unlisted here
  // and ignored.
  Fields f(body, "SystemDetails", {"operating_system", "os", "package_manager", "pkg", "shell", "writable_home"},
           Form::ObjectOnly);
  SystemDetails d;
  d.operating_system = f.aliased_text("operating_system", "os");
  d.package_manager = f.aliased_text("package_manager", "pkg");
  d.shell = f.text("shell");
  d.writable_home = f.flag("writable_home");
  if (f.error()) return std::unexpected(ReadError{*f.error()});
  return d;
}

// Optional details never fail the reason: a broken description is left out.
std::optional<SystemDetails> optional_details(const json& body) {
  auto d = read_details(body);
  if (!d) return std::nullopt;
  return std::move(*d);
}

// For reasons whose details are mandatory. An error in the variant's own fields is reported before
// one in the details, and the details are read from the same body.
template <class R>
std::expected<DProtoHook, ReadError> with_details(const Fields& f, R reason, const json& body) {
  if (f.error()) return std::unexpected(ReadError{*f.error()});
  auto details = read_details(body);
  if (!details) return std::unexpected(std::move(details.error()));
  reason.details = std::move(*details);
  return DProtoHook{KivoificationUnavailableReason{std::move(reason)}};
}

// Accepts a bare name or an object whose single key is the name: "TmuxFailed" or {"Timeout":
// {...}}. The bare form works for TmuxFailed alone, since the other reasons carry a body.
std::expected<DProtoHook, ReadError> read_unavailable(const json& v) {
  using namespace unavailable;
  const auto is_variant = [](std::string_view name) {
    return std::find(kUnavailableNames.begin(), kUnavailableNames.end(), name) != kUnavailableNames.end();
  };
  if (v.is_string()) {
    const auto& name = v.get_ref<const std::string&>();
    if (name == "TmuxFailed") return DProtoHook{KivoificationUnavailableReason{TmuxFailed{}}};
    if (!is_variant(name)) return std::unexpected(ReadError{unknown_variant(name, kUnavailableNames)});
    // The name is known at this point, but its reason needs a body that a plain string cannot
    // give.
    return std::unexpected(ReadError{"invalid type: unit variant, expected newtype variant"});
  }
  // A variant key written twice still counts as one member, so the repeats have to be tested
  // separately.
  if (v.is_object() && (member_count(v) != 1 || !duplicate_keys(v).empty())) {
    return std::unexpected(ReadError{"invalid value: map, expected map with a single key"});
  }
  if (!v.is_object()) {
    return std::unexpected(ReadError{fmt::format("invalid type: {}, expected string or map", kind_of(v))});
  }
  // begin() is the variant itself: the check above ensured exactly one member and no marker beside
  // it.
  const std::string& name = v.begin().key();
  const json& body = v.begin().value();
  if (!is_variant(name)) return std::unexpected(ReadError{unknown_variant(name, kUnavailableNames)});
  if (name == "TmuxFailed") {
    // The object form of the body-less reason takes null or an empty object: {"TmuxFailed": null}
    // and {"TmuxFailed": {}} mean the same.
    if (body.is_null() || (body.is_object() && member_count(body) == 0)) {
      return DProtoHook{KivoificationUnavailableReason{TmuxFailed{}}};
    }
    return std::unexpected(ReadError{fmt::format("invalid type: {}, expected unit variant", kind_of(body))});
  }
  const std::string type = fmt::format("variant KivoificationUnavailableReason::{}", name);
  if (name == "UnsupportedTmuxVersion") {
    // With no fields of its own, this reader just checks that the body is an object; with_details
    // reads the rest.
    Fields f(body, type, {}, Form::ObjectOnly);
    return with_details(f, UnsupportedTmuxVersion{}, body);
  }
  if (name == "TmuxNotInstalled") {
    Fields f(body, type, {"root_access"}, Form::ObjectOnly);
    TmuxNotInstalled r;
    r.root_access = f.text("root_access");
    return with_details(f, std::move(r), body);
  }
  if (name == "UnsupportedShell") {
    Fields f(body, type, {"shell_name"}, Form::ObjectOnly);
    UnsupportedShell r{f.text("shell_name")};
    return done(f, KivoificationUnavailableReason{r});
  }
  if (name == "Timeout") {
    Fields f(body, type, {"is_tmux_install", "is_shell_detection"}, Form::ObjectOnly);
    Timeout r;
    r.is_tmux_install = f.required_flag("is_tmux_install");
    r.is_shell_detection = f.required_flag("is_shell_detection");
    // Uses a separate reader, so a fault in the details does not reach `f`. A body without
    // `shell`, for example, still gives a Timeout, with no details.
    r.details = optional_details(body);
    return done(f, KivoificationUnavailableReason{r});
  }
  // The name passed is_variant and matched no branch above, which leaves TmuxInstallFailed.
  Fields f(body, type, {"line", "command"}, Form::ObjectOnly);
  TmuxInstallFailed r;
  r.line = f.nullable_text("line");
  r.command = f.nullable_text("command");
  r.details = optional_details(body);
  return done(f, KivoificationUnavailableReason{r});
}

// Each record branch lists its fields, reads them by name and passes the result through done. The
// order in a list is the order of elements in the array form, so moving or inserting a field
// changes what existing arrays mean, while objects are unaffected.
std::expected<DProtoHook, ReadError> read_value(std::string_view hook, const json& v) {
  if (hook == "CommandFinished") {
    Fields f(v, "CommandFinishedValue", {"exit_code", "next_block_id"});
    CommandFinishedValue r;
    r.exit_code = f.int32("exit_code");
    r.next_block_id = f.text("next_block_id");
    return done(f, r);
  }
  if (hook == "Precmd") {
    // `session_id` is positional and comes last, so an array must hold all ten elements even
    // though six of the fields have defaults. In the object form every one of these keys may be
    // left out.
    Fields f(v, "PrecmdValue",
             {defaulted("pwd"), defaulted("ps1"), "ps1_is_encoded", "honor_ps1", defaulted("rprompt"),
              defaulted("git_branch"), defaulted("virtual_env"), defaulted("conda_env"),
              defaulted("kube_config"), "session_id"});
    PrecmdValue r;
    r.pwd = f.text_or_absent("pwd", false);
    r.ps1 = f.text_or_absent("ps1", false);
    r.ps1_is_encoded = f.flag("ps1_is_encoded");
    r.honor_ps1 = f.flag("honor_ps1");
    r.rprompt = f.text_or_absent("rprompt", false);
    r.git_branch = f.text_or_absent("git_branch", false);
    r.virtual_env = f.text_or_absent("virtual_env", false);
    r.conda_env = f.text_or_absent("conda_env", false);
    r.kube_config = f.text_or_absent("kube_config", false);
    r.session_id = f.uint64("session_id", false);
    return done(f, r);
  }
  if (hook == "Preexec") {
    Fields f(v, "PreexecValue", {"command"});
    return done(f, PreexecValue{f.text("command")});
  }
  if (hook == "Bootstrapped") {
    // An array needs at least eleven elements, up to `shell_version`. The defaulted `shell` in
    // second place still takes up a slot, because elements are matched by position.
    Fields f(v, "BootstrappedValue",
             {"histfile", defaulted("shell"), "home_dir", "path", "aliases", "abbreviations",
              "function_names", "env_var_names", "builtins", "keywords", "shell_version",
              defaulted("shell_options"), defaulted("rcfiles_start_time"), defaulted("rcfiles_end_time"),
              defaulted("shell_plugins"), defaulted("vi_mode_enabled"), defaulted("os_category"),
              defaulted("linux_distribution"), defaulted("wsl_name")});
    BootstrappedValue r;
    // Required here means that the key must be there; an empty or blank string is accepted and
    // gives an absent value.
    r.histfile = f.text_or_absent("histfile", true);
    r.shell = f.trimmed("shell", false);
    r.home_dir = f.text_or_absent("home_dir", true);
    r.path = f.text_or_absent("path", true);
    r.aliases = f.text_or_absent("aliases", true);
    r.abbreviations = f.text_or_absent("abbreviations", true);
    r.function_names = f.text_or_absent("function_names", true);
    r.env_var_names = f.text_or_absent("env_var_names", true);
    r.builtins = f.text_or_absent("builtins", true);
    r.keywords = f.text_or_absent("keywords", true);
    r.shell_version = f.text_or_absent("shell_version", true);
    // Null is accepted for the word sets, unlike the times below and the text_or_absent fields.
    r.shell_options = f.words("shell_options");
    r.rcfiles_start_time = f.time("rcfiles_start_time");
    r.rcfiles_end_time = f.time("rcfiles_end_time");
    r.shell_plugins = f.words("shell_plugins");
    r.vi_mode_enabled = f.text_or_absent("vi_mode_enabled", false);
    r.os_category = f.text_or_absent("os_category", false);
    r.linux_distribution = f.text_or_absent("linux_distribution", false);
    r.wsl_name = f.text_or_absent("wsl_name", false);
    return done(f, r);
  }
  if (hook == "PreInteractiveSSHSession") {
    // No fields: {} and [] are both accepted, unknown keys are ignored, and an array with any
    // element fails on length.
    Fields f(v, "PreInteractiveSSHSessionValue", {});
    return done(f, PreInteractiveSSHSessionValue{});
  }
  if (hook == "SSH") {
    Fields f(v, "SSHValue", {"socket_path", "remote_shell"});
    SSHValue r;
    r.socket_path = f.text("socket_path");
    r.remote_shell = f.text("remote_shell");
    return done(f, r);
  }
  if (hook == "InitShell") {
    Fields f(v, "InitShellValue", {"session_id", "shell", defaulted("is_subshell"), defaulted("user"),
                                   defaulted("hostname"), defaulted("wsl_name")});
    InitShellValue r;
    // The 0 is a placeholder. A missing or wrong id has already recorded an error, so done refuses
    // the record and the 0 never gets out.
    r.session_id = f.uint64("session_id", true).value_or(0);
    r.shell = f.text("shell");
    // Null and a missing key both mean false.
    r.is_subshell = f.flag("is_subshell").value_or(false);
    r.user = f.trimmed("user", false);
    r.hostname = f.trimmed("hostname", false);
    r.wsl_name = f.text_or_absent("wsl_name", false);
    return done(f, r);
  }
  if (hook == "InputBuffer") {
    Fields f(v, "InputBufferValue", {"buffer"});
    return done(f, InputBufferValue{f.text("buffer")});
  }
  if (hook == "Clear") {
    Fields f(v, "ClearValue", {});
    return done(f, ClearValue{});
  }
  if (hook == "InitSubshell" || hook == "InitSsh") {
    // Both hooks have the same shape and differ in the type they produce and the name shown in
    // errors. An object may omit `uname`, but an array needs an element for it, possibly null.
    Fields f(v, hook == "InitSsh" ? "InitSshValue" : "InitSubshellValue", {"shell", "uname"});
    std::string shell = f.text("shell");
    std::optional<std::string> uname = f.nullable_text("uname");
    if (hook == "InitSsh") return done(f, InitSshValue{shell, uname});
    return done(f, InitSubshellValue{shell, uname});
  }
  if (hook == "SourcedRcFileForKivo") {
    Fields f(v, "SourcedRcFileForKivoValue", {"shell", "uname", "tmux"});
    SourcedRcFileForKivoValue r;
    r.shell = f.text("shell");
    r.uname = f.nullable_text("uname");
    // Stays three-valued: absent or null is kept apart from false.
    r.tmux = f.flag("tmux");
    return done(f, r);
  }
  if (hook == "FinishUpdate") {
    Fields f(v, "FinishUpdateValue", {"update_id"});
    return done(f, FinishUpdateValue{f.text("update_id")});
  }
  if (hook == "RemoteKivoificationIsUnavailable") return read_unavailable(v);
  if (hook == "SshTmuxInstaller") {
    // The payload is a bare string and is kept as it came. Whether it names a known state is a
    // matter for parse_tmux_installation_state.
    if (!v.is_string()) return std::unexpected(ReadError{fmt::format("invalid type: {}, expected a string", kind_of(v))});
    return DProtoHook{SshTmuxInstallerValue{v.get<std::string>()}};
  }
  if (hook == "TmuxInstallFailed") {
    // A hook of its own, apart from the unavailability reason of the same name. Here both texts
    // are required, while the reason allows either to be null or missing.
    Fields f(v, "TmuxInstallFailedInfo", {"line", "command"});
    TmuxInstallFailedInfo r;
    r.line = f.text("line");
    r.command = f.text("command");
    return done(f, r);
  }
  return std::unexpected(ReadError{unknown_variant(hook, kHookNames)});
}

// A hook as an array: its name, then its payload.
HookResult read_hook_array(const json& document) {
  // Checked first because the indexing below relies on two elements. The payload may itself be an
  // array, as in ["Preexec", ["ls"]].
  if (document.size() != 2) {
    return std::unexpected(fmt::format("invalid length {}, expected tuple of 2 elements", document.size()));
  }
  if (!document[0].is_string()) {
    return std::unexpected(fmt::format("invalid type: {}, expected a hook name", kind_of(document[0])));
  }
  auto result = read_value(document[0].get_ref<const std::string&>(), document[1]);
  if (!result) return std::unexpected(std::move(result.error().text));
  return std::move(*result);
}

// Absent values are written as null instead of being left out, so a record has the same keys
// whichever of its fields are set.
json optional_json(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
json optional_json(const std::optional<bool>& v) { return v ? json(*v) : json(nullptr); }
json optional_json(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }
json optional_json(const std::optional<std::uint64_t>& v) { return v ? json(*v) : json(nullptr); }
json optional_json(const std::optional<WordSet>& v) { return v ? json(*v) : json(nullptr); }

// Adds to the caller's object, so the details sit beside the variant's own fields, in the place
// where the call is made. The long spellings are the ones written.
void write_details(nlohmann::ordered_json& out, const SystemDetails& d) {
  out["operating_system"] = d.operating_system;
  out["package_manager"] = d.package_manager;
  out["shell"] = d.shell;
  out["writable_home"] = optional_json(d.writable_home);
}
// Absent details add no keys at all, not nulls.
void write_details(nlohmann::ordered_json& out, const std::optional<SystemDetails>& d) {
  if (d) write_details(out, *d);
}

// Variant names and bodies of an unavailability reason; `lower` gives the telemetry spelling.
nlohmann::ordered_json write_unavailable(const KivoificationUnavailableReason& reason, bool lower) {
  using namespace unavailable;
  using oj = nlohmann::ordered_json;
  return std::visit(
      [lower](const auto& r) -> oj {
        using R = std::decay_t<decltype(r)>;
        // `lower` changes the variant's name and nothing else; the body keys are the same in both
        // spellings.
        oj body = oj::object();
        std::string_view name;
        if constexpr (std::is_same_v<R, TmuxFailed>) {
          // Returns a bare string, skipping the single-key wrapper below; read_unavailable accepts
          // that form.
          return oj(lower ? "tmux_failed" : "TmuxFailed");
        } else if constexpr (std::is_same_v<R, UnsupportedTmuxVersion>) {
          name = lower ? "unsupported_tmux_version" : "UnsupportedTmuxVersion";
          write_details(body, r.details);
        } else if constexpr (std::is_same_v<R, TmuxNotInstalled>) {
          name = lower ? "tmux_not_installed" : "TmuxNotInstalled";
          write_details(body, r.details);
          body["root_access"] = r.root_access;
        } else if constexpr (std::is_same_v<R, UnsupportedShell>) {
          name = lower ? "unsupported_shell" : "UnsupportedShell";
          body["shell_name"] = r.shell_name;
        } else if constexpr (std::is_same_v<R, Timeout>) {
          name = lower ? "timeout" : "Timeout";
          body["is_tmux_install"] = r.is_tmux_install;
          body["is_shell_detection"] = r.is_shell_detection;
          // The last branch handles TmuxInstallFailed, the one reason not named by a test above.
          write_details(body, r.details);
        } else {
          name = lower ? "tmux_install_failed" : "TmuxInstallFailed";
          body["line"] = optional_json(r.line);
          body["command"] = optional_json(r.command);
          write_details(body, r.details);
        }
        oj out = oj::object();
        // Wraps the body under its name, for example {"Timeout": {...}}, the shape
        // read_unavailable expects.
        out[std::string(name)] = std::move(body);
        return out;
      },
      reason);
}

}  // namespace

// The index of the variant's current alternative picks the name, so kHookNames must follow the
// order of the alternatives. read_value compares against its own literals, which have to match
// these spellings.
std::string_view DProtoHook::name() const { return kHookNames[value.index()]; }

// Matches whole strings, case included. Two states have a short spelling as well: "kivo" means the
// prior session and "user" the user's own install. The error leaves out the text, so callers that
// want to show it must add it.
std::expected<TmuxInstallationState, std::string> parse_tmux_installation_state(std::string_view text) {
  if (text == "installed_by_kivo_root_in_this_session") return TmuxInstallationState::InstalledByKivoRootInThisSession;
  if (text == "installed_by_kivo_in_this_session") return TmuxInstallationState::InstalledByKivoInThisSession;
  if (text == "installed_by_kivo_in_prior_session" || text == "kivo") return TmuxInstallationState::InstalledByKivoInPriorSession;
  if (text == "installed_by_user" || text == "user") return TmuxInstallationState::InstalledByUser;
  if (text == "not_installed") return TmuxInstallationState::NotInstalled;
  return std::unexpected(std::string("Invalid TmuxInstallationState"));
}

// The first fault found becomes the error. The checks run from the outside in: syntax, the outer
// shape, the two outer keys, then the payload.
HookResult read_hook_json(std::string_view text) {
  // Keys seen per open container; an object's repeated keys are noted in it when it closes.
  std::vector<std::pair<std::set<std::string>, std::vector<std::string>>> keys;
  const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // Arrays get an entry too, so that each end event removes the entry its own start added.
        keys.emplace_back();
        break;
      case json::parse_event_t::object_end:
        // At this event `parsed` is the finished object, so the marker can be added to it. It must
        // happen before the shared pop below discards the list.
        if (!keys.empty() && !keys.back().second.empty()) parsed[kDuplicates] = keys.back().second;
        [[fallthrough]];
      case json::parse_event_t::array_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case json::parse_event_t::key:
        // insert reports false for a key already seen in this container. Nested objects have
        // entries of their own, so a `hook` inside the payload does not clash with the outer one.
        if (!keys.empty() && !keys.back().first.insert(parsed.get<std::string>()).second) {
          keys.back().second.push_back(parsed.get<std::string>());
        }
        break;
      default:
        break;
    }
    // True keeps the value; the callback observes and filters nothing out.
    return true;
  };
  // With exceptions off, a syntax error yields a discarded value, tested next.
  json document = json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    // Re-parse with exceptions only to name the fault.
    try {
      const json unused = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
      return std::unexpected(std::string(e.what()));
    }
    // Reached if the second parse does not throw, so that a discarded document still ends in an
    // error.
    return std::unexpected(std::string("invalid JSON"));
  }
  if (document.is_array()) return read_hook_array(document);
  if (!document.is_object()) {
    return std::unexpected(
        fmt::format("invalid type: {}, expected internally tagged enum DProtoHook", kind_of(document)));
  }
  // Just the two keys that are read matter: {"hook":"Clear","hook":"SSH","value":{}} is refused,
  // while another outer key may repeat.
  for (const std::string& key : duplicate_keys(document)) {
    if (key == "hook" || key == "value") return std::unexpected(fmt::format("duplicate field `{}`", key));
  }
  auto hook = document.find("hook");
  // Tested before `value`, so a message lacking both reports `hook`.
  if (hook == document.end()) return std::unexpected(std::string("missing field `hook`"));
  if (!hook->is_string()) return std::unexpected(std::string("invalid type for field `hook`: expected a string"));
  auto value = document.find("value");
  if (value == document.end()) return std::unexpected(std::string("missing field `value`"));
  auto result = read_value(hook->get_ref<const std::string&>(), *value);
  if (!result) return std::unexpected(std::move(result.error().text));
  return std::move(*result);
}

std::string write_hook_json(const DProtoHook& hook) {
  using oj = nlohmann::ordered_json;
  // ordered_json keeps insertion order, so the order of the assignments below is the order of keys
  // in the output.
  oj value = std::visit(
      [](const auto& v) -> oj {
        using V = std::decay_t<decltype(v)>;
        oj o = oj::object();
        if constexpr (std::is_same_v<V, CommandFinishedValue>) {
          o["exit_code"] = v.exit_code;
          o["next_block_id"] = v.next_block_id;
        } else if constexpr (std::is_same_v<V, PrecmdValue>) {
          o["pwd"] = optional_json(v.pwd);
          o["ps1"] = optional_json(v.ps1);
          o["ps1_is_encoded"] = optional_json(v.ps1_is_encoded);
          o["honor_ps1"] = optional_json(v.honor_ps1);
          o["rprompt"] = optional_json(v.rprompt);
          o["git_branch"] = optional_json(v.git_branch);
          o["virtual_env"] = optional_json(v.virtual_env);
          o["conda_env"] = optional_json(v.conda_env);
          o["kube_config"] = optional_json(v.kube_config);
          o["session_id"] = optional_json(v.session_id);
        } else if constexpr (std::is_same_v<V, PreexecValue>) {
          o["command"] = v.command;
        } else if constexpr (std::is_same_v<V, BootstrappedValue>) {
          o["histfile"] = optional_json(v.histfile);
          o["shell"] = v.shell;
          o["home_dir"] = optional_json(v.home_dir);
          o["path"] = optional_json(v.path);
          o["aliases"] = optional_json(v.aliases);
          o["abbreviations"] = optional_json(v.abbreviations);
          o["function_names"] = optional_json(v.function_names);
          o["env_var_names"] = optional_json(v.env_var_names);
          o["builtins"] = optional_json(v.builtins);
          o["keywords"] = optional_json(v.keywords);
          o["shell_version"] = optional_json(v.shell_version);
          o["shell_options"] = optional_json(v.shell_options);
          o["rcfiles_start_time"] = optional_json(v.rcfiles_start_time);
          o["rcfiles_end_time"] = optional_json(v.rcfiles_end_time);
          o["shell_plugins"] = optional_json(v.shell_plugins);
          o["vi_mode_enabled"] = optional_json(v.vi_mode_enabled);
          o["os_category"] = optional_json(v.os_category);
          o["linux_distribution"] = optional_json(v.linux_distribution);
          o["wsl_name"] = optional_json(v.wsl_name);
        } else if constexpr (std::is_same_v<V, SSHValue>) {
          o["socket_path"] = v.socket_path;
          o["remote_shell"] = v.remote_shell;
        } else if constexpr (std::is_same_v<V, InitShellValue>) {
          o["session_id"] = v.session_id;
          o["shell"] = v.shell;
          o["is_subshell"] = v.is_subshell;
          o["user"] = v.user;
          o["hostname"] = v.hostname;
          o["wsl_name"] = optional_json(v.wsl_name);
        } else if constexpr (std::is_same_v<V, InputBufferValue>) {
          o["buffer"] = v.buffer;
        } else if constexpr (std::is_same_v<V, InitSubshellValue> || std::is_same_v<V, InitSshValue>) {
          o["shell"] = v.shell;
          o["uname"] = optional_json(v.uname);
        } else if constexpr (std::is_same_v<V, SourcedRcFileForKivoValue>) {
          o["shell"] = v.shell;
          o["uname"] = optional_json(v.uname);
          o["tmux"] = optional_json(v.tmux);
        } else if constexpr (std::is_same_v<V, FinishUpdateValue>) {
          o["update_id"] = v.update_id;
        } else if constexpr (std::is_same_v<V, KivoificationUnavailableReason>) {
          // May be a bare string instead of an object, so it replaces the empty object made above.
          return write_unavailable(v, false);
        } else if constexpr (std::is_same_v<V, SshTmuxInstallerValue>) {
          return oj(v.text);
        } else if constexpr (std::is_same_v<V, TmuxInstallFailedInfo>) {
          o["line"] = v.line;
          o["command"] = v.command;
        }
        // ClearValue and PreInteractiveSSHSessionValue match no branch and are written as {}.
        return o;
      },
      hook.value);
  oj out = oj::object();
  out["hook"] = std::string(hook.name());
  out["value"] = std::move(value);
  // Compact output on one line, with non-ASCII text left unescaped. The replace handler puts
  // U+FFFD in place of invalid UTF-8, where the default would throw.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Gives the reason alone, without the `hook` and `value` wrapper; TmuxFailed becomes the JSON
// string "tmux_failed".
std::string unavailable_reason_telemetry_json(const KivoificationUnavailableReason& reason) {
  return write_unavailable(reason, true).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The gate for receive_plain_hook_text, which drops a hook of any other kind unless it comes
// hex-encoded. A new hook type is refused in plain form until it is added here.
bool accepted_in_plain_form(const DProtoHook& hook) {
  return hook.as<InitShellValue>() || hook.as<InitSubshellValue>() ||
         hook.as<SourcedRcFileForKivoValue>() || hook.as<InitSshValue>();
}

}  // namespace kivo::terminal::model::ansi
