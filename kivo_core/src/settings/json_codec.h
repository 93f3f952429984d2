// The JSON texts of setting values: what is stored under a storage key and what the cloud sees.
//
// Texts are compact. Booleans are true/false; floats the shortest decimal that reads back as the
// same value, with ".0" on whole numbers, and null when not finite; integers decimal; texts JSON
// strings; data-free enumerations the JSON string of the variant name; optional values null when
// absent; records objects with their members in declaration order.
//
// Reading is strict JSON of the value type: a boolean only from true/false, an integer only from a
// JSON integer that fits its width, a float from any number, a text only from a string, an
// enumeration from its exact (case-sensitive) name or the object {"Name": null}. A record reads
// from an object (its members required, others skipped) or from an array in member order.
//
// Declaring a value type:
//   enumeration: an ADL-visible `constexpr std::array<std::string_view, N> variant_names(E)`
//                listing the names in declaration order (value i is name i);
//   record:      `static constexpr auto json_members = std::tuple{json::member("light", &T::light), ...}`;
//   anything else: a specialisation of `Codec<T>`.
// Stateless; any thread.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivo_core::settings::json {

using Json = nlohmann::json;

// One JSON value, surrounded only by whitespace, nested at most 128 levels deep.
std::expected<Json, std::string> parse(std::string_view text);
// The JSON string of a text; fails on text that is not UTF-8.
std::expected<std::string, std::string> quote(std::string_view text);
// Compact text of a parsed value (the value of a cloud preference); fails on invalid UTF-8.
std::expected<std::string, std::string> dump(const Json& value);
std::string format_float(double value, bool single_precision);

template <class T, class Enable = void>
struct Codec;

template <class T>
concept Encodable = requires(const T& value, const Json& json) {
  { Codec<T>::encode(value) } -> std::same_as<std::expected<std::string, std::string>>;
  { Codec<T>::decode(json) } -> std::same_as<std::expected<T, std::string>>;
};

template <class T>
std::expected<std::string, std::string> encode(const T& value) {
  return Codec<T>::encode(value);
}
template <class T>
std::expected<T, std::string> decode(const Json& json) {
  return Codec<T>::decode(json);
}
// Parses and decodes a text.
template <class T>
std::expected<T, std::string> read(std::string_view text) {
  auto parsed = parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  return Codec<T>::decode(*parsed);
}

std::string type_of(const Json& json);

template <>
struct Codec<bool> {
  static std::expected<std::string, std::string> encode(bool v) { return std::string(v ? "true" : "false"); }
  static std::expected<bool, std::string> decode(const Json& j) {
    if (!j.is_boolean()) return std::unexpected("invalid type: " + type_of(j) + ", expected a boolean");
    return j.get<bool>();
  }
};

template <std::floating_point F>
struct Codec<F> {
  static std::expected<std::string, std::string> encode(F v) {
    return format_float(static_cast<double>(v), std::is_same_v<F, float>);
  }
  static std::expected<F, std::string> decode(const Json& j) {
    if (!j.is_number()) return std::unexpected("invalid type: " + type_of(j) + ", expected a number");
    return static_cast<F>(j.get<double>());
  }
};

template <std::integral I>
  requires(!std::same_as<I, bool>)
struct Codec<I> {
  static std::expected<std::string, std::string> encode(I v) { return std::to_string(v); }
  static std::expected<I, std::string> decode(const Json& j) {
    if (j.is_number_unsigned()) {
      auto v = j.get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return static_cast<I>(v);
      return std::unexpected("invalid value: integer " + std::to_string(v) + ", out of range");
    }
    if (j.is_number_integer()) {
      auto v = j.get<std::int64_t>();
      if constexpr (std::is_signed_v<I>) {
        if (v >= std::numeric_limits<I>::min() && v <= std::numeric_limits<I>::max()) return static_cast<I>(v);
      }
      return std::unexpected("invalid value: integer " + std::to_string(v) + ", out of range");
    }
    return std::unexpected("invalid type: " + type_of(j) + ", expected an integer");
  }
};

template <>
struct Codec<std::string> {
  static std::expected<std::string, std::string> encode(const std::string& v) { return quote(v); }
  static std::expected<std::string, std::string> decode(const Json& j) {
    if (!j.is_string()) return std::unexpected("invalid type: " + type_of(j) + ", expected a string");
    return j.get<std::string>();
  }
};

// Enumerations without data, by variant name.
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) { variant_names(e); };

std::string unknown_variant(std::string_view name, const std::string_view* names, std::size_t count);
// The name a variant reads from: a JSON string, or an object of one member whose value is null.
std::expected<std::string, std::string> variant_name_of(const Json& j);

template <NamedEnum E>
struct Codec<E> {
  static constexpr auto names = variant_names(E{});
  static std::expected<std::string, std::string> encode(E v) {
    auto index = static_cast<std::size_t>(v);
    if (index >= names.size()) return std::unexpected("enumeration value out of range");
    return "\"" + std::string(names[index]) + "\"";
  }
  static std::expected<E, std::string> decode(const Json& j) {
    auto name = variant_name_of(j);
    if (!name) return std::unexpected(name.error());
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == *name) return static_cast<E>(i);
    }
    return std::unexpected(unknown_variant(*name, names.data(), names.size()));
  }
};

