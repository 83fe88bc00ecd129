#!/usr/bin/python3
"""The web document's goals, measured in headless Chromium and Firefox ESR: its size, its first
page after navigation (from file://), and a key to its redrawn screen. Beside them, in the same run, the
native core answering the same keys (the replay tool, no display), as the reference, and with
--peer the same document made by another tree (say, main before a change), its loads taken in
turn with this one's in the same browser, so that both see the same machine.

usage: web_bench.py HTML BUILD --replay PATH [--peer HTML] [--loads N] [--keys N]
                    [--browser NAME]...   (every browser unless named)"""

import argparse
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "web"))
from browser import BROWSERS, launch  # noqa: E402

KEYS = [("PageDown", "x 51"), ("PageDown", "x 51"), ("PageUp", "x 49"), ("End", "x 4f"),
        ("Home", "x 47"), ("ArrowDown", "x 50")]


def summary(values):
    values = sorted(values)
    return (f"median {statistics.median(values):6.2f}  p95 {values[int(0.95 * (len(values) - 1))]:6.2f}"
            f"  max {values[-1]:6.2f}")


def native_ms_per_key(replay, build, keys):
    """Wall time of the replay tool per key, less that of a run with no keys."""
    with tempfile.TemporaryDirectory() as work:
        def run(steps):
            script = Path(work) / "script.txt"
            script.write_text("".join(s + "\n" for s in steps))
            start = time.perf_counter()
            subprocess.run([replay, str(build), str(script), work], stdout=subprocess.DEVNULL,
                           check=True)
            return time.perf_counter() - start
        empty = min(run([]) for _ in range(5))
        full = min(run(keys) for _ in range(5))
    return (full - empty) * 1000 / len(keys)


def browser_figures(name, pages, loads, keys):
    """For each page: the first page after each of `loads` navigations (the pages in turn),
    and each key's draw and frame times."""
    figures = {html: ([], [], []) for html in pages}
    with launch(name) as page:
        for _ in range(loads):
            for html in pages:
                page.navigate(html.as_uri())
                page.wait_for("window.docview && docview.ready")
                figures[html][0].append(page.evaluate("docview.firstDrawMs"))
        for html in pages:
            page.navigate(html.as_uri())
            page.wait_for("window.docview && docview.ready")
            _, draw, frame = figures[html]
            for i in range(keys):
                before = page.evaluate("docview.frames")
                page.key(KEYS[i % len(KEYS)][0])
                page.wait_for(f"docview.frames > {before}")
                draw.append(page.evaluate("docview.inputToDrawMs"))
                frame.append(page.wait_for(f"docview.frames === {before + 1} && "
                                           "docview.inputToFrameMs !== null && "
                                           "docview.inputToFrameMs >= docview.inputToDrawMs && "
                                           "docview.inputToFrameMs"))
                page.evaluate("docview.inputToFrameMs = null")
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("html")
    parser.add_argument("build")
    parser.add_argument("--replay", required=True)
    parser.add_argument("--peer", help="the same document made by another tree")
    parser.add_argument("--loads", type=int, default=20)
    parser.add_argument("--keys", type=int, default=120)
    parser.add_argument("--browser", action="append", choices=BROWSERS)
    args = parser.parse_args()
    pages = [Path(args.html).resolve()] + ([Path(args.peer).resolve()] if args.peer else [])
    labels = {pages[0]: "this tree", **({pages[1]: "peer"} if args.peer else {})}

    for html in pages:
        size = html.stat().st_size
        print(f"{labels[html]}: {html.name}: {size} bytes ({size / 1024:.1f} KiB; goal at most "
              "130,000 bytes)")
    for name in args.browser or BROWSERS:
        figures = browser_figures(name, pages, args.loads, args.keys)
        for html in pages:
            first, draw, frame = figures[html]
            print(f"{name}, {labels[html]}:")
            print(f"  first page after navigation, ms, {args.loads} loads:  {summary(first)}"
                  "  (goal 100)")
            print(f"  key to redrawn screen, ms, {args.keys} keys:         {summary(draw)}"
                  "  (goal 16)")
            print(f"  key to the frame showing it, ms:               {summary(frame)}")
    steps = [KEYS[i % len(KEYS)][1] for i in range(args.keys)]
    native = native_ms_per_key(args.replay, args.build, steps)
    print(f"native core, same keys, no display, ms a key:  {native:6.3f}")


if __name__ == "__main__":
    main()
