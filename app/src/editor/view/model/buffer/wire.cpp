/*
 * Turns edit, undo and selection operations into compact JSON text and reads such text back under
 * fixed limits on size, depth and element counts. Encoding picks a writer by the operation's type
 * and appends straight to one string, with no tree in between. Decoding builds a tree of `Value`
 * nodes through `ValueBuilder`, fed by a quick reader for plain text or, when that one gives up,
 * by the general parser. The `read_` functions then walk the tree, check its shape and copy the
 * data out, so no decoded operation points into the input. The first error ends a decode and
 * becomes its result.
 */
#include "editor/view/model/buffer/wire.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace kivo::editor::buffer {

namespace {

// ---- Writing ----

void put_u64(std::string& out, std::uint64_t value) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so 24 characters hold any value
  // and the conversion's error code need not be looked at. There is no terminating zero, hence the
  // append by range.
  std::array<char, 24> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

// Escapes only what JSON demands: the quote, the backslash and the control characters below 0x20.
// Bytes from 0x80 up are copied unchanged, so the output is valid JSON only if the text is valid
// UTF-8.
void put_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    // Plain `char` may be signed: a byte such as 0xC3 would then be negative, pass the test for
    // being below 0x20 and be written as a control character.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void put_lamport(std::string& out, const Lamport& lamport) {
  out += "{\"replica_id\":";
  put_string(out, lamport.replica_id.str());
  out += ",\"value\":";
  put_u64(out, lamport.value);
  out += '}';
}

void put_versions(std::string& out, const VersionVector& versions) {
  out += '{';
  // The entries are walked without an index, so a flag tells whether a comma is due. An empty
  // vector gives `{}`.
  bool first = true;
  for (const auto& [replica, value] : versions.entries()) {
    if (!first) out += ',';
    first = false;
    put_string(out, replica.str());
    out += ':';
    put_u64(out, value);
  }
  out += '}';
}

// The two ends of the buffer are bare names, while a middle anchor is an object whose single
// member is the variant's name. `tag_of` relies on this form when reading.
void put_anchor(std::string& out, const Anchor& anchor) {
  switch (anchor.kind) {
    case Anchor::Kind::Start: out += "\"Start\""; return;
    case Anchor::Kind::End: out += "\"End\""; return;
    case Anchor::Kind::Middle:
      out += "{\"Middle\":{\"insertion_id\":";
      put_lamport(out, anchor.insertion_id);
      out += ",\"offset\":";
      put_u64(out, anchor.offset);
      // The closing braces end two objects, the fields and the `Middle` wrapper around them.
      out += anchor.bias == Bias::Left ? ",\"bias\":\"Left\"}}" : ",\"bias\":\"Right\"}}";
      return;
  }
}

// The member names must match those in `kEditFields`, or decoding reports a missing field. Their
// order is free for the object form, since `fields_of` looks members up by name.
void put_operation(std::string& out, const EditOperation& edit) {
  out += "{\"Edit\":{\"lamport_timestamp\":";
  put_lamport(out, edit.lamport_timestamp);
  out += ",\"versions\":";
  put_versions(out, edit.versions);
  out += ",\"start_id\":";
  put_lamport(out, edit.start_id);
  out += ",\"start_character_offset\":";
  put_u64(out, edit.start_character_offset);
  out += ",\"end_id\":";
  put_lamport(out, edit.end_id);
  out += ",\"end_character_offset\":";
  put_u64(out, edit.end_character_offset);
  out += ",\"new_text\":";
  put_string(out, edit.new_text);
  out += "}}";
}

void put_operation(std::string& out, const UndoOperation& undo) {
  out += "{\"Undo\":{\"lamport_timestamp\":";
  put_lamport(out, undo.lamport_timestamp);
  out += ",\"versions\":";
  put_versions(out, undo.versions);
  out += ",\"operations\":[";
  for (std::size_t i = 0; i < undo.operations.size(); ++i) {
    if (i > 0) out += ',';
    put_u64(out, undo.operations[i]);
  }
  out += "]}}";
}