// Any JSON value, kept as it is (the value of a cloud preference).
template <>
struct Codec<Json> {
  static std::expected<std::string, std::string> encode(const Json& v) { return dump(v); }
  static std::expected<Json, std::string> decode(const Json& j) { return j; }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::expected<std::string, std::string> encode(const std::optional<T>& v) {
    if (!v) return std::string("null");
    return Codec<T>::encode(*v);
  }
  static std::expected<std::optional<T>, std::string> decode(const Json& j) {
    if (j.is_null()) return std::optional<T>();
    auto v = Codec<T>::decode(j);
    if (!v) return std::unexpected(v.error());
    return std::optional<T>(std::move(*v));
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::expected<std::string, std::string> encode(const std::vector<T>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto item = Codec<T>::encode(v[i]);
      if (!item) return item;
      if (i) out += ',';
      out += *item;
    }
    return out + "]";
  }
  static std::expected<std::vector<T>, std::string> decode(const Json& j) {
    if (!j.is_array()) return std::unexpected("invalid type: " + type_of(j) + ", expected a sequence");
    std::vector<T> out;
    for (const auto& item : j) {
      auto v = Codec<T>::decode(item);
      if (!v) return std::unexpected(v.error());
      out.push_back(std::move(*v));
    }
    return out;
  }
};

// Sets, written in their sorted order so that an equal set always writes the same text (two
// devices syncing it never see a change that is none); read from any array, duplicates collapsing.
template <class T>
struct Codec<std::set<T>> {
  static std::expected<std::string, std::string> encode(const std::set<T>& v) {
    std::string out = "[";
    for (const T& element : v) {
      auto item = Codec<T>::encode(element);
      if (!item) return item;
      if (out.size() > 1) out += ',';
      out += *item;
    }
    return out + "]";
  }
  static std::expected<std::set<T>, std::string> decode(const Json& j) {
    if (!j.is_array()) return std::unexpected("invalid type: " + type_of(j) + ", expected a sequence");
    std::set<T> out;
    for (const auto& item : j) {
      auto v = Codec<T>::decode(item);
      if (!v) return std::unexpected(v.error());
      out.insert(std::move(*v));
    }
    return out;
  }
};

// Maps keyed by a named enumeration: an object with the names as members, written in key order.
template <NamedEnum K, class V>
struct Codec<std::map<K, V>> {
  static std::expected<std::string, std::string> encode(const std::map<K, V>& m) {
    std::string out = "{";
    for (const auto& [key, value] : m) {
      auto name = Codec<K>::encode(key);
      if (!name) return name;
      auto item = Codec<V>::encode(value);
      if (!item) return item;
      if (out.size() > 1) out += ',';
      out += *name + ":" + *item;
    }
    return out + "}";
  }
  static std::expected<std::map<K, V>, std::string> decode(const Json& j) {
    if (!j.is_object()) return std::unexpected("invalid type: " + type_of(j) + ", expected a map");
    std::map<K, V> out;
    for (auto it = j.begin(); it != j.end(); ++it) {
      auto key = Codec<K>::decode(Json(it.key()));
      if (!key) return std::unexpected(key.error());
      auto value = Codec<V>::decode(it.value());
      if (!value) return std::unexpected(value.error());
      out.insert_or_assign(*key, std::move(*value));
    }
    return out;
  }
};

// A variant that carries data: an object of exactly one member, named after the variant.
struct DataVariant {
  std::string name;
  const Json* data;
};
std::expected<DataVariant, std::string> data_variant_of(const Json& j);

// Records: members named in declaration order.
template <class T, class M>
struct Member {
  std::string_view name;
  M T::*field;
};
template <class T, class M>
constexpr Member<T, M> member(std::string_view name, M T::*field) {
  return {name, field};
}

template <class T>
concept Record = requires { T::json_members; };

template <Record T>
struct Codec<T> {
  static std::expected<std::string, std::string> encode(const T& v) {
    std::string out = "{";
    std::string error;
    bool first = true;
    std::apply(
        [&](const auto&... m) {
          ((error.empty() ? append(out, error, first, m.name, v.*(m.field)) : void()), ...);
        },
        T::json_members);
    if (!error.empty()) return std::unexpected(error);
    return out + "}";
  }
  static std::expected<T, std::string> decode(const Json& j) {
    constexpr std::size_t count = std::tuple_size_v<std::decay_t<decltype(T::json_members)>>;
    T out{};
    std::string error;
    std::size_t index = 0;
    if (j.is_object()) {
      std::apply([&](const auto&... m) { ((error.empty() ? take(out, error, j.find(std::string(m.name)), j.end(), m) : void()), ...); },
                 T::json_members);
    } else if (j.is_array()) {
      if (j.size() != count) {
        return std::unexpected("invalid length " + std::to_string(j.size()) + ", expected a record with " +
                               std::to_string(count) + " elements");
      }
      std::apply(
          [&](const auto&... m) {
            ((error.empty() ? take(out, error, j.begin() + static_cast<std::ptrdiff_t>(index++), j.end(), m) : void()),
             ...);
          },
          T::json_members);
    } else {
      return std::unexpected("invalid type: " + type_of(j) + ", expected a record");
    }
    if (!error.empty()) return std::unexpected(error);
    return out;
  }

 private:
  template <class M>
  static void append(std::string& out, std::string& error, bool& first, std::string_view name, const M& value) {
    auto text = Codec<M>::encode(value);
    if (!text) {
      error = text.error();
      return;
    }
    if (!first) out += ',';
    first = false;
    out += '"';
    out += name;
    out += "\":";
    out += *text;
  }
  template <class It, class M>
  static void take(T& out, std::string& error, It found, It end, const Member<T, M>& m) {
    if (found == end) {
      error = "missing field `" + std::string(m.name) + "`";
      return;
    }
    auto value = Codec<M>::decode(*found);
    if (!value) {
      error = value.error();
      return;
    }
    out.*(m.field) = std::move(*value);
  }
};

}  // namespace kivo_core::settings::json
