#!/usr/bin/env python3
"""Writes the text that terminal_latency.sh has each terminal `cat`: build and server logs, source
code and tables of the kind a terminal shows all day, with SGR colours (the sixteen standard ones,
bold and underline) and UTF-8 beyond ASCII (accents, Greek, Cyrillic, box drawing, arrows), a few
lines longer than the window so that they wrap.

    make_cat_text.py PATH [MEGABYTES]

The same bytes on every run (a fixed seed), ending in a reset and a newline, at least MEGABYTES
(default 100) million bytes long.
"""

import random
import sys

RESET = "\x1b[0m"
# Only the sixteen standard colours: the probe tells its prompts by 256-colour shades none of
# these come near. No bright magenta or bright cyan either, which some palettes put close to them.
COLOURS = ["31", "32", "33", "34", "35", "36", "37", "90", "91", "92", "93", "94", "97"]
WORDS = (
    "request response handler cache miss hit worker queue shard replica index commit rollback "
    "session token upload download retry timeout socket buffer parser render frame layout glyph "
    "café naïve façade résumé Straße größer Ελληνικά λόγος Привет мир данные ошибка søren ångström "
    "→ ← ✓ ✗ • … « » ° µs ± ≤ ≥"
).split()
LEVELS = [("INFO ", "32"), ("DEBUG", "90"), ("WARN ", "33"), ("ERROR", "1;31"), ("TRACE", "34")]
CODE = [
    "    for (std::size_t i = 0; i < rows.size(); ++i) {",
    "      if (!rows[i].dirty) continue;  // nothing to draw",
    "    }",
    "fn render(frame: &mut Frame, glyphs: &[Glyph]) -> Result<(), Error> {",
    "    let span = tracing::info_span!(\"render\", width = frame.width);",
    "def parse(line: str) -> dict[str, str]:",
    "    return {k: v for k, v in (p.split('=', 1) for p in line.split())}",
    "SELECT id, name, created_at FROM blocks WHERE session_id = ? ORDER BY id DESC;",
]


def sgr(code, text):
    return f"\x1b[{code}m{text}{RESET}"


def log_line(rng, n):
    level, colour = rng.choice(LEVELS)
    words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 12)))
    return (
        f"{sgr('90', f'2026-12-27T11:{n // 60 % 60:02d}:{n % 60:02d}.{rng.randint(0, 999):03d}Z')} "
        f"{sgr(colour, level)} [{sgr('36', f'worker-{rng.randint(0, 15)}')}] {words} "
        f"id={rng.getrandbits(32):08x} took={sgr(rng.choice(COLOURS), f'{rng.randint(1, 900)}ms')}"
    )


def build_line(rng):
    path = "/".join(rng.choice(["src", "app", "grid", "render", "ui", "core", "tests"]) for _ in range(3))
    step = rng.randint(1, 999)
    status = rng.choice([sgr("32", "ok"), sgr("1;33", "warning"), sgr("32", "ok"), sgr("32", "ok")])
    return f"[{step:3d}/999] {sgr('1', 'Building CXX object')} {path}/{rng.choice(WORDS)}.cpp.o … {status}"


def table_line(rng):
    cells = [f"{rng.choice(WORDS)[:10]:<10}" for _ in range(4)]
    return "│ " + " │ ".join(sgr(rng.choice(COLOURS), c) for c in cells) + f" │ {rng.random() * 100:6.2f} % │"


def long_line(rng):
    return sgr("4", "wrapped:") + " " + " ".join(rng.choice(WORDS) for _ in range(rng.randint(40, 90)))


def lines(rng):
    n = 0
    while True:
        n += 1
        pick = rng.random()
        if pick < 0.55:
            yield log_line(rng, n)
        elif pick < 0.75:
            yield build_line(rng)
        elif pick < 0.88:
            yield rng.choice(CODE)
        elif pick < 0.97:
            yield table_line(rng)
        else:
            yield long_line(rng)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    target = int(float(sys.argv[2] if len(sys.argv) == 3 else 100) * 1_000_000)
    rng = random.Random(19)
    # A pool of distinct lines repeated in a random order: as varied as the output of a long
    # build, and quick to write.
    pool = [line.encode() + b"\n" for line, _ in zip(lines(rng), range(50_000))]
    written = 0
    with open(sys.argv[1], "wb") as out:
        while written < target:
            chunk = b"".join(rng.choices(pool, k=20_000))
            out.write(chunk)
            written += len(chunk)
        out.write((RESET + "\n").encode())


if __name__ == "__main__":
    main()