void put_operation(std::string& out, const UpdateSelectionsOperation& update) {
  out += "{\"UpdateSelections\":{\"lamport_timestamp\":";
  put_lamport(out, update.lamport_timestamp);
  out += ",\"selections\":[";
  for (std::size_t i = 0; i < update.selections.size(); ++i) {
    const RemoteSelection& selection = update.selections[i];
    if (i > 0) out += ',';
    out += "{\"selection\":{\"start\":";
    put_anchor(out, selection.start);
    out += ",\"end\":";
    put_anchor(out, selection.end);
    // Each selection sits in an object with the one member `selection`, so two braces close here;
    // `read_remote_selection` unwraps the same two layers.
    out += selection.reversed ? ",\"reversed\":true}}" : ",\"reversed\":false}}";
  }
  out += "]}}";
}

// ---- Reading ----

// A parsed JSON value that keeps what the records' rules need and a plain parser drops:
// duplicated keys, and whether a number was negative or had a fraction.
struct Value {
  // The three number kinds are kept apart so that `read_u64` can tell a negative integer from a
  // fraction and word its error accordingly.
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Negative, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double float_value = 0;
  std::string text;
  // Array elements, or object member values in the order given.
  std::vector<Value> items;
  // Runs parallel to `items` in an object: `keys[i]` names `items[i]`. Both have the same length
  // once the object is closed, and `keys` stays empty for every other kind.
  std::vector<std::string> keys;
};

// Handler in the form nlohmann's SAX interface expects, so the method names and signatures are
// fixed by that library. Unfinished arrays and objects wait on the `open_` stack; a finished value
// joins the container on top, or becomes `root` when none is open. Returning false stops the
// parser.
class ValueBuilder {
 public:
  using json = nlohmann::json;

  ValueBuilder() { open_.reserve(8); }

  bool null() { return add(Value{}); }
  bool boolean(bool value) {
    Value v;
    v.kind = Value::Kind::Bool;
    v.boolean = value;
    return add(std::move(v));
  }
  // The general parser sends signed numbers here. `-0` arrives as zero and so counts as unsigned,
  // the same as a plain 0.
  bool number_integer(json::number_integer_t value) {
    Value v;
    if (value >= 0) {
      v.kind = Value::Kind::Unsigned;
      v.unsigned_value = static_cast<std::uint64_t>(value);
    } else {
      v.kind = Value::Kind::Negative;
      v.negative_value = value;
    }
    return add(std::move(v));
  }
  bool number_unsigned(json::number_unsigned_t value) {
    Value v;
    v.kind = Value::Kind::Unsigned;
    v.unsigned_value = value;
    return add(std::move(v));
  }
  // Besides fractions and exponents, the general parser reports integers too large for 64 bits
  // this way, so 18446744073709551616 is later refused as a floating point number instead of
  // wrapping to 0.
  bool number_float(json::number_float_t value, const json::string_t&) {
    Value v;
    v.kind = Value::Kind::Float;
    v.float_value = value;
    return add(std::move(v));
  }
  bool string(json::string_t& value) {
    Value v;
    v.kind = Value::Kind::String;
    // The string belongs to the caller, which hands it over by mutable reference; moving it spares
    // a copy.
    v.text = std::move(value);
    return add(std::move(v));
  }
  // JSON text never produces this event, but the SAX interface requires the method.
  bool binary(json::binary_t&) {
    error = "binary values are not JSON";
    return false;
  }
  bool start_object(std::size_t) { return open(Value::Kind::Object); }
  bool key(json::string_t& key) {
    // A key arrives only while its object is the innermost open container, so the top of the stack
    // is that object. The member's value is added at the same index afterwards. Repeated keys are
    // stored too, for the readers to judge.
    open_.back().keys.push_back(std::move(key));
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value::Kind::Array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    // A message set earlier by the builder itself is more specific and is kept.
    if (error.empty()) error = ex.what();
    return false;
  }

  std::optional<Value> root;
  std::string error;

