// The command editor's text store on realistic text: multi-line shell commands with UTF-8.
// Targets: a keystroke into 10,000 characters in 1,000 fragments at most 10 us (2,000 fragments:
// 20 us); character iteration at least 100 MB/s; styled runs over 1,000 fragments at most 50 us;
// BufferText::from_string of 1 MiB ASCII at most 1.5 ms; a seek over 1 M items at most 1 us;
// 10,000 inserts at offset 0 at most 100 ms (the fragment id length is printed); 1,000 remote
// operations in one apply at most 5 ms; one remote keystroke at most 20 us; a 500-range restyle
// at most 1 ms; an undo over 10,000 fragments at most 1 ms; decoding an input update of 100
// operations at most 0.5 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "editor/view/model/buffer/buffer.h"
#include "editor/view/model/buffer/wire.h"

namespace {

using namespace kivo::editor::buffer;

// Repeats the four lines until the text has exactly `chars` characters. The count is in code
// points, not bytes, so the result is longer in bytes. The last line may be cut short, but never
// inside a character.
std::string command_text(std::size_t chars) {
  static const char* const kLines[] = {
      "for f in *.log; do grep -n \"erreur\" \"$f\" | head -3; done\n",
      "echo 'héllo 世界' > /tmp/greeting && cat /tmp/greeting\n",
      "git commit -m \"Fix: naïve façade résumé\" --author=\"Zoë <z@example.com>\"\n",
      "curl -s https://example.com/api | jq '.items[] | .名前'\n",
  };
  std::string text;
  std::size_t count = 0;
  for (std::size_t i = 0; count < chars; ++i) {
    std::string_view line = kLines[i % 4];
    while (!line.empty() && count < chars) {
      // The first byte of a UTF-8 character gives its width, so each step moves a whole character.
      const std::size_t n = utf8_width(static_cast<unsigned char>(line[0]));
      text.append(line.substr(0, n));
      line.remove_prefix(n);
      ++count;
    }
  }
  return text;
}

// A buffer of `chars` characters cut into about `fragments` fragments by one-character edits.
Buffer fragmented_buffer(std::size_t chars, std::size_t fragments) {
  // The text starts shorter by the number of edits, since each one adds a character. For 10,000
  // characters and 1,000 fragments, 9,500 characters plus 500 inserts give 10,000. An insert
  // inside a fragment leaves two more pieces than before, hence half as many edits as fragments.
  Buffer buffer(ReplicaId("bench"), command_text(chars - fragments / 2));
  buffer.start_edits_batch(false, 0, 0);
  const std::size_t edits = fragments / 2;
  for (std::size_t i = 0; i < edits; ++i) {
    // The large prime step scatters the inserts over the text while giving the same buffer on
    // every run.
    const std::uint64_t at = (i * 7919) % buffer.len();
    (void)buffer.edit(CharRange{at, at}, i % 3 == 0 ? "é" : "x");
  }
  buffer.end_batch();
  return buffer;
}

// The argument is the wanted number of fragments; the counter reports how many the starting buffer
// really has.
void Keystroke(benchmark::State& state) {
  const Buffer snapshot = fragmented_buffer(10'000, static_cast<std::size_t>(state.range(0)));
  Buffer buffer = snapshot;
  std::mt19937 random(3);
  int n = 0;
  for (auto _ : state) {
    // Going back to the snapshot at every 256th stroke, with the clock stopped, keeps the inserted
    // characters from changing the size being measured.
    if (++n % 256 == 0) {
      state.PauseTiming();
      buffer = snapshot;
      state.ResumeTiming();
    }
    // The + 1 lets a stroke land at the very end of the text as well.
    const std::uint64_t at = random() % (buffer.len() + 1);
    // Opening and closing the batch is part of the measurement, because each keystroke is a batch
    // of its own.
    buffer.start_edits_batch(false, 0, 0);
    benchmark::DoNotOptimize(buffer.edit(CharRange{at, at}, "a"));
    benchmark::DoNotOptimize(buffer.end_batch());
  }
  state.counters["fragments"] = static_cast<double>(snapshot.fragments().items().size());
}
BENCHMARK(Keystroke)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

void Backspace(benchmark::State& state) {
  const Buffer snapshot = fragmented_buffer(10'000, 1000);
  Buffer buffer = snapshot;
  std::mt19937 random(4);
  int n = 0;
  for (auto _ : state) {
    if (++n % 256 == 0) {
      state.PauseTiming();
      buffer = snapshot;
      state.ResumeTiming();
    }
    // The offset runs from 1 to len - 1, so the one-character range before it never starts below
    // 0.
    const std::uint64_t at = 1 + random() % (buffer.len() - 1);
    buffer.start_edits_batch(false, 0, 0);
    benchmark::DoNotOptimize(buffer.edit(CharRange{at - 1, at}, ""));
    benchmark::DoNotOptimize(buffer.end_batch());
  }
}
BENCHMARK(Backspace)->Unit(benchmark::kMicrosecond);

// Adding up the characters gives every one of them a use, so the loop cannot be optimised away.
// The rate is computed from bytes, not characters, to match a target in MB/s.
void CharIteration(benchmark::State& state) {
  const Buffer buffer = fragmented_buffer(10'000, 1000);
  for (auto _ : state) {
    auto chars = buffer.chars_at(0);
    char32_t sum = 0;
    while (auto c = chars.next_char()) sum += *c;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.text_summary().bytes));
}
BENCHMARK(CharIteration);

void StyledRunsOverFragments(benchmark::State& state) {
  const Buffer buffer = fragmented_buffer(10'000, 1000);
  for (auto _ : state) benchmark::DoNotOptimize(buffer.styled_runs());
}
BENCHMARK(StyledRunsOverFragments)->Unit(benchmark::kMicrosecond);

void AnchorResolution(benchmark::State& state) {
  const Buffer buffer = fragmented_buffer(10'000, 1000);
  std::mt19937 random(5);
  std::vector<Anchor> anchors;
  // The anchors are made in advance, and the loop cycles through all 64 so that it does not
  // resolve one position again and again.
  for (int i = 0; i < 64; ++i) anchors.push_back(*buffer.anchor_at(random() % buffer.len(), Bias::Left));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(buffer.offset_for_anchor(anchors[i++ % anchors.size()]));
}
BENCHMARK(AnchorResolution);

void FromStringAscii(benchmark::State& state) {
  std::string text;
  while (text.size() < (1u << 20)) text += "ls -la /usr/local/bin && echo done; ";
  // The loop above overshoots, so the text is cut back to exactly 1 MiB. Since it is pure ASCII,
  // the cut cannot split a character.
  text.resize(1u << 20);
  for (auto _ : state) benchmark::DoNotOptimize(BufferText::from_string(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FromStringAscii)->Unit(benchmark::kMicrosecond);

// The smallest possible item: each adds 1 to the summary, so a position in the tree equals the
// number of items before it.
struct Count {
  using Summary = SplitExtent;
  std::uint64_t n = 1;
  SplitExtent summary() const { return {n}; }
};

void SeekOverAMillionItems(benchmark::State& state) {
  sum_tree::Tree<Count> tree;
  std::vector<Count> items(1'000'000);
  tree.extend(items);
  std::mt19937 random(6);
  for (auto _ : state) {
    auto cursor = tree.cursor<SplitExtent>();
    // The target stays below the total of 1,000,000, so the seek does not go beyond the items.
    cursor.seek(SplitExtent{random() % 1'000'000}, Bias::Right);
    benchmark::DoNotOptimize(cursor.item());
  }
}
BENCHMARK(SeekOverAMillionItems);

// Every insert goes in front of all earlier ones, which puts the whole load on one end of the
// fragment order. The longest id of the last iteration is reported as max_id_digits.
void InsertsAtOffsetZero(benchmark::State& state) {
  std::size_t id_length = 0;
  for (auto _ : state) {
    Buffer buffer(ReplicaId("bench"), "");
    buffer.start_edits_batch(false, 0, 0);
    for (int i = 0; i < 10'000; ++i) (void)buffer.edit(CharRange{0, 0}, "a");
    buffer.end_batch();
    id_length = 0;
    for (const Fragment& fragment : buffer.fragments().items()) id_length = std::max(id_length, fragment.id.digits.size());
  }
  state.counters["max_id_digits"] = static_cast<double>(id_length);
}
BENCHMARK(InsertsAtOffsetZero)->Unit(benchmark::kMillisecond);

// A peer's keystrokes, one batch each, as the operations it sends.
std::vector<Operation> peer_keystrokes(std::size_t count) {
  // The peer starts from the same 2,000 characters as the receiving buffer in
  // ApplyAThousandRemoteOperations. The operations refer to that shared text, so the two must stay
  // the same.
  Buffer peer(ReplicaId("peer"), command_text(2'000));
  std::vector<Operation> operations;
  std::mt19937 random(8);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t at = random() % (peer.len() + 1);
    peer.start_edits_batch(false, 0, 0);
    (void)peer.edit(CharRange{at, at}, i % 5 == 0 ? "é" : "x");
    // Closing the batch returns its events; only those of the LocalOperations kind carry
    // operations to send.
    for (const BufferEvent& event : peer.end_batch()) {
      if (const auto* local = std::get_if<LocalOperations>(&event)) {
        operations.insert(operations.end(), local->operations->begin(), local->operations->end());
      }
    }
  }
  return operations;
}

void ApplyAThousandRemoteOperations(benchmark::State& state) {
  const std::vector<Operation> operations = peer_keystrokes(1'000);
  const Buffer snapshot(ReplicaId("me"), command_text(2'000));
  for (auto _ : state) {
    // Both copies are made with the clock stopped: the buffer must not have seen the operations
    // yet, and apply_ops consumes the vector moved into it.
    state.PauseTiming();
    Buffer buffer = snapshot;
    std::vector<Operation> copy = operations;
    state.ResumeTiming();
    auto [events, outcome] = buffer.apply_ops(std::move(copy), ReplicaId("peer"));
    benchmark::DoNotOptimize(events);
    // A refused batch would look very fast, so it marks the run as failed.
    if (!outcome) state.SkipWithError("refused");
  }
}
BENCHMARK(ApplyAThousandRemoteOperations)->Unit(benchmark::kMillisecond);

// Collects the operations to send from the events of one batch, keeping their order.
std::vector<Operation> operations_of(const std::vector<BufferEvent>& events) {
  std::vector<Operation> operations;
  for (const BufferEvent& event : events) {
    if (const auto* local = std::get_if<LocalOperations>(&event)) {
      operations.insert(operations.end(), local->operations->begin(), local->operations->end());
    }
  }
  return operations;
}

// One keystroke of a peer reaching a buffer of 10,000 characters in about 1,000 fragments that
// both replicas share.
void OneRemoteKeystroke(benchmark::State& state) {
  const std::string base = command_text(9'500);
  Buffer peer(ReplicaId("peer"), base);
  Buffer snapshot(ReplicaId("me"), base);
  std::mt19937 random(9);
  // Each call edits the peer, so its operations build on all earlier ones. They must therefore be
  // applied in the order in which they were made.
  const auto keystroke = [&](std::size_t i) {
    const std::uint64_t at = (i * 7919 + random() % 13) % (peer.len() + 1);
    peer.start_edits_batch(false, 0, 0);
    (void)peer.edit(CharRange{at, at}, i % 3 == 0 ? "é" : "x");
    return operations_of(peer.end_batch());
  };
  // These 500 strokes bring the shared text from 9,500 to 10,000 characters and cut it into
  // fragments, just as fragmented_buffer does with local edits.
  for (std::size_t i = 0; i < 500; ++i) (void)snapshot.apply_ops(keystroke(i), ReplicaId("peer"));
  std::vector<std::vector<Operation>> next;
  // The numbering goes on from 500, and the snapshot does not receive these strokes, so they are
  // new to every buffer copied from it.
  for (std::size_t i = 0; i < 256; ++i) next.push_back(keystroke(500 + i));
  Buffer buffer = snapshot;
  std::size_t n = 0;
  for (auto _ : state) {
    // After the last prepared stroke the buffer returns to the snapshot. Starting over without
    // this would hand it operations it has already applied.
    if (n == next.size()) {
      state.PauseTiming();
      buffer = snapshot;
      n = 0;
      state.ResumeTiming();
    }
    auto [events, outcome] = buffer.apply_ops(next[n++], ReplicaId("peer"));
    benchmark::DoNotOptimize(events);
    if (!outcome) state.SkipWithError("refused");
  }
  state.counters["fragments"] = static_cast<double>(snapshot.fragments().items().size());
}
BENCHMARK(OneRemoteKeystroke)->Unit(benchmark::kMicrosecond);

// A highlighter's pass: 500 ranges over 10,000 characters in 1,000 fragments, each pass a new
// colour, as re-highlighting after a keystroke does.
void RestyleFiveHundredRanges(benchmark::State& state) {
  Buffer buffer = fragmented_buffer(10'000, 1000);
  std::vector<CharRange> ranges;
  // Ranges of nine characters at 0, 20, 40 and so on; the last covers 9,980 to 9,989, so all fit
  // in the 10,000 characters.
  for (std::uint64_t at = 0; ranges.size() < 500; at += 20) ranges.push_back({at, at + 9});
  std::uint32_t colour = 0;
  for (auto _ : state) {
    TextStylePatch patch;
    // The counter moves on before the remainder is taken, so two passes in a row never use the
    // same colour and each pass really changes the styles.
    patch.syntax_color = ColorChange::set(0xff000000u | (++colour % 7));
    benchmark::DoNotOptimize(buffer.update_text_styles(ranges, patch));
  }
  state.counters["fragments"] = static_cast<double>(buffer.fragments().items().size());
}
BENCHMARK(RestyleFiveHundredRanges)->Unit(benchmark::kMicrosecond);

// The first pass over text not cut at those bounds yet: every range cuts its fragments.
void FirstRestyleOfFiveHundredRanges(benchmark::State& state) {
  const Buffer snapshot = fragmented_buffer(10'000, 1000);
  std::vector<CharRange> ranges;
  // Same spacing as above but starting at 3; the last range ends at 9,992.
  for (std::uint64_t at = 3; ranges.size() < 500; at += 20) ranges.push_back({at, at + 9});
  TextStylePatch patch;
  patch.syntax_color = ColorChange::set(0xff00ff00u);
  for (auto _ : state) {
    // Every iteration needs a fresh copy, since after one pass the fragments are already cut at
    // these bounds.
    state.PauseTiming();
    Buffer buffer = snapshot;
    state.ResumeTiming();
    benchmark::DoNotOptimize(buffer.update_text_styles(ranges, patch));
  }
}
BENCHMARK(FirstRestyleOfFiveHundredRanges)->Unit(benchmark::kMicrosecond);

void UndoOverTenThousandFragments(benchmark::State& state) {
  // Made from 15,000 characters and 5,000 single inserts.
  Buffer snapshot = fragmented_buffer(20'000, 10'000);
  // The step undone: one keystroke among the fragments.
  snapshot.start_edits_batch(false, 0, 2);
  (void)snapshot.edit(CharRange{5'000, 5'000}, "z");
  // Ends a batch that holds only this keystroke, separate from the one that made the fragments.
  snapshot.end_batch();
  for (auto _ : state) {
    // The undo uses up the step, so each iteration works on its own untimed copy.
    state.PauseTiming();
    Buffer buffer = snapshot;
    state.ResumeTiming();
    benchmark::DoNotOptimize(buffer.undo());
  }
  state.counters["fragments"] = static_cast<double>(snapshot.fragments().items().size());
}
BENCHMARK(UndoOverTenThousandFragments)->Unit(benchmark::kMicrosecond);

// The operations are made and encoded once before the loop, so only decoding is timed. They come
// from 100 separate keystroke batches, not from one large edit.
void DecodeAnInputUpdateOfAHundredOperations(benchmark::State& state) {
  const std::vector<Operation> operations = peer_keystrokes(100);
  const auto texts = encode_operations(operations);
  for (auto _ : state) {
    auto decoded = decode_operations(*texts);
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(DecodeAnInputUpdateOfAHundredOperations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
