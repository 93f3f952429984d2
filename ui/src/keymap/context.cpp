/*
 * Copies and evaluates the predicate trees that decide whether a binding applies in a view's
 * context. Nodes own their children through unique_ptr, so copying rebuilds the whole tree and
 * copies share nothing. Evaluation reads the context without changing it and descends in a loop,
 * recursing just for the left side of And and Or.
 */
#include "keymap/context.h"

namespace kivoui::keymap {

namespace {

// Recursion runs through ContextPredicate's copy constructor, which calls back here for each
// child. Leaves hold views or a bool and are copied directly.
ContextPredicate::Node copy_node(const ContextPredicate::Node& node) {
  using P = ContextPredicate;
  auto copy = [](const std::unique_ptr<P>& p) { return std::make_unique<P>(*p); };
  return std::visit(
      [&](const auto& n) -> P::Node {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, P::Not>) {
          return P::Not{copy(n.child)};
        } else if constexpr (std::is_same_v<N, P::And>) {
          return P::And{copy(n.left), copy(n.right)};
        } else if constexpr (std::is_same_v<N, P::Or>) {
          return P::Or{copy(n.left), copy(n.right)};
        } else {
          return n;
        }
      },
      node);
}

}  // namespace

ContextPredicate::ContextPredicate(const ContextPredicate& other) : node_(copy_node(other.node_)) {}

ContextPredicate& ContextPredicate::operator=(const ContextPredicate& other) {
  // The new tree is complete before node_ is replaced, so assigning one of this predicate's own
  // subtrees works too.
  if (this != &other) node_ = copy_node(other.node_);
  return *this;
}

bool ContextPredicate::eval(const KeymapContext& context) const {
  const ContextPredicate* current = this;
  // Parity of the Not nodes passed so far. Leaves compare their result with it using !=, which
  // flips the result when it is true.
  bool negated = false;
  while (true) {
    const Node& node = current->node_;
    switch (node.index()) {
      case 0: return context.identifiers.contains(std::get<Identifier>(node).name) != negated;
      case 1: {
        const auto& [key, value] = std::get<Equal>(node);
        auto it = context.values.find(key);
        return (it != context.values.end() && it->second == value) != negated;
      }
      case 2: {
        const auto& [key, value] = std::get<NotEqual>(node);
        auto it = context.values.find(key);
        return (it == context.values.end() || it->second != value) != negated;
      }
      case 3:
        negated = !negated;
        current = std::get<Not>(node).child.get();
        break;
      case 4: {
        const And& n = std::get<And>(node);
        // A false left side settles the And as false, and false under the current parity equals
        // `negated`. For !(A && B) with A false, this returns true. Otherwise the result is that
        // of the right side, with the same parity.
        if (!n.left->eval(context)) return negated;
        current = n.right.get();
        break;
      }
      case 5: {
        const Or& n = std::get<Or>(node);
        // The mirror case: a true left side makes the Or true, or false under an odd number of
        // Nots.
        if (n.left->eval(context)) return !negated;
        current = n.right.get();
        break;
      }
      default: return std::get<Const>(node).value != negated;
    }
  }
}

}  // namespace kivoui::keymap