 private:
  bool open(Value::Kind kind) {
    // At most `kMaxJsonDepth` containers may be open at once. This also bounds the recursion in
    // `PlainJsonReader`, which goes deeper only after `open` has succeeded, and the recursive
    // destruction of the finished tree.
    if (open_.size() >= kMaxJsonDepth) {
      error = "recursion limit exceeded";
      return false;
    }
    Value v;
    v.kind = kind;
    // Records have a handful of fields: one allocation instead of one per doubling.
    v.items.reserve(4);
    if (kind == Value::Kind::Object) v.keys.reserve(4);
    open_.push_back(std::move(v));
    return true;
  }
  bool close() {
    // The container is moved out before the pop, which would destroy it. After the pop its parent
    // is on top, so `add` puts it in the right place, or makes it the root.
    Value done = std::move(open_.back());
    open_.pop_back();
    return add(std::move(done));
  }
  bool add(Value value) {
    if (open_.empty()) {
      root = std::move(value);
    } else {
      open_.back().items.push_back(std::move(value));
    }
    return true;
  }
  std::vector<Value> open_;
};

// Reads the JSON this encoder writes (no escapes, no fractions, no signs) straight into the
// builder, as the general parser would report it. Anything else, well-formed or not, makes it
// give up, and the general parser reads the text again from the start: it has the last word
// on what is accepted and on every error text.
class PlainJsonReader {
 public:
  PlainJsonReader(std::string_view text, ValueBuilder& builder) : text_(text), builder_(builder) {}

  // Succeeds only when one value and surrounding white space make up the whole text; anything left
  // over counts as giving up.
  bool read() {
    skip_space();
    if (!value()) return false;
    skip_space();
    return at_ == text_.size();
  }

 private:
  // Expects `at_` on the value's first character and, on success, leaves it just past the last
  // one. The same holds for the methods it calls.
  bool value() {
    if (at_ == text_.size()) return false;
    switch (text_[at_]) {
      case '{': return object();
      case '[': return array();
      case '"': {
        std::string text;
        return string(text) && builder_.string(text);
      }
      case 't': return literal("true") && builder_.boolean(true);
      case 'f': return literal("false") && builder_.boolean(false);
      case 'n': return literal("null") && builder_.null();
      // Whatever starts no other value lands here. A minus sign, for one, is no digit, so `number`
      // finds a length of zero and gives up.
      default: return number();
    }
  }

