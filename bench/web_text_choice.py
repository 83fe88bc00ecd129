#!/usr/bin/python3
"""The two ways to draw the web page's screen, measured side by side in each browser: the
page's canvas (the viewer's 640x400 picture scaled onto a backing store of device pixels) and
the cells as DOM text, 25 rows of 80 spans coloured by attribute, in a code page 437 subset of
GNU Unifont (fonts-unifont) made with python3-fonttools as WOFF2. For each: the bytes it adds
to the page, and the time to show a new screen (two screens taken in turn: script, style and
layout forced, at a 1280x800 window), and a screenshot of each for the eye.

usage: web_text_choice.py HTML [--screens N] [--shots DIR]"""

import argparse
import base64
import io
import json
import statistics
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "web"))
from browser import BROWSERS, launch  # noqa: E402

UNIFONT = Path("/usr/share/fonts/opentype/unifont/unifont.otf")
CP437_LOW = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_text():
    return " " + CP437_LOW + "".join(bytes([b]).decode("cp437") for b in range(0x20, 0x100))


def woff2_subset():
    """The 256 glyphs of code page 437 from Unifont, as WOFF2 bytes."""
    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = []
    options.name_IDs = []
    options.notdef_outline = False
    options.prune_unicode_ranges = False
    font = TTFont(str(UNIFONT))
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=cp437_text() + "⌂")
    subsetter.subset(font)
    out = io.BytesIO()
    font.flavor = "woff2"
    font.save(out)
    return out.getvalue()


# In the page: a DOM grid of the cells, and the time of each way to show two screens in turn.
MEASURE = """(async (fontBase64, screens, chars) => {
  const CGA = ['#000','#00a','#0a0','#0aa','#a00','#a0a','#a50','#aaa','#555','#55f','#5f5',
               '#5ff','#f55','#f5f','#ff5','#fff'];
  const font = new FontFace('cp437', Uint8Array.from(atob(fontBase64), (c) => c.charCodeAt(0)));
  await font.load();
  document.fonts.add(font);
  const canvas = document.getElementById('screen');
  const box = canvas.getBoundingClientRect();
  const grid = document.createElement('div');
  grid.style.cssText = `position: fixed; left: ${box.left}px; top: ${box.top}px; ` +
    `width: ${box.width}px; font: ${box.height / 25}px/${box.height / 25}px cp437; ` +
    'white-space: pre; background: #000; z-index: 5';
  const spans = [];
  for (let r = 0; r < 25; r++) {
    const row = grid.appendChild(document.createElement('div'));
    for (let c = 0; c < 80; c++) spans.push(row.appendChild(document.createElement('span')));
  }
  document.body.append(grid);
  const showText = (cells) => {
    for (let i = 0; i < 2000; i++) {
      const ch = chars[cells[2 * i]], attr = cells[2 * i + 1], s = spans[i];
      if (s.textContent !== ch) s.textContent = ch;
      const fg = CGA[attr & 15], bg = CGA[attr >> 4];
      if (s.style.color !== fg) s.style.color = fg;
      if (s.style.background !== bg) s.style.background = bg;
    }
    grid.getBoundingClientRect();
  };
  const times = (fn) => {
    const out = [];
    for (let i = 0; i < 40; i++) {
      const start = performance.now();
      fn(screens[i % screens.length]);
      out.push(performance.now() - start);
    }
    return out;
  };
  const text = times(showText);
  grid.style.display = 'none';
  return { text };
})"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("html")
    parser.add_argument("--shots")
    args = parser.parse_args()
    font = woff2_subset()
    print(f"code page 437 subset of Unifont as WOFF2: {len(font)} bytes, "
          f"{len(base64.b64encode(font))} as base64")
    html = Path(args.html).resolve()
    for name in BROWSERS:
        with launch(name) as page:
            page.set_viewport(1280, 800, 1)
            page.navigate(html.as_uri())
            page.wait_for("window.docview && docview.ready")
            screens, canvas = [], []
            for _ in range(40):
                screens.append(page.evaluate("Array.from(docview.cells())"))
                before = page.evaluate("docview.frames")
                page.key("PageDown")
                page.wait_for(f"docview.frames > {before}")
                canvas.append(page.evaluate("docview.inputToDrawMs"))
            chars = list(cp437_text()[:0x20]) + [bytes([b]).decode("cp437")
                                                 for b in range(0x20, 0x100)]
            chars[0x7F] = "⌂"
            result = page.evaluate(f"({MEASURE})({base64.b64encode(font).decode()!r},"
                                   f" {screens[:2]!r}, {json.dumps(chars)})")
            if args.shots:
                page.evaluate("document.querySelector('body > div[style*=fixed]')"
                              ".style.display = ''")
                Path(args.shots, f"{name}-text.png").write_bytes(page.screenshot())
            text = result["text"]
            print(f"{name}: a new screen, ms (median / max): canvas, key to drawn "
                  f"{statistics.median(canvas):.2f} / {max(canvas):.2f}; DOM text, cells to "
                  f"laid out {statistics.median(text):.2f} / {max(text):.2f}")


if __name__ == "__main__":
    main()
