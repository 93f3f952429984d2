// Throughput of the escape-sequence processor beside libvterm on the same bytes.
//
// Corpora of plain ASCII, SGR-heavy text, cursor redraws and synchronized output, and UTF-8 text
// as programs print it (accented Latin, CJK, emoji with modifiers, ZWJ and VS16, combining marks,
// box drawing), its words coloured by SGR now and then. Each runs through: our parser with a
// handler that ignores everything, our processor driving the terminal model, libvterm's parser
// with empty callbacks, and libvterm with its screen layer; the last two at 80x24 and 200x50.
// After the runs a table prints MB/s and our ratio to libvterm (parser to parser, full to screen).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <vterm.h>

#include "terminal/model/ansi/processor.h"
#include "terminal/event_listener.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/terminal_model.h"

namespace {

using kivo::terminal::model::ansi::DiscardingReplyWriter;
using kivo::terminal::model::ansi::Handler;
using kivo::terminal::model::ansi::Processor;

// The parser alone: every operation ignored, printable runs included.
class NullHandler final : public Handler {
public:
    void input_ascii(std::string_view) override {}
    void input_text(const kivo::terminal::model::ansi::TextRun&) override {}
    // The base forwards each attribute to terminal_attribute(); ignored whole here.
    void terminal_attributes(std::span<const kivo_terminal::model::ansi::Attr>) override {}
};

struct ScreenSize {
    int rows;
    int cols;
    std::string name() const { return std::to_string(cols) + "x" + std::to_string(rows); }
};
constexpr ScreenSize kSizes[] = {{24, 80}, {50, 200}};
// The parser does not depend on the size; libvterm's is made at the larger one.
constexpr ScreenSize kParserSize = kSizes[1];
constexpr std::size_t kCorpusBytes = 8 << 20;

// A small deterministic generator so every run sees the same bytes.
struct Lcg {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

std::string word(Lcg& rng) {
    std::string w;
    const int len = 2 + static_cast<int>(rng.next() % 9);
    for (int i = 0; i < len; ++i) w += static_cast<char>('a' + rng.next() % 26);
    return w;
}

std::string plain_ascii() {
    Lcg rng;
    std::string out;
    while (out.size() < kCorpusBytes) {
        std::string line;
        while (line.size() < 100) line += word(rng) + ' ';
        out += line + "\r\n";
    }
    return out;
}

std::string sgr_heavy() {
    Lcg rng;
    std::string out;
    while (out.size() < kCorpusBytes) {
        switch (rng.next() % 4) {
            case 0: out += "\x1b[" + std::to_string(30 + rng.next() % 8) + "m"; break;
            case 1: out += "\x1b[1;" + std::to_string(40 + rng.next() % 8) + "m"; break;
            case 2: out += "\x1b[38;5;" + std::to_string(rng.next() % 256) + "m"; break;
            default:
                out += "\x1b[38;2;" + std::to_string(rng.next() % 256) + ";" + std::to_string(rng.next() % 256) + ";" +
                       std::to_string(rng.next() % 256) + "m";
        }
        out += word(rng);
        out += "\x1b[0m ";
        if (rng.next() % 12 == 0) out += "\r\n";
    }
    return out;
}

std::string redraw_frame(Lcg& rng) {
    std::string out;
    for (int i = 0; i < 20; ++i) {
        out += "\x1b[" + std::to_string(1 + rng.next() % 50) + ";" + std::to_string(1 + rng.next() % 150) + "H";
        out += "\x1b[K";
        out += word(rng) + ' ' + word(rng);
        if (rng.next() % 3 == 0) out += "\x1b[7m" + word(rng) + "\x1b[27m";
    }
    return out;
}

std::string cursor_redraws() {
    Lcg rng;
    std::string out;
    while (out.size() < kCorpusBytes) out += redraw_frame(rng);
    return out;
}

std::string synchronized_output() {
    Lcg rng;
    std::string out;
    while (out.size() < kCorpusBytes) {
        out += "\x1b[?2026h\x1b[H";
        for (int i = 0; i < 5; ++i) out += redraw_frame(rng);
        out += "\x1b[?2026l";
    }
    return out;
}

// An SGR of the kinds coloured output uses.
std::string random_sgr(Lcg& rng) {
    switch (rng.next() % 3) {
        case 0: return "\x1b[" + std::to_string(31 + rng.next() % 7) + "m";
        case 1: return "\x1b[38;5;" + std::to_string(rng.next() % 256) + "m";
        default:
            return "\x1b[38;2;" + std::to_string(rng.next() % 256) + ";" + std::to_string(rng.next() % 256) + ";" +
                   std::to_string(rng.next() % 256) + "m";
    }
}

// Lines of `line_words` words drawn from `words`, each followed by `separator`; one
// word in six is coloured, so the runs of text are broken by SGR as in a coloured listing.
std::string utf8_text(const std::vector<std::string>& words, const std::string& separator, std::size_t line_words) {
    Lcg rng;
    std::string out;
    while (out.size() < kCorpusBytes) {
        for (std::size_t i = 0; i < line_words; ++i) {
            const std::string& w = words[rng.next() % words.size()];
            if (rng.next() % 6 == 0) {
                out += random_sgr(rng) + w + "\x1b[0m";
            } else {
                out += w;
            }
            out += separator;
        }
        out += "\r\n";
    }
    return out;
}

std::string accented_latin() {
    return utf8_text({"café", "naïve", "über", "straße", "façade", "señor", "mañana", "élève", "crème", "brûlée",
                      "Ærø", "smörgåsbord", "Łódź", "żółć", "déjà", "vu", "el", "und", "the", "à", "coöperate",
                      "Ångström", "fjörður", "piñata", "año", "Øresund"},
                     " ", 12);
}

std::string cjk() {
    return utf8_text({"日本語", "漢字", "中文字符", "東京都", "こんにちは", "カタカナ", "한국어", "서울특별시", "台灣",
                      "你好世界", "文字化け", "ひらがな", "終端", "端末エミュレータ", "，", "。", "「引用」"},
                     " ", 10);
}

std::string emoji() {
    return utf8_text({"😀", "👍🏽", "👩‍💻", "👨‍👩‍👧‍👦", "❤️", "✔️", "🏳️‍🌈", "🇯🇵", "🎉", "🚀", "👋🏿", "🧑🏻‍🚀",
                      "☕", "⭐", "done", "build", "ok"},
                     " ", 12);
}

std::string combining_marks() {
    // Decomposed: each accent a combining mark after its letter.
    return utf8_text({"e\u0301te\u0301", "n\u0303o", "a\u0300 la", "Vie\u0323\u0302t", "tie\u0302\u0301ng",
                      "Z\u0335\u0321a\u0337l\u0336g\u0334o", "o\u0308ffnen", "c\u0327a", "ring\u030A",
                      "plain", "word"},
                     " ", 10);
}

std::string box_drawing() {
    Lcg rng;
    std::string out;
    while (out.size() < kCorpusBytes) {
        out += "┌──────────┬──────────────┬────────┐\r\n";
        for (int r = 0; r < 8; ++r) {
            out += "│ " + word(rng) + " │ ";
            out += (rng.next() % 4 == 0 ? random_sgr(rng) + "████▌" + "\x1b[0m" : std::string("░░▒▒▓▓"));
            out += " │ " + std::to_string(rng.next() % 1000) + " │\r\n";
            if (r == 3) out += "├──────────┼──────────────┼────────┤\r\n";
        }
        out += "└──────────┴──────────────┴────────┘\r\n";
    }
    return out;
}

const std::map<std::string, std::string>& corpora() {
    static const std::map<std::string, std::string> all = {
        {"ascii", plain_ascii()},   {"sgr", sgr_heavy()},          {"redraw", cursor_redraws()},
        {"sync", synchronized_output()}, {"latin", accented_latin()}, {"cjk", cjk()},
        {"emoji", emoji()},         {"combining", combining_marks()}, {"box", box_drawing()}};
    return all;
}

// Pty reads arrive in chunks; 64 KiB is what the event loop reads at once.
constexpr std::size_t kChunk = 64 * 1024;

template <class F>
void feed_chunks(const std::string& corpus, F&& feed) {
    for (std::size_t i = 0; i < corpus.size(); i += kChunk) feed(std::string_view(corpus).substr(i, kChunk));
}

void ours_parser(benchmark::State& state, const std::string& name) {
    const std::string& corpus = corpora().at(name);
    NullHandler null_handler;
    DiscardingReplyWriter writer;
    Processor processor;
    for (auto _ : state) feed_chunks(corpus, [&](std::string_view c) { processor.advance(null_handler, c, writer); });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
}

// The terminal model as a session has it: the block list with a running command, whose output
// grid takes the bytes, secret scanning on (the default), and the alternate screen beside it.
void ours_full(benchmark::State& state, const std::string& name, ScreenSize screen) {
    namespace model = kivo::terminal::model;
    namespace grid = kivo::terminal::model::grid;
    const std::string& corpus = corpora().at(name);
    auto [listener, receivers] = kivo::terminal::make_event_listener();
    const grid::GridSize size{static_cast<std::size_t>(screen.rows), static_cast<std::size_t>(screen.cols), 8, 16};
    auto list = std::make_unique<model::blocks::BlockList>(
        model::block::BlockOptions{.size = size, .max_scroll_limit = 1000},
        model::block::BlockEvents{.grid = {}, .terminal = {}, .wakeup = {}, .schedule = [](auto, auto) {}});
    model::blocks::BlockList& block_list = *list;
    model::TerminalModel handler(listener, model::TerminalModelOptions{size}, std::move(list), &block_list);
    block_list.preexec({"app"});
    DiscardingReplyWriter writer;
    Processor processor;
    for (auto _ : state) {
        feed_chunks(corpus, [&](std::string_view c) { processor.advance(handler, c, writer); });
        while (receivers.events.try_recv()) {
        }
        while (receivers.wakeups.try_recv()) {
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
}

int vt_text(const char*, size_t, void*) { return 1; }
int vt_control(unsigned char, void*) { return 1; }
int vt_escape(const char*, size_t, void*) { return 1; }
int vt_csi(const char*, const long[], int, const char*, char, void*) { return 1; }
int vt_osc(const char*, size_t, void*) { return 1; }
int vt_dcs(const char*, size_t, void*) { return 1; }

void vterm_parser(benchmark::State& state, const std::string& name) {
    const std::string& corpus = corpora().at(name);
    VTerm* vt = vterm_new(kParserSize.rows, kParserSize.cols);
    vterm_set_utf8(vt, 1);
    VTermParserCallbacks callbacks{};
    callbacks.text = vt_text;
    callbacks.control = vt_control;
    callbacks.escape = vt_escape;
    callbacks.csi = vt_csi;
    callbacks.osc = vt_osc;
    callbacks.dcs = vt_dcs;
    vterm_parser_set_callbacks(vt, &callbacks, nullptr);
    for (auto _ : state) feed_chunks(corpus, [&](std::string_view c) { vterm_input_write(vt, c.data(), c.size()); });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
    vterm_free(vt);
}

void vterm_screen(benchmark::State& state, const std::string& name, ScreenSize size) {
    const std::string& corpus = corpora().at(name);
    VTerm* vt = vterm_new(size.rows, size.cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) feed_chunks(corpus, [&](std::string_view c) { vterm_input_write(vt, c.data(), c.size()); });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
    vterm_free(vt);
}

// Collects MB/s per run to print the ratios after the console report; with repetitions, the
// median of each benchmark's, so that load shifting on a shared machine moves the ratios less
// (run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end()) continue;
            const double mbps = it->second.value / 1e6;
            if (run.run_type == Run::RT_Iteration && !median_.contains(run.run_name.str())) {
                mbps_[run.run_name.str()] = mbps;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                median_.insert(run.run_name.str());
                mbps_[run.run_name.str()] = mbps;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-10s %12s %12s %7s", "corpus", "parser MB/s", "vterm MB/s", "ratio");
        for (const ScreenSize& screen : kSizes) {
            std::printf(" | %-7s %10s %12s %7s", screen.name().c_str(), "full MB/s", "screen MB/s", "ratio");
        }
        std::printf("\n");
        for (const auto& [name, _] : corpora()) {
            const double p = mbps_["ours_parser/" + name], vp = mbps_["vterm_parser/" + name];
            std::printf("%-10s %12.1f %12.1f %6.1fx", name.c_str(), p, vp, vp ? p / vp : 0);
            for (const ScreenSize& screen : kSizes) {
                const std::string suffix = "/" + name + "/" + screen.name();
                const double f = mbps_["ours_full" + suffix], vs = mbps_["vterm_screen" + suffix];
                std::printf(" | %-7s %10.1f %12.1f %6.1fx", "", f, vs, vs ? f / vs : 0);
            }
            std::printf("\n");
        }
    }

private:
    std::set<std::string> median_;
    std::map<std::string, double> mbps_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const auto& [name, _] : corpora()) {
        benchmark::RegisterBenchmark(("ours_parser/" + name).c_str(), ours_parser, name);
        benchmark::RegisterBenchmark(("vterm_parser/" + name).c_str(), vterm_parser, name);
        for (const ScreenSize& screen : kSizes) {
            const std::string suffix = "/" + name + "/" + screen.name();
            benchmark::RegisterBenchmark(("ours_full" + suffix).c_str(), ours_full, name, screen);
            benchmark::RegisterBenchmark(("vterm_screen" + suffix).c_str(), vterm_screen, name, screen);
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