  bool object() {
    ++at_;
    // The largest `size_t` is nlohmann's mark for a container whose size is not known in advance.
    // False here means that the depth limit was reached.
    if (!builder_.start_object(static_cast<std::size_t>(-1))) return false;
    skip_space();
    // The empty object is handled before the loop, because the loop insists on a key. That also
    // makes `{"a":1,}` fail: after the comma a key is due, but a brace follows.
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return builder_.end_object();
    }
    for (;;) {
      skip_space();
      std::string key;
      if (!string(key) || !builder_.key(key)) return false;
      skip_space();
      if (at_ == text_.size() || text_[at_] != ':') return false;
      ++at_;
      skip_space();
      if (!value()) return false;
      skip_space();
      if (at_ == text_.size()) return false;
      const char next = text_[at_++];
      if (next == '}') return builder_.end_object();
      if (next != ',') return false;
    }
  }

  bool array() {
    ++at_;
    if (!builder_.start_array(static_cast<std::size_t>(-1))) return false;
    skip_space();
    // Only an array without elements may close here. In `[1,]` the bracket after the comma is
    // taken for a value, and `number` rejects it.
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return builder_.end_array();
    }
    for (;;) {
      skip_space();
      if (!value()) return false;
      skip_space();
      if (at_ == text_.size()) return false;
      const char next = text_[at_++];
      if (next == ']') return builder_.end_array();
      if (next != ',') return false;
    }
  }

  // A string without escapes or control characters, in well-formed UTF-8.
  bool string(std::string& out) {
    if (at_ == text_.size() || text_[at_] != '"') return false;
    const std::size_t start = ++at_;
    while (at_ < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') {
        // The raw bytes are the string's value, which holds only because any backslash has already
        // ended the attempt.
        out.assign(text_.data() + start, at_ - start);
        ++at_;
        return true;
      }
      if (byte == '\\' || byte < 0x20) return false;
      if (byte < 0x80) {
        ++at_;
      } else if (!utf8_sequence()) {
        return false;
      }
    }
    return false;
  }

  // Steps over one multi-byte character as RFC 3629 allows it.
  bool utf8_sequence() {
    const auto byte = static_cast<unsigned char>(text_[at_]);
    // The allowed range of the second byte. After 0xE0 and 0xF0 it is narrowed to exclude overlong
    // forms, after 0xED to exclude surrogates, and after 0xF4 to stay within U+10FFFF. ED A0 80,
    // which would be U+D800, fails because A0 is above 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::size_t continuations = 0;
    if (byte >= 0xC2 && byte <= 0xDF) {
      continuations = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      continuations = 2;
      if (byte == 0xE0) low = 0xA0;
      if (byte == 0xED) high = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      continuations = 3;
      if (byte == 0xF0) low = 0x90;
      if (byte == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The remaining count includes the lead byte, so it must exceed the continuations. With E2 82
    // at the end of the text, 2 bytes remain and 2 continuations are needed: cut short.
    if (text_.size() - at_ <= continuations) return false;
    for (std::size_t i = 1; i <= continuations; ++i) {
      const auto next = static_cast<unsigned char>(text_[at_ + i]);
      if (next < low || next > high) return false;
      // Only the second byte has a special range; later ones may be anything from 0x80 to 0xBF.
      low = 0x80;
      high = 0xBF;
    }
    at_ += continuations + 1;
    return true;
  }

  // A non-negative integer that fits 64 bits, without a leading zero.
  bool number() {
    const std::size_t start = at_;
    std::uint64_t value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
      // Tests before multiplying whether `value * 10 + digit` would overflow. With
      // 1844674407370955161 read so far, a 5 passes, as the bound is the same number; a 6 lowers
      // the bound to 1844674407370955160 and is refused.
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
      value = value * 10 + digit;
      ++at_;
    }
    const std::size_t length = at_ - start;
    // No digit at all is not a number, and `007` is not JSON; a single `0` is.
    if (length == 0 || (length > 1 && text_[start] == '0')) return false;
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return false;
    return builder_.number_unsigned(value);
  }

  bool literal(std::string_view word) {
    // `substr` shortens itself at the end of the text, so a cut-off `tru` just compares unequal.
    // Letters after the word are left for the caller, which then finds neither a separator nor the
    // end.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  std::string_view text_;
  // Holds a partial tree after a failed `read`, so it cannot be used for a second attempt.
  ValueBuilder& builder_;
  std::size_t at_ = 0;
};

std::string describe(const Value& value) {
  switch (value.kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return value.boolean ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Unsigned: return "integer `" + std::to_string(value.unsigned_value) + "`";
    case Value::Kind::Negative: return "integer `" + std::to_string(value.negative_value) + "`";
    // Formatting through the JSON library keeps a whole-valued float recognisable: 2.0 is shown as
    // `2.0`, not as `2`.
    case Value::Kind::Float: return "floating point `" + nlohmann::json(value.float_value).dump() + "`";
    // `dump` quotes and escapes the text. It throws on malformed UTF-8, but both parsers have
    // checked the strings by now.
    case Value::Kind::String: return "string " + nlohmann::json(value.text).dump();
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return "value";
}

// Returns the bare error type, which converts to a `Result` of any value type, so every reader can
// return it directly.
std::unexpected<std::string> invalid_type(const Value& value, std::string_view expected) {
  return std::unexpected("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

// A peer's operations name the same few replicas over and over: the ids read last are kept,
// so each is one shared text (and compares by pointer) instead of a new one per timestamp.
ReplicaId replica_named(std::string_view name) {
  constexpr std::size_t kKept = 4;
  // One set of slots for each thread, so no lock is needed. The slots are filled in turn: a fifth
  // new name overwrites slot 0, even if that id was matched a moment ago.
  thread_local std::array<std::optional<ReplicaId>, kKept> kept;
  thread_local std::size_t next = 0;
  for (const std::optional<ReplicaId>& id : kept) {
    if (id && id->str() == name) return *id;
  }
  ReplicaId id(name);
  kept[next] = id;
  next = (next + 1) % kKept;
  return id;
}

Result<std::uint64_t> read_u64(const Value& value) {
  if (value.kind == Value::Kind::Unsigned) return value.unsigned_value;
  // A negative number has the right type but a wrong value, and the message says so. Fractions,
  // even 1.0, fall through to the type error.
  if (value.kind == Value::Kind::Negative) {
    return std::unexpected("invalid value: " + describe(value) + ", expected u64");
  }
  return invalid_type(value, "u64");
}

Result<std::string> read_string(const Value& value, std::string_view expected) {
  if (value.kind != Value::Kind::String) return invalid_type(value, expected);
  return value.text;
}

// What `fields_of` needs to know about a record: `type` words the error for a value that is
// neither object nor array, `length` the one for an array that is too short, and `fields` gives
// the names in the order of the array form.
struct RecordShape {
  std::string_view type;
  std::string_view length;
  std::span<const std::string_view> fields;
};

// The record's field values in declaration order, from its object or its array form.
Result<std::vector<const Value*>> fields_of(const Value& value, const RecordShape& shape) {
  // The pointers lead into `value`, so the result must not outlive the tree. Null marks a field
  // not yet seen; a successful return has none left, which lets the readers dereference without a
  // check.
  std::vector<const Value*> fields(shape.fields.size(), nullptr);
  if (value.kind == Value::Kind::Array) {
    if (value.items.size() < fields.size()) {
      return std::unexpected("invalid length " + std::to_string(value.items.size()) + ", expected " +
                             std::string(shape.length));
    }
    if (value.items.size() > fields.size()) return std::unexpected(std::string("trailing characters"));
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = &value.items[i];
    return fields;
  }
  if (value.kind != Value::Kind::Object) return invalid_type(value, shape.type);
  // Members with unknown names are skipped, even repeated ones. A known name given twice is an
  // error, since choosing either value would be a guess.
  for (std::size_t member = 0; member < value.keys.size(); ++member) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (value.keys[member] != shape.fields[i]) continue;
      if (fields[i] != nullptr) return std::unexpected("duplicate field `" + std::string(shape.fields[i]) + "`");
      fields[i] = &value.items[member];
      break;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] == nullptr) return std::unexpected("missing field `" + std::string(shape.fields[i]) + "`");
  }
  return fields;
}

// The variant name of an externally tagged value and what it holds (null for a bare name).
struct Tagged {
  // A view into the string or key of the `Value` it was taken from, valid only as long as that
  // tree.
  std::string_view name;
  const Value* content = nullptr;
};

Result<Tagged> tag_of(const Value& value, std::string_view expected) {
  if (value.kind == Value::Kind::String) return Tagged{value.text, nullptr};
  if (value.kind != Value::Kind::Object) return invalid_type(value, expected);
  if (value.keys.empty()) return std::unexpected("invalid type: map without a variant, expected " + std::string(expected));
  // Repeated keys were kept, so `{"Left":null,"Left":null}` counts as two members and is refused
  // as well.
  if (value.keys.size() > 1) return std::unexpected("expected the variant's object to end after its one member");
  return Tagged{value.keys.front(), &value.items.front()};
}

std::unexpected<std::string> unknown_variant(std::string_view name, std::string_view expected) {
  return std::unexpected("unknown variant `" + std::string(name) + "`, expected " + std::string(expected));
}

// A variant without data: its bare name, or its name holding null.
bool is_unit(const Tagged& tagged) { return tagged.content == nullptr || tagged.content->kind == Value::Kind::Null; }

// The order matters twice: it assigns the elements of the array form, and the reader picks fields
// by index. `["a",7]` and `{"value":7,"replica_id":"a"}` give the same timestamp.
constexpr std::string_view kLamportFields[] = {"replica_id", "value"};
constexpr RecordShape kLamport{"struct Lamport", "struct Lamport with 2 elements", kLamportFields};

Result<Lamport> read_lamport(const Value& value) {
  auto fields = fields_of(value, kLamport);
  if (!fields) return std::unexpected(std::move(fields.error()));
  auto replica = read_string(*(*fields)[0], "a replica id");
  if (!replica) return std::unexpected(std::move(replica.error()));
  auto number = read_u64(*(*fields)[1]);
  if (!number) return std::unexpected(std::move(number.error()));
  return Lamport{replica_named(*replica), *number};
}

Result<VersionVector> read_versions(const Value& value) {
  if (value.kind != Value::Kind::Object) return invalid_type(value, "a map");
  // A replica named twice keeps its later value.
  std::vector<std::pair<std::string_view, std::uint64_t>> entries;
  for (std::size_t i = 0; i < value.keys.size(); ++i) {
    // The number is checked before the name is looked up, so a value that a later duplicate would
    // replace must still be valid.
    auto number = read_u64(value.items[i]);
    if (!number) return std::unexpected(std::move(number.error()));
    bool replaced = false;
    for (auto& entry : entries) {
      if (entry.first == value.keys[i]) {
        entry.second = *number;
        replaced = true;
        break;
      }
    }
    if (replaced) continue;
    // The limit counts distinct replicas: a repeated name has already moved on to the next member.
    // It also bounds the linear search above.
    if (entries.size() == Buffer::kMaxVersionEntries) {
      return std::unexpected(std::string("version vector names more replicas than a peer may send"));
    }
    entries.emplace_back(value.keys[i], *number);
  }
  VersionVector versions;
  // Observing waits until all members are read, so each replica is observed once, with its final
  // value: `{"a":5,"a":3}` observes 3.
  for (const auto& [replica, number] : entries) versions.observe(Lamport{replica_named(replica), number});
  return versions;
}

Result<Bias> read_bias(const Value& value) {
  auto tagged = tag_of(value, "enum Bias");
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  Bias bias;
  if (tagged->name == "Left") {
    bias = Bias::Left;
  } else if (tagged->name == "Right") {
    bias = Bias::Right;
  } else {
    return unknown_variant(tagged->name, "one of `Left`, `Right`");
  }
  // `"Left"` and `{"Left":null}` both pass; `{"Left":1}` is refused. An unknown name is reported
  // first, whatever it holds.
  if (!is_unit(*tagged)) return invalid_type(*tagged->content, "unit variant");
  return bias;
}

constexpr std::string_view kMiddleFields[] = {"insertion_id", "offset", "bias"};
constexpr RecordShape kMiddle{"struct variant Anchor::Middle", "struct variant Anchor::Middle with 3 elements",
                              kMiddleFields};

Result<Anchor> read_anchor(const Value& value) {
  auto tagged = tag_of(value, "enum Anchor");
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->name == "Start" || tagged->name == "End") {
    if (!is_unit(*tagged)) return invalid_type(*tagged->content, "unit variant");
    return tagged->name == "Start" ? Anchor::start() : Anchor::end();
  }
  if (tagged->name != "Middle") return unknown_variant(tagged->name, "one of `Start`, `End`, `Middle`");
  // A bare `"Middle"` has no content, and the next step would dereference the null pointer.
  if (tagged->content == nullptr) return std::unexpected(std::string("invalid type: unit variant, expected struct variant"));
  auto fields = fields_of(*tagged->content, kMiddle);
  if (!fields) return std::unexpected(std::move(fields.error()));
  auto insertion = read_lamport(*(*fields)[0]);
  if (!insertion) return std::unexpected(std::move(insertion.error()));
  auto offset = read_u64(*(*fields)[1]);
  if (!offset) return std::unexpected(std::move(offset.error()));
  auto bias = read_bias(*(*fields)[2]);
  if (!bias) return std::unexpected(std::move(bias.error()));
  return Anchor::middle(std::move(*insertion), *offset, *bias);
}

