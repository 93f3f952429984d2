// What a view reports about itself for key matching, and the predicates bindings carry.
#pragma once

#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace kivoui::keymap {

// Texts are static (string literals), so building a context allocates no strings.
struct KeymapContext {
  // Names that are simply present or absent; adding one twice has no further effect.
  std::unordered_set<std::string_view> identifiers;
  // One value per key: set() overwrites an earlier value for the same key.
  std::unordered_map<std::string_view, std::string_view> values;

  KeymapContext& add(std::string_view identifier) {
    identifiers.insert(identifier);
    return *this;
  }
  KeymapContext& set(std::string_view key, std::string_view value) {
    values[key] = value;
    return *this;
  }
  // Compares contents, so the order in which entries were added does not matter.
  friend bool operator==(const KeymapContext&, const KeymapContext&) = default;
};

// A boolean expression over a KeymapContext, stored as a tree with value semantics: copying is
// deep, moving hands over the children. After a move, a Not, And or Or node is left with null
// children, so a moved-from predicate may be assigned or destroyed but not evaluated.
class ContextPredicate {
 public:
  // The names and values in leaves are views and must outlive the predicate and its copies.
  struct Identifier { std::string_view name; };
  struct Equal { std::string_view key, value; };
  // Also holds when the key is absent. For key "mode" and value "edit", a context without "mode"
  // satisfies NotEqual and fails Equal.
  struct NotEqual { std::string_view key, value; };
  struct Not { std::unique_ptr<ContextPredicate> child; };
  struct And { std::unique_ptr<ContextPredicate> left, right; };
  struct Or { std::unique_ptr<ContextPredicate> left, right; };
  struct Const { bool value; };
  using Node = std::variant<Identifier, Equal, NotEqual, Not, And, Or, Const>;

  explicit ContextPredicate(Node node) : node_(std::move(node)) {}
  ContextPredicate(const ContextPredicate& other);
  ContextPredicate(ContextPredicate&&) noexcept = default;
  ContextPredicate& operator=(const ContextPredicate& other);
  ContextPredicate& operator=(ContextPredicate&&) noexcept = default;

  static ContextPredicate identifier(std::string_view name) { return ContextPredicate(Node(Identifier{name})); }
  static ContextPredicate equal(std::string_view key, std::string_view value) { return ContextPredicate(Node(Equal{key, value})); }
  static ContextPredicate not_equal(std::string_view key, std::string_view value) { return ContextPredicate(Node(NotEqual{key, value})); }
  // Ignores the context; always(false) gives a predicate that does not match.
  static ContextPredicate always(bool value = true) { return ContextPredicate(Node(Const{value})); }
  static ContextPredicate negate(ContextPredicate child) {
    return ContextPredicate(Node(Not{std::make_unique<ContextPredicate>(std::move(child))}));
  }
  // Takes both sides by value, so temporaries are moved into the tree while named predicates are
  // copied and stay usable. `left` is evaluated first, so a cheap or often false test belongs
  // there.
  static ContextPredicate and_(ContextPredicate left, ContextPredicate right) {
    return ContextPredicate(Node(And{std::make_unique<ContextPredicate>(std::move(left)), std::make_unique<ContextPredicate>(std::move(right))}));
  }
  static ContextPredicate or_(ContextPredicate left, ContextPredicate right) {
    return ContextPredicate(Node(Or{std::make_unique<ContextPredicate>(std::move(left)), std::make_unique<ContextPredicate>(std::move(right))}));
  }

  // Allocation-free; iterative through Not and the right children of And and Or.
  bool eval(const KeymapContext& context) const;
  // The reference is valid until this predicate is assigned to or destroyed.
  const Node& node() const { return node_; }

 private:
  Node node_;
};

}  // namespace kivoui::keymap
