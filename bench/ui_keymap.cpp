// Matching one keystroke against 2,000 bindings, most of which differ in their keys or context, and
// finding the keystroke that labels an action among 2,000 named bindings.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "keymap/keymap.h"
#include "keymap/matcher.h"

using namespace kivoui;
using namespace kivoui::keymap;

namespace {

struct Act : ActionBase<Act> {};

void BM_KeystrokeMatchOver2000Bindings(benchmark::State& state) {
  Matcher matcher;
  std::vector<FixedBinding> bindings;
  const char* contexts[] = {"Editor", "Terminal", "Workspace", "Palette"};
  const char* keys[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                        "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y"};
  for (int i = 0; i < 2000; ++i) {
    std::string text = std::string(i % 2 ? "ctrl-" : "alt-") + (i % 3 ? "shift-" : "") + keys[i % 25];
    auto predicate = ContextPredicate::and_(ContextPredicate::identifier(contexts[i % 4]),
                                            ContextPredicate::negate(ContextPredicate::identifier("IMEOpen")));
    bindings.push_back(FixedBinding::make(text, std::make_shared<Act>(), std::move(predicate)));
  }
  matcher.add_fixed_bindings(std::move(bindings));
  KeymapContext context;
  context.add("Terminal").add("Workspace");
  Keystroke keystroke = *Keystroke::parse("ctrl-z");  // bound nowhere: the whole list is scanned
  for (auto _ : state) {
    auto result = matcher.push_keystroke(keystroke, EntityId{1}, context);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_KeystrokeMatchOver2000Bindings);

// The label of the oldest binding: every newer name is compared first.
void BM_KeystrokeForActionOver2000Bindings(benchmark::State& state) {
  Keymap keymap;
  std::vector<EditableBinding> bindings;
  for (int i = 0; i < 2000; ++i) {
    bindings.emplace_back("pane_group:action_" + std::to_string(i), BindingDescription{"Action", std::nullopt},
                          Trigger::keys(i % 2 ? "ctrl-shift-k" : "alt-k"), ContextPredicate::identifier("Terminal"),
                          std::make_shared<Act>());
  }
  keymap.add_editable_bindings(std::move(bindings));
  for (auto _ : state) {
    auto label = keymap.keystroke_for_action("pane_group:action_0");
    benchmark::DoNotOptimize(label);
  }
}
BENCHMARK(BM_KeystrokeForActionOver2000Bindings);

}  // namespace

BENCHMARK_MAIN();