constexpr std::string_view kSelectionFields[] = {"start", "end", "reversed"};
constexpr RecordShape kSelection{"struct Selection", "struct Selection with 3 elements", kSelectionFields};
constexpr std::string_view kRemoteSelectionFields[] = {"selection"};
constexpr RecordShape kRemoteSelection{"struct RemoteSelection", "struct RemoteSelection with 1 element",
                                       kRemoteSelectionFields};

Result<RemoteSelection> read_remote_selection(const Value& value) {
  auto outer = fields_of(value, kRemoteSelection);
  if (!outer) return std::unexpected(std::move(outer.error()));
  auto fields = fields_of(*(*outer)[0], kSelection);
  if (!fields) return std::unexpected(std::move(fields.error()));
  auto start = read_anchor(*(*fields)[0]);
  if (!start) return std::unexpected(std::move(start.error()));
  auto end = read_anchor(*(*fields)[1]);
  if (!end) return std::unexpected(std::move(end.error()));
  const Value& reversed = *(*fields)[2];
  if (reversed.kind != Value::Kind::Bool) return invalid_type(reversed, "a boolean");
  return RemoteSelection{std::move(*start), std::move(*end), reversed.boolean};
}

// `read_edit` takes these by index, from `f[0]` to `f[6]`, so a change of order here must be made
// there too.
constexpr std::string_view kEditFields[] = {"lamport_timestamp", "versions", "start_id", "start_character_offset",
                                            "end_id", "end_character_offset", "new_text"};
constexpr RecordShape kEdit{"struct EditOperation", "struct EditOperation with 7 elements", kEditFields};
constexpr std::string_view kUndoFields[] = {"lamport_timestamp", "versions", "operations"};
constexpr RecordShape kUndo{"struct UndoOperation", "struct UndoOperation with 3 elements", kUndoFields};
constexpr std::string_view kUpdateFields[] = {"lamport_timestamp", "selections"};
constexpr RecordShape kUpdate{"struct UpdateSelectionsOperation", "struct UpdateSelectionsOperation with 2 elements",
                              kUpdateFields};

// Unwraps a result into `target`, or returns its error from the enclosing function.
#define KIVO_WIRE_TRY(target, expression)                                  \
  do {                                                                     \
    auto wire_result = (expression);                                       \
    if (!wire_result) return std::unexpected(std::move(wire_result.error())); \
    target = std::move(*wire_result);                                      \
  } while (false)

// Fields are checked in declaration order, not in the order of the text, so of several bad fields
// the earliest declared one is reported.
Result<Operation> read_edit(const Value& value) {
  auto fields = fields_of(value, kEdit);
  if (!fields) return std::unexpected(std::move(fields.error()));
  const auto& f = *fields;
  EditOperation edit;
  KIVO_WIRE_TRY(edit.lamport_timestamp, read_lamport(*f[0]));
  KIVO_WIRE_TRY(edit.versions, read_versions(*f[1]));
  KIVO_WIRE_TRY(edit.start_id, read_lamport(*f[2]));
  KIVO_WIRE_TRY(edit.start_character_offset, read_u64(*f[3]));
  KIVO_WIRE_TRY(edit.end_id, read_lamport(*f[4]));
  KIVO_WIRE_TRY(edit.end_character_offset, read_u64(*f[5]));
  KIVO_WIRE_TRY(edit.new_text, read_string(*f[6], "a string"));
  // Counts the bytes after unescaping, apart from the limit on the whole encoded text. A line
  // break written as `\n` takes two bytes there and one here.
  if (edit.new_text.size() > Buffer::kMaxRemoteTextBytes) {
    return std::unexpected(std::string("edit text is larger than a peer may send"));
  }
  return Operation(std::move(edit));
}

Result<Operation> read_undo(const Value& value) {
  auto fields = fields_of(value, kUndo);
  if (!fields) return std::unexpected(std::move(fields.error()));
  const auto& f = *fields;
  UndoOperation undo;
  KIVO_WIRE_TRY(undo.lamport_timestamp, read_lamport(*f[0]));
  KIVO_WIRE_TRY(undo.versions, read_versions(*f[1]));
  const Value& list = *f[2];
  if (list.kind != Value::Kind::Array) return invalid_type(list, "a sequence");
  // The cap for selections also serves for the list of undone edits. Checking the count first
  // refuses an oversized list before any element is converted.
  if (list.items.size() > Buffer::kMaxRemoteSelections) {
    return std::unexpected(std::string("undo names more edits than a peer may send"));
  }
  for (const Value& item : list.items) {
    std::uint64_t edit_value = 0;
    KIVO_WIRE_TRY(edit_value, read_u64(item));
    undo.operations.push_back(edit_value);
  }
  return Operation(std::move(undo));
}

Result<Operation> read_update(const Value& value) {
  auto fields = fields_of(value, kUpdate);
  if (!fields) return std::unexpected(std::move(fields.error()));
  const auto& f = *fields;
  UpdateSelectionsOperation update;
  KIVO_WIRE_TRY(update.lamport_timestamp, read_lamport(*f[0]));
  const Value& list = *f[1];
  if (list.kind != Value::Kind::Array) return invalid_type(list, "a sequence");
  if (list.items.size() > Buffer::kMaxRemoteSelections) {
    return std::unexpected(std::string("selection update is larger than a peer may send"));
  }
  for (const Value& item : list.items) {
    RemoteSelection selection;
    KIVO_WIRE_TRY(selection, read_remote_selection(item));
    update.selections.push_back(std::move(selection));
  }
  return Operation(std::move(update));
}

#undef KIVO_WIRE_TRY

}  // namespace

// Overload resolution picks the `put_operation` for the alternative held, so a new kind of
// operation does not compile until it has a writer.
std::string encode_operation(const Operation& operation) {
  std::string out;
  out.reserve(128);
  std::visit([&](const auto& op) { put_operation(out, op); }, operation);
  return out;
}

Result<std::vector<std::string>> encode_operations(std::span<const Operation> operations) {
  std::vector<std::string> texts;
  texts.reserve(operations.size());
  for (const Operation& operation : operations) texts.push_back(encode_operation(operation));
  return texts;
}

Result<Operation> decode_operation(std::string_view text) {
  // Comes before any parsing, so an oversized text costs no more than this comparison.
  if (text.size() > kMaxEncodedOperationBytes) {
    return std::unexpected(std::string("operation is larger than a peer may send"));
  }
  // Created only when the quick attempt fails. It has to be a fresh builder, because `plain` may
  // be left with open containers from the abandoned attempt. Both are declared here so that the
  // tree outlives every pointer the readers take into it.
  std::optional<ValueBuilder> general;
  ValueBuilder plain;
  ValueBuilder* reader = &plain;
  bool parsed = PlainJsonReader(text, plain).read() && plain.root.has_value();
  if (!parsed) {
    reader = &general.emplace();
    // The last argument makes the parser insist on the end of the text, so content after the first
    // value is an error here too.
    parsed = nlohmann::json::sax_parse(text.begin(), text.end(), reader, nlohmann::json::input_format_t::json, true);
  }
  const ValueBuilder& builder = *reader;
  if (!parsed || !builder.root) {
    return std::unexpected(builder.error.empty() ? std::string("malformed JSON") : builder.error);
  }
  const Value& root = *builder.root;
  // `tag_of` accepts a bare name, but every operation carries data. Other strings go on and end as
  // an unknown variant.
  if (root.kind == Value::Kind::String &&
      (root.text == "Edit" || root.text == "Undo" || root.text == "UpdateSelections")) {
    return std::unexpected(std::string("invalid type: unit variant, expected newtype variant"));
  }
  auto tagged = tag_of(root, "enum Operation");
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->name == "Edit" || tagged->name == "Undo" || tagged->name == "UpdateSelections") {
    if (tagged->content == nullptr) {
      return std::unexpected(std::string("invalid type: unit variant, expected newtype variant"));
    }
    if (tagged->name == "Edit") return read_edit(*tagged->content);
    if (tagged->name == "Undo") return read_undo(*tagged->content);
    return read_update(*tagged->content);
  }
  return unknown_variant(tagged->name, "one of `Edit`, `Undo`, `UpdateSelections`");
}

// All or nothing: the first text that fails discards the operations decoded before it, and its
// error is returned without its position. On success the order is that of the texts.
Result<std::vector<Operation>> decode_operations(std::span<const std::string> texts) {
  std::vector<Operation> operations;
  operations.reserve(texts.size());
  for (const std::string& text : texts) {
    auto operation = decode_operation(text);
    if (!operation) return std::unexpected(std::move(operation.error()));
    operations.push_back(std::move(*operation));
  }
  return operations;
}

}  // namespace kivo::editor::buffer
