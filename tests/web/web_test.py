#!/usr/bin/python3
"""The web viewer in headless Chromium or Firefox (tests/web/browser.py), driven with real key,
mouse and wheel events, and checked against the native core run on the same events (the
replay tool): cells and cursor after every step of seeded scripts over the November set, the
clone's download, the print job's text, a damaged build's error line, the self-displaying web
document from file://, and one screenshot checked pixel by pixel at known cells.

usage: web_test.py CASE [--browser chromium|firefox] --page HTML --replay PATH --docview PATH
                   --docpack PATH --samples DIR"""

import argparse
import base64
import functools
import http.server
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from browser import ALT, BROWSERS, CTRL, FIREFOX_TOUCH_PREFS, SHIFT, Failure, launch  # noqa: E402
import screen_check  # noqa: E402

DAYS = 30
STEPS_PER_BUILD = 10
SEED = 1122
ROWS, COLS = 25, 80
CGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
CP437_LOW = "\0☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_char(byte):
    if byte < 0x20:
        return CP437_LOW[byte]
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


# --- The native core's answers -------------------------------------------------------------
class Replay:
    """What the native core showed and did for a script: screens, end, printer, files."""

    def __init__(self, tool, build, steps, work, mono=False):
        work = Path(tempfile.mkdtemp(dir=work))
        script = work / "script.txt"
        script.write_text("".join(step + "\n" for step in steps))
        files = work / "files"
        files.mkdir()
        done = subprocess.run([tool, str(build), str(script), str(files)] +
                              (["mono"] if mono else []), capture_output=True, text=True,
                              check=True)
        self.screens, self.files = [], {}
        for line in done.stdout.splitlines():
            kind, _, rest = line.partition(" ")
            if kind == "S":
                cells, row, col, visible, border = rest.split()
                self.screens.append((bytes.fromhex(cells), (int(row), int(col), visible == "1"),
                                     int(border)))
            elif kind == "E":
                ended, code, beeps = rest.split()
                self.ended, self.code, self.beeps = ended == "1", int(code), int(beeps)
            elif kind == "P":
                self.printer = bytes.fromhex(rest)
            elif kind == "F":
                name, _, data = rest.partition(" ")
                self.files[name] = bytes.fromhex(data)


# --- Gestures: what the browser is sent, and what the PC gets from it -----------------------
def key(name, native, modifiers=0):
    return (lambda page: page.key(name, modifiers), native)


def click(row, button="left"):
    driver = {"left": 0, "right": 1}[button]
    return (lambda page: page.click_cell(row, button), f"d {driver} u {driver}")


def held_press(row):
    """A left press held past the settle moment (a held button, Up), then its release."""
    def press(page):
        page.mouse("down", *page.cell_centre(row))

    def release(page):
        page.mouse("up", *page.cell_centre(row))
    return [(press, "d 0"), (release, "u 0")]


def drag(row, rows):
    """A left press carried `rows` rows down (up when negative) and released there."""
    def press_and_move(page):
        page.mouse("down", *page.cell_centre(row))
        page.mouse("move", *page.cell_centre(row + rows))

    def release(page):
        page.mouse("up", *page.cell_centre(row + rows))
    return [(press_and_move, f"d 0 m {16 * rows}"), (release, "u 0")]


def wheel(notches):
    return (lambda page: page.wheel_notches(notches), f"m {16 * notches}")


def text(chars):
    return [key(c, f"k {cp437_byte(c):02x}") for c in chars]


def cp437_byte(char):
    return char.encode("cp437")[0]


ENTER = key("Enter", "k 0d")
NAVIGATION = [key("PageDown", "x 51"), key("PageUp", "x 49"), key("ArrowDown", "x 50"),
              key("ArrowUp", "x 48"), key("End", "x 4f"), key("Home", "x 47"),
              key("F2", "x 3c"), key("F3", "x 3d")]


def seeded_script(rng):
    """Gestures over one build: navigation keys, clicks, the wheel, help closed by the right
    button, a search (with a typed accented letter taken back), Repeat and a page jump."""
    pool = [lambda: [rng.choice(NAVIGATION)]] * 6 + [
        lambda: [click(rng.randrange(ROWS))],
        lambda: [wheel(rng.choice([-1, 1]))],
        lambda: held_press(rng.randrange(ROWS)),
        lambda: drag(rng.randrange(4, ROWS - 4), rng.choice([-3, -1, 2])),
        lambda: [key("F1", "x 3b"), click(rng.randrange(ROWS), "right")],
        lambda: [key("F7", "x 41")] + text("é") + [key("Backspace", "k 08")] +
        text(rng.choice(["lord", "god", "and", "zzq"])) + [ENTER, key("F8", "x 42")],
        lambda: text("#" + str(rng.randrange(1, 9))) + [ENTER],
    ]
    gestures = []
    while len(gestures) < STEPS_PER_BUILD:
        gestures += rng.choice(pool)()
    return gestures


# --- The page ------------------------------------------------------------------------------
class Page:
    """The page in one browser: what the browser driver offers, and the page's own places."""

    def __init__(self, args, download_dir=None, firefox_prefs=None):
        self.browser = launch(args.browser, download_dir, firefox_prefs)

    def __getattr__(self, name):
        return getattr(self.browser, name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.browser.close()

    def open_page(self, url):
        self.navigate(url)
        self.wait_for("window.docview && docview.ready")
        self.find_canvas()

    def find_canvas(self):
        self.canvas_box = self.evaluate("(() => { const b = document.getElementById('screen')"
                                        ".getBoundingClientRect(); return [b.left, b.top,"
                                        " b.width, b.height]; })()")

    def cell_centre(self, row, col=40):
        left, top, width, height = self.canvas_box
        return left + (col + 0.5) * width / COLS, top + (row + 0.5) * height / ROWS

    def click_cell(self, row, button="left"):
        self.click(*self.cell_centre(row), button)

    def wheel_notches(self, notches):
        self.wheel(*self.cell_centre(12), 100 * notches)

    def pick_file(self, path):
        self.browser.pick_file("#picker", path)

    def drop_file(self, path):
        """The file dragged onto the screen and dropped there."""
        self.browser.drop_file(*self.cell_centre(12), path)

    def state(self):
        return self.evaluate("[Array.from(docview.cells()), docview.cursor(), docview.frames,"
                             " docview.ended]")

    def act(self, gesture):
        """Sends a gesture and waits until the viewer has drawn its answer, or, for what the
        viewer does not answer (a release), until it waits again with nothing to do."""
        before = self.evaluate("docview.frames")
        gesture(self)
        self.wait_for(f"docview.frames > {before} || docview.ended || docview.idle")


def check_screen(page, expected, where):
    cells, cursor, _, _ = page.state()
    want_cells, (row, col, visible), _ = expected
    if bytes(cells) != want_cells:
        first = next(i for i in range(len(cells)) if cells[i] != want_cells[i])
        raise Failure(f"{where}: cells differ from the native core's, first at row "
                      f"{first // 160} column {first % 160 // 2}:\n page   "
                      f"{bytes(cells[first // 160 * 160:][:160:2])!r}\n native "
                      f"{want_cells[first // 160 * 160:][:160:2]!r}")
    if visible and (cursor["row"], cursor["col"], cursor["visible"]) != (row, col, visible):
        raise Failure(f"{where}: cursor {cursor}, native ({row}, {col}, {visible})")
    if cursor["visible"] != visible:
        raise Failure(f"{where}: cursor visible {cursor['visible']}, native {visible}")


def run_script(page, args, build, gestures, where):
    native = Replay(args.replay, build, [g[1] for g in gestures], args.work)
    check_screen(page, native.screens[0], f"{where} start")
    for i, (gesture, step) in enumerate(gestures):
        page.act(gesture)
        check_screen(page, native.screens[min(i + 1, len(native.screens) - 1)],
                     f"{where} step {i + 1} ({step})")
        if page.evaluate("docview.ended"):
            if not native.ended or len(native.screens) != i + 2:
                raise Failure(f"{where}: the page ended at step {i + 1}, the native core did not")
            return native
    return native


class Server:
    """Serves a folder on 127.0.0.1 only."""

    def __init__(self, folder):
        handler = functools.partial(Quiet, directory=str(folder))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(args):
    folder = Path(tempfile.mkdtemp(dir=args.work))
    shutil.copy(args.page, folder / "docview.html")
    for build in Path(args.samples).glob("NOV*.EXE"):
        (folder / build.name).symlink_to(build.resolve())
    return Server(folder)


def wait_for_file(path, timeout_s=20):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if path.exists():
            return path.read_bytes()
        time.sleep(0.02)
    raise Failure(f"no download {path}")


# --- Cases -----------------------------------------------------------------------------------
def case_scripts(args):
    """Every November build, the first by ?build=URL and the others by the file picker or
    dropped onto the page while the one before still runs, each driven by its seeded
    script."""
    server = serve(args)
    samples = Path(args.samples)
    try:
        with Page(args) as page:
            page.open_page(f"{server.url}/docview.html?build=NOV01.EXE")
            for day in range(1, DAYS + 1):
                name = f"NOV{day:02d}.EXE"
                if day > 1:
                    (page.drop_file if day % 2 == 0 else page.pick_file)(samples / name)
                    page.wait_for(f"docview.runs === {day} && docview.ready")
                rng = random.Random(SEED + day)
                run_script(page, args, samples / name, seeded_script(rng), name)
            # Two builds opened at once: the second waits for the first to end, and is shown;
            # from the opens on, `ready` waits for its first screen.
            ready = page.evaluate("Promise.all(['NOV03.EXE', 'NOV04.EXE'].map((n) => fetch(n)"
                                  ".then((r) => r.arrayBuffer()))).then(([a, b]) => {"
                                  " docview.open(new Uint8Array(a), 'NOV03.EXE');"
                                  " docview.open(new Uint8Array(b), 'NOV04.EXE');"
                                  " return docview.ready; })")
            if ready:
                raise Failure("docview.ready still true for the old build after open()")
            page.wait_for(f"docview.runs === {DAYS + 2} && docview.ready")
            native = Replay(args.replay, samples / "NOV04.EXE", [], args.work)
            check_screen(page, native.screens[0], "NOV04.EXE opened right after NOV03.EXE")
    finally:
        server.close()


def case_clone(args):
    """The clone, asked for with the page's Clone button, arrives as a download with the
    native clone's name and bytes."""
    server = serve(args)
    downloads = Path(tempfile.mkdtemp(dir=args.work))
    build = Path(args.samples) / "NOV05.EXE"
    try:
        with Page(args, download_dir=downloads) as page:
            page.open_page(f"{server.url}/docview.html?build=NOV05.EXE")
            button = page.evaluate("(() => { const b = [...document.querySelectorAll('#keys "
                                   "button')].find(b => b.textContent === 'Save PC copy')"
                                   ".getBoundingClientRect(); return [b.x + b.width / 2,"
                                   " b.y + b.height / 2]; })()")
            gestures = [(lambda p: p.click(*button), "x 21"), key("y", "k 79")]
            native = run_script(page, args, build, gestures, "clone")
            (name, expected), = native.files.items()
            got = wait_for_file(downloads / name)
            if got != expected:
                raise Failure(f"download {name}: {len(got)} bytes differ from the native clone's "
                              f"{len(expected)}")
    finally:
        server.close()


def print_text(job):
    """The print job as the page lays it out."""
    out, i = [], 0
    while i < len(job):
        b = job[i]
        if job[i:i + 2] == b"\r\n":
            out.append("\n")
            i += 2
            continue
        out.append({0x00: "", 0x0D: "\n", 0x0A: "\n", 0x0C: "\f", 0x09: "\t"}.get(b)
                   if b in (0x00, 0x0D, 0x0A, 0x0C, 0x09) else cp437_char(b))
        i += 1
    return "".join(out)


def case_print(args):
    """Alt-H and y: the print job reaches the page as the native printer's bytes laid out as
    text, one page element per form feed."""
    build = Path(args.samples) / "NOV09.EXE"
    with Page(args) as page:
        # The browser's print dialog would block headless Firefox's page for good: the page's
        # call to it is counted instead.
        page.before_load("window.print = () => {"
                         " window.printCalls = (window.printCalls || 0) + 1; }")
        page.open_page(build_page_url(args, build))
        gestures = [key("h", "x 23", ALT), key("y", "k 79")]
        native = run_script(page, args, build, gestures, "print")
        page.wait_for("docview.printJobs.length === 1")
        got = page.evaluate("docview.printJobs[0]")
        want = print_text(native.printer)
        if not native.printer or got != want:
            raise Failure(f"print job: {got[:200]!r} ... is not {want[:200]!r} ...")
        page.wait_for("window.printCalls === 1")
        pages = page.evaluate("document.querySelectorAll('#print-job pre').length")
        if pages != want.count("\f") + 1:
            raise Failure(f"print job laid out on {pages} pages, it has {want.count(chr(12)) + 1}")


def build_page_url(args, build):
    """A web document of `build`'s text, made by docpack, as a file:// URL."""
    folder = Path(tempfile.mkdtemp(dir=args.work))
    source = folder / (build.stem + ".txt")
    subprocess.run([args.docpack, "extract", str(build), "-o", str(source)], check=True)
    html = folder / (build.stem + ".html")
    subprocess.run([args.docpack, "build", "--html", str(source), "-o", str(html)], check=True)
    return html.as_uri()


NOT_A_DOCUMENT = "This file is not a docview document, or it is damaged."


def case_damaged(args):
    """A damaged build picked in the page shows a line for the reader with the line docview
    prints for it after it, and leaves the document that runs as it was, still taking keys;
    a native executable opens as in docview; a build that cannot be fetched, and a browser
    that cannot start the viewer, show a line too."""
    folder = Path(tempfile.mkdtemp(dir=args.work))
    good = (Path(args.samples) / "NOV14.EXE").read_bytes()
    cases = {"SHORT.EXE": good[:len(good) // 2],
             "COUNT.EXE": good[:0x43] + bytes([good[0x43] ^ 0x40]) + good[0x44:],
             "EMPTY.EXE": b"",
             "LARGE.EXE": good * 4}
    native = folder / "NOV14"
    subprocess.run([args.docpack, "extract", str(Path(args.samples) / "NOV14.EXE"), "-o",
                    str(folder / "NOV14.TXT")], check=True)
    subprocess.run([args.docpack, "build", "--native", "--viewer", args.docview,
                    str(folder / "NOV14.TXT"), "-o", str(native)], check=True)
    with Page(args) as page:
        page.open_page(build_page_url(args, Path(args.samples) / "NOV13.EXE"))
        page.pick_file(native)
        page.wait_for("docview.runs === 2 && docview.ready")
        shown_native = Replay(args.replay, native, ["x 51"], args.work)
        check_screen(page, shown_native.screens[0], "a native executable")
        for name, data in cases.items():
            (folder / name).write_bytes(data)
            native = subprocess.run([args.docview, name], cwd=folder, capture_output=True,
                                    text=True, stdin=subprocess.DEVNULL)
            want = native.stderr.strip()
            if native.returncode != 1 or "\n" in want:
                raise Failure(f"docview {name}: exit {native.returncode}, {want!r}")
            page.pick_file(folder / name)
            page.wait_for(f"docview.error === {want!r}")
            shown = page.evaluate("document.getElementById('error').textContent")
            if shown != f"{NOT_A_DOCUMENT} ({want})":
                raise Failure(f"{name}: the page shows {shown!r}, docview says {want!r}")
            if not page.evaluate("docview.ready && !docview.ended") or page.evaluate("docview.runs") != 2:
                raise Failure(f"{name}: the refused file stopped the document that ran")
            check_screen(page, shown_native.screens[0], f"after {name} was refused")
        # The document that ran still takes keys.
        page.act(lambda p: p.key("PageDown"))
        check_screen(page, shown_native.screens[1], "PgDn after the refused files")
    server = serve(args)
    try:
        # A missing build, and a name that is no valid escape once the query is decoded.
        for query, want in (("MISSING.EXE", "docview: MISSING.EXE: cannot fetch: 404"),
                            ("%25E0%25A", "docview: %E0%A: cannot fetch: 404")):
            with Page(args) as page:
                page.navigate(f"{server.url}/docview.html?build={query}")
                shown = page.wait_for("window.docview && docview.error")
                if not shown.startswith(want):
                    raise Failure(f"?build={query} shows {shown!r}")
        with Page(args) as page:
            page.before_load("delete window.WebAssembly")
            page.navigate((Path(args.samples) / "NOV22.html").as_uri())
            shown = page.wait_for("window.docview && docview.error")
            if not shown.startswith("docview: the viewer cannot start in this browser"):
                raise Failure(f"without WebAssembly the page shows {shown!r}")
    finally:
        server.close()


# Makes the viewer's module fail as a trap does: once window.trapNext is set, the next call it
# makes to the page throws a RuntimeError through the module's stack.
TRAP_ON_DEMAND = ("const Instance = WebAssembly.Instance;"
                  " WebAssembly.Instance = function (m, imports) { for (const group of Object.values(imports)) for (const [name, f] of"
                  " Object.entries(group)) if (typeof f === 'function') group[name] = (...a) =>"
                  " { if (window.trapNext) throw new WebAssembly.RuntimeError('test trap');"
                  " return f(...a); }; return new Instance(m, imports); };")
STOPPED = "The viewer stopped unexpectedly: reload the page to read on."


def case_stopped(args):
    """A run that fails inside the module on a key (a trap) says so on the error line, and a
    file dropped after it is not opened on the broken module but told the same."""
    samples = Path(args.samples)
    with Page(args) as page:
        page.before_load(TRAP_ON_DEMAND)
        page.open_page((samples / "NOV22.html").as_uri())
        page.act(lambda p: p.key("PageDown"))
        page.evaluate("window.trapNext = true")
        page.key("PageDown")
        shown = page.wait_for("docview.error && document.getElementById('error').textContent")
        if shown != f"{STOPPED} (docview: the viewer stopped: test trap)":
            raise Failure(f"after a trap the page shows {shown!r}")
        # The line is emptied here, so that the drop's answer is seen when it is written again.
        page.run("window.trapNext = false; document.getElementById('error').textContent = ''")
        page.drop_file(samples / "NOV05.EXE")
        told = page.wait_for("document.getElementById('error').textContent")
        if told != shown or page.evaluate("docview.runs") != 1:
            raise Failure(f"a file dropped after the trap: {told!r}, runs "
                          f"{page.evaluate('docview.runs')}")


# Counts the requests that the page's Content-Security-Policy refused.
COUNT_REFUSALS = ("window.refused = 0; document.addEventListener('securitypolicyviolation',"
                  " (e) => { if (e.violatedDirective === 'connect-src') window.refused++; })")


def fetched(page, url):
    """Whether the page may send a request to url: 'sent', or 'refused' by its policy (whose
    report follows the failed fetch)."""
    return page.evaluate(
        f"(async () => {{ const before = window.refused; try {{ await fetch({url!r},"
        " { mode: 'no-cors' }); return 'sent'; } catch (e) { for (let i = 0; i < 200 &&"
        " window.refused === before; i++) await new Promise((r) => setTimeout(r, 10));"
        " return window.refused > before ? 'refused' : 'failed'; } })()")


def case_origin(args):
    """?build= opens a build of the page's own origin only, and the page's policy lets no
    request leave that origin: neither from the page nor from a web document on file://."""
    server = serve(args)
    other = server.url.replace("127.0.0.1", "localhost")  # the same server, another origin
    refused = "not opened: ?build= opens only a build from this page's own site"
    try:
        with Page(args) as page:
            page.before_load(COUNT_REFUSALS)
            for build in (f"{other}/NOV01.EXE", "//localhost/NOV01.EXE", "data:,MZ"):
                page.navigate(f"{server.url}/docview.html?build={urllib.parse.quote(build)}")
                shown = page.wait_for("window.docview && docview.error")
                if not shown.endswith(refused) or page.evaluate("docview.runs") != 0:
                    raise Failure(f"?build={build} shows {shown!r}")
            page.open_page(f"{server.url}/docview.html?build="
                           f"{urllib.parse.quote(server.url + '/NOV01.EXE')}")
            for url, want in ((f"{server.url}/NOV02.EXE", "sent"), (f"{other}/NOV02.EXE",
                                                                    "refused")):
                if fetched(page, url) != want:
                    raise Failure(f"the page's fetch of {url}: not {want}")
            page.before_load(COUNT_REFUSALS)
            page.open_page((Path(args.samples) / "NOV22.html").as_uri())
            if fetched(page, f"{server.url}/NOV02.EXE") != "refused":
                raise Failure("a web document on file:// may send requests")
    finally:
        server.close()


def case_html_document(args):
    """The web document that make-samples made, opened from file://: its own document, keys,
    the beep of a search that finds nothing, the end with Esc and a fresh start; and docpack
    reads its build back out."""
    samples = Path(args.samples)
    html = samples / "NOV22.html"
    with Page(args) as page:
        page.open_page(html.as_uri())
        gestures = ([key("PageDown", "x 51"), key("F7", "x 41")] + text("zzq") +
                    [ENTER, key("End", "x 4f"), key("Escape", "k 1b")])
        native = run_script(page, args, samples / "NOV22.EXE", gestures, "NOV22.html")
        if native.beeps == 0 or page.evaluate("docview.beeps") != native.beeps:
            raise Failure(f"{page.evaluate('docview.beeps')} beeps, native {native.beeps}")
        if not native.ended or not page.evaluate("docview.ended"):
            raise Failure("Esc did not end the viewer")
        if page.evaluate("docview.exitCode") != native.code:
            raise Failure(f"exit code {page.evaluate('docview.exitCode')}, native {native.code}")
        if not page.evaluate("getComputedStyle(document.getElementById('ended')).display "
                             "!== 'none'"):
            raise Failure("no ended state shown")
        page.evaluate("document.getElementById('restart').click()")
        page.wait_for("docview.ready && !docview.ended")
        check_screen(page, native.screens[0], "started again")
    folder = Path(tempfile.mkdtemp(dir=args.work))
    for source, out in ((html, "from_html.txt"), (samples / "NOV22.EXE", "from_exe.txt")):
        subprocess.run([args.docpack, "extract", str(source), "-o", str(folder / out)],
                       check=True)
    if (folder / "from_html.txt").read_bytes() != (folder / "from_exe.txt").read_bytes():
        raise Failure("docpack extract of NOV22.html differs from that of NOV22.EXE")
    # The document's file name goes into the page, whatever characters it holds.
    odd = folder / 'a>"b"&<c>.html'
    subprocess.run([args.docpack, "build", "--html", str(folder / "from_exe.txt"), "-o",
                    str(odd)], check=True, stderr=subprocess.DEVNULL)
    subprocess.run([args.docpack, "extract", str(odd), "-o", str(folder / "from_odd.txt")],
                   check=True)
    if (folder / "from_odd.txt").read_bytes() != (folder / "from_exe.txt").read_bytes():
        raise Failure(f"docpack extract of {odd.name} differs from that of NOV22.EXE")
    # A document as earlier docpacks wrote it, its build carried uncompressed, still opens in
    # the page and in docpack extract.
    document = html.read_text(encoding="utf-8")
    carried = re.search(r'(<script type="application/x-docview-build"[^>]*?) '
                        r'data-packing="deflate">\n(.*?)\n</script>', document, re.S)
    if not carried:
        raise Failure("NOV22.html carries no compressed build")
    build = zlib.decompress(base64.b64decode(carried.group(2)), -15)
    if build != (samples / "NOV22.EXE").read_bytes():
        raise Failure("the build NOV22.html carries is not NOV22.EXE")
    earlier = folder / "earlier.html"
    earlier.write_text(document[:carried.start()] + carried.group(1) + ">\n" +
                       base64.b64encode(build).decode() + "\n</script>" +
                       document[carried.end():], encoding="utf-8")
    subprocess.run([args.docpack, "extract", str(earlier), "-o", str(folder / "earlier.txt")],
                   check=True)
    if (folder / "earlier.txt").read_bytes() != (folder / "from_exe.txt").read_bytes():
        raise Failure("docpack extract of an uncompressed web document differs")
    with Page(args) as page:
        page.open_page(earlier.as_uri())
        check_screen(page, Replay(args.replay, samples / "NOV22.EXE", [], args.work).screens[0],
                     "an uncompressed web document")


def rgb(value):
    return (value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF)


def colour_look(attr):
    return rgb(CGA[attr & 0x0F]), rgb(CGA[attr >> 4]), False


def mono_look(attr):
    """The monochrome adapter: 00, 08, 80, 88 invisible, 70 reverse, (attr & 7) = 1
    underlined, bit 3 intense."""
    ink = rgb(0xFFFFFF if attr & 0x08 else 0xAAAAAA)
    shape = attr & 0x77
    if shape == 0x00:
        return (0, 0, 0), (0, 0, 0), False
    if shape == 0x70:
        return (0, 0, 0), ink, False
    return ink, (0, 0, 0), attr & 0x07 == 1


def check_pixels(page, cells, look, where, rows=range(ROWS)):
    """The screenshot shows each cell of `rows` as its glyph in its attribute's colours, scaled
    as the page scales the PC's picture; returns the scale and the border's colour."""
    page.find_canvas()
    font = bytes(page.evaluate("Array.from(docview.font())"))
    if font[ord("E") * 16:][:16] == bytes(16):
        raise Failure("the font's E is blank")
    shot = page.screenshot()
    width = page.evaluate("innerWidth")
    try:
        scale = screen_check.check(shot, page.canvas_box, width, cells, font, look, rows)
    except screen_check.Mismatch as mismatch:
        raise Failure(f"{where}: {mismatch}") from None
    pixels, ratio = screen_check.pixels_of(shot, width)
    left, top = page.canvas_box[:2]
    border = pixels[int((top - 2) * ratio), int((left - 2) * ratio)]
    return scale, tuple(int(v) for v in border)


def settle(page):
    """Two frames: what a resize or a key changed is laid out and drawn."""
    page.evaluate("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))")


def case_screenshot(args):
    """Screenshots of the web document on both adapters at whole scales: every cell's glyph in
    its attribute's colours by the adapter's rules, pixel for pixel, and the border in the
    PC's border colour (none on the monochrome adapter)."""
    samples = Path(args.samples)
    html = (samples / "NOV22.html").as_uri()
    with Page(args) as page:
        native = Replay(args.replay, samples / "NOV22.EXE", [], args.work)
        cells, _, border = native.screens[0]
        for ratio in (1, 2):
            page.set_viewport(WHOLE_SCALE_VIEWPORT[0], WHOLE_SCALE_VIEWPORT[1], ratio)
            page.open_page(html)
            scale, shown_border = check_pixels(page, cells, colour_look, f"colour, DPR {ratio}")
            if scale != ratio:
                raise Failure(f"at DPR {ratio} the screen is scaled by {scale}, not {ratio}")
            if shown_border != rgb(CGA[border & 0x0F]):
                raise Failure(f"border {shown_border}, PC border colour {border}")

        page.open_page(html + "?adapter=mono")
        native = Replay(args.replay, samples / "NOV22.EXE", [], args.work, mono=True)
        check_screen(page, native.screens[0], "mono adapter")
        if check_pixels(page, native.screens[0][0], mono_look, "mono")[1] != (0, 0, 0):
            raise Failure("the mono adapter's screen has a coloured border")


# A listener after the page's own, at the window: which keys the page left to the browser (a
# modifier pressed alone is no key of either).
WATCH_KEYS = ("(() => { window.leftToBrowser = []; window.addEventListener('keydown', (e) => {"
              " if (!e.defaultPrevented && !['Shift', 'Control', 'Alt', 'Meta'].includes(e.key))"
              " window.leftToBrowser.push(e.key); }); })()")


def luminance(rgb_value):
    linear = [c / 255 / 12.92 if c <= 10 else ((c / 255 + 0.055) / 1.055) ** 2.4
              for c in rgb_value]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def contrast(a, b):
    low, high = sorted((luminance(a), luminance(b)))
    return (high + 0.05) / (low + 0.05)


def check_ring_seen(page):
    """On a border of each of the PC's background colours, the focused screen's ring has
    pixels that stand out from it (3:1, as for any focus indicator)."""
    page.call("Emulation.setFocusEmulationEnabled", enabled=True)
    page.evaluate("document.getElementById('screen-box').focus()")
    page.find_canvas()
    left, top, width, height = page.canvas_box
    border = page.evaluate("parseFloat(getComputedStyle(document.getElementById('frame'))"
                           ".paddingLeft)")
    for colour in CGA[:8]:
        page.evaluate(f"document.getElementById('frame').style.background = '#{colour:06x}'")
        settle(page)
        pixels, ratio = screen_check.pixels_of(page.screenshot(), page.evaluate("innerWidth"))
        y = int((top + height / 2) * ratio)
        row = [tuple(int(v) for v in pixels[y, x])
               for x in range(int((left - border) * ratio) + 1, int(left * ratio))]
        if max(contrast(p, rgb(colour)) for p in row) < 3:
            raise Failure(f"on a border of #{colour:06x} the focus ring does not stand out")
    page.call("Emulation.setFocusEmulationEnabled", enabled=False)


def case_keys(args):
    """Keys as on a web page: Tab and Shift-Tab move the focus through every control and back
    to the screen, which shows a focus ring; Ctrl-C, with or without a selection, does not
    end the document and is left to the browser, which copies a selected row's text, and so
    are the browser's own keys; the viewer's keys are still the viewer's."""
    samples = Path(args.samples)
    with Page(args) as page:
        page.open_page((samples / "NOV22.html").as_uri())
        page.evaluate(WATCH_KEYS)
        native = Replay(args.replay, samples / "NOV22.EXE", ["x 51"], args.work)
        controls = page.evaluate("[...document.querySelectorAll('button, input, [tabindex]')]"
                                 ".filter((e) => e.offsetParent !== null && e.tabIndex >= 0"
                                 " && !e.disabled).map((e) => e.id || e.textContent)")
        seen = []
        for _ in controls[1:]:
            page.key("Tab")
            seen.append(page.evaluate("document.activeElement.id || "
                                      "document.activeElement.textContent"))
        if seen != controls[1:]:
            raise Failure(f"Tab went through {seen}, the controls are {controls[1:]}")
        for _ in controls[1:]:
            page.key("Tab", SHIFT)
        if page.evaluate("document.activeElement.id") != "screen-box":
            raise Failure("Shift-Tab did not come back to the screen")
        # A browser window without the system's focus (headless Firefox) matches no :focus;
        # there the page's rule for it is read instead.
        ring = page.evaluate("(() => { const screen = document.getElementById('screen-box');"
                             " if (screen.matches(':focus')) return getComputedStyle(screen)"
                             ".outlineStyle; const rule = [...document.styleSheets].flatMap((s)"
                             " => [...s.cssRules]).find((r) => /#screen-box:focus\\b/.test("
                             "r.selectorText || '')); return rule ? rule.style.outlineStyle"
                             " : 'none'; })()")
        if ring in ("none", ""):
            raise Failure("the screen, focused by the keyboard, shows no focus ring")
        if args.browser == "chromium":  # a focus that headless Firefox cannot be given
            check_ring_seen(page)
        check_screen(page, native.screens[0], "after Tab and Shift-Tab")
        check_opening_said(page, touch=False)
        # Ctrl-C is the browser's copy: with nothing selected the clipboard keeps what it held;
        # with a row selected it holds the row as the cells show it.
        page.use_clipboard()
        page.evaluate("navigator.clipboard.writeText('held before')")
        page.key("c", CTRL)
        if page.evaluate("navigator.clipboard.readText()") != "held before":
            raise Failure("Ctrl-C with nothing selected changed the clipboard")
        page.evaluate("(() => { const r = document.createRange(); r.selectNodeContents("
                      "document.getElementById('screen-text').children[5]);"
                      " getSelection().removeAllRanges(); getSelection().addRange(r); })()")
        page.key("c", CTRL)
        copied = page.wait_for("navigator.clipboard.readText().then((t) =>"
                               " t !== 'held before' && t)")
        if copied != screen_rows(page)[5]:
            raise Failure(f"Ctrl-C over row 5 copied {copied!r}, the row is "
                          f"{screen_rows(page)[5]!r}")
        for key, modifiers in (("f", CTRL), ("l", CTRL), ("F6", 0), ("0", CTRL)):
            page.key(key, modifiers)
        left = page.evaluate("window.leftToBrowser")
        want = ["Tab"] * 2 * (len(controls) - 1) + ["c", "c", "f", "l", "F6", "0"]
        if left != want:
            raise Failure(f"keys left to the browser: {left}, want {want}")
        if page.evaluate("docview.ended"):
            raise Failure("Ctrl-C ended the document")
        page.evaluate("getSelection().removeAllRanges()")
        page.act(lambda p: p.key("PageDown"))
        check_screen(page, native.screens[1], "PgDn after the browser's keys")
        # Over a selection the right button is the browser's (its menu, to copy); elsewhere it
        # is the PC's, which quits.
        page.evaluate("(() => { window.menus = []; window.addEventListener('contextmenu', (e) =>"
                      " window.menus.push(e.defaultPrevented)); const row ="
                      " document.getElementById('screen-text').children[5];"
                      " const r = document.createRange(); r.selectNodeContents(row);"
                      " getSelection().removeAllRanges(); getSelection().addRange(r); })()")
        x, y = page.evaluate("(() => { const b = getSelection().getRangeAt(0)"
                             ".getBoundingClientRect(); return [b.x + b.width / 2,"
                             " b.y + b.height / 2]; })()")
        page.click(x, y, "right")
        page.wait_for("window.menus.length === 1")
        if page.evaluate("window.menus") != [False] or page.evaluate("docview.ended"):
            raise Failure("a right click over the selection was not the browser's")
        check_screen(page, native.screens[1], "a right click over the selection")
        page.evaluate("getSelection().removeAllRanges()")
        page.click(x, y, "right")
        page.wait_for("docview.ended")


def case_position(args):
    """The reading position: kept over a reload, the adapter switch and Continue reading,
    given up by Start again; #line=N opens at line N and follows the paging. While the
    document is closed, its keys make way for Continue reading and Start again."""
    samples = Path(args.samples)
    html = (samples / "NOV22.html").as_uri()
    pgdn = ["x 51", "x 51", "x 50"]  # lines 48 then 49 at the top
    native = Replay(args.replay, samples / "NOV22.EXE", pgdn, args.work)
    with Page(args) as page:
        page.open_page(html)
        for _ in pgdn:
            page.act(lambda p: p.key(KEY_OF[_]))
        check_screen(page, native.screens[-1], "after PgDn, PgDn, Down")
        at = page.evaluate("[docview.topLine, location.hash]")
        if at != [49, "#line=50"]:
            raise Failure(f"top line and address {at} after PgDn, PgDn, Down")
        page.navigate(html)  # the address without its line: the position kept is used
        page.wait_for("window.docview && docview.ready")
        check_screen(page, native.screens[-1], "after a reload")
        page.evaluate("document.getElementById('mono').click()")
        page.wait_for("docview.runs === 2 && docview.ready")
        mono = Replay(args.replay, samples / "NOV22.EXE", pgdn, args.work, mono=True)
        check_screen(page, mono.screens[-1], "after the adapter switch")
        page.evaluate("document.getElementById('mono').click()")
        page.wait_for("docview.runs === 3 && docview.ready")
        page.act(lambda p: p.key("Escape"))
        page.wait_for("docview.ended")
        if page.evaluate("document.activeElement.id") != "continue":
            raise Failure("Continue reading is not offered first after Esc")
        shown = ("[...document.querySelectorAll('#keys button')].filter((b) =>"
                 " getComputedStyle(b).visibility === 'visible').map((b) => b.textContent)")
        if page.evaluate(shown) != ["Save as text"]:
            raise Failure(f"once the document is closed the page offers {page.evaluate(shown)}")
        page.evaluate("document.getElementById('continue').click()")
        page.wait_for("docview.runs === 4 && docview.ready")
        check_screen(page, native.screens[-1], "Continue reading")
        if len(page.evaluate(shown)) != page.evaluate("document.querySelectorAll('#keys button')"
                                                      ".length"):
            raise Failure(f"reading again, the page offers only {page.evaluate(shown)}")
        page.act(lambda p: p.key("Escape"))
        page.wait_for("docview.ended")
        page.evaluate("document.getElementById('restart').click()")
        page.wait_for("docview.runs === 5 && docview.ready")
        check_screen(page, native.screens[0], "Start again")
        if page.evaluate("location.hash") != "":
            raise Failure(f"the address marks {page.evaluate('location.hash')} at the first line")
    # A link to a line: a fresh browser, no position kept.
    with Page(args) as page:
        page.open_page(html + "#line=30")
        if page.evaluate("docview.topLine") != 29:
            raise Failure(f"#line=30 opened at line {page.evaluate('docview.topLine') + 1}")
        page.act(lambda p: p.key("PageDown"))
        if page.evaluate("location.hash") != "#line=54":
            raise Failure(f"after PgDn from line 30 the address is {page.evaluate('location.hash')}")


KEY_OF = {"x 51": "PageDown", "x 49": "PageUp", "x 50": "ArrowDown", "x 47": "Home",
          "x 4f": "End"}


def check_opening_said(page, touch):
    """How the page offers another document: picked, or dropped onto the page where there is
    a mouse; on a touch screen alone, picked from the device's files."""
    said = page.evaluate("document.getElementById('opening').innerText")
    if ("drop one onto the page" in said, "from this device" in said) != (not touch, touch):
        raise Failure(f"{'a phone' if touch else 'a desktop'} is offered {said!r}")


def case_touch(args):
    """Touch, on a touch screen alone: a swipe up is PgDn and one down PgUp; the PgUp, PgDn,
    Home and End buttons; Find and the page number through the page's text input; Yes and No
    for the print question; another document offered from the device's files, not dropped."""
    samples = Path(args.samples)
    with Page(args, firefox_prefs=FIREFOX_TOUCH_PREFS) as page:
        if args.browser == "chromium":
            page.touch_only()
        page.before_load("window.print = () => {}")  # a dialog would block headless Firefox
        page.open_page((samples / "NOV22.html").as_uri())
        check_opening_said(page, touch=True)

        def button(text):
            return lambda p: p.click(*p.evaluate(
                f"(() => {{ const b = [...document.querySelectorAll('button')].find((b) =>"
                f" b.textContent === {text!r}).getBoundingClientRect();"
                f" return [b.x + b.width / 2, b.y + b.height / 2]; }})()"))

        def swipe(delta_y):
            return lambda p: p.swipe(*p.cell_centre(12), delta_y)

        def typed(char):
            return (lambda p: p.key(char), f"k {cp437_byte(char):02x}")

        gestures = [(swipe(-150), "x 51"), (swipe(-150), "x 51"), (swipe(120), "x 49"),
                    (button("End"), "x 4f"), (button("PgUp"), "x 49"), (button("Home"), "x 47"),
                    (button("PgDn"), "x 51"), (button("Find"), "x 41")]
        gestures += [typed(c) for c in "lord"] + [(lambda p: p.key("Enter"), "k 0d")]
        def enter_showing(value):
            """Enter, once the text input shows what the viewer's field holds (and, on it,
            what it asks for)."""
            def gesture(p):
                shown, asks = p.evaluate("(({ value, placeholder }) => [value, placeholder])"
                                         "(document.getElementById('field'))")
                if shown != value or asks != "Page number":
                    raise Failure(f"the text input shows {shown!r} and asks for {asks!r}, the "
                                  f"field holds {value!r}")
                p.key("Enter")
            return (gesture, "k 0d")

        # A letter in the page number's field is refused there, and so in the input.
        gestures += [(button("Page…"), "k 30"), typed("2"), typed("x"), enter_showing("2"),
                     (button("Print"), "x 23")]
        run_script(page, args, samples / "NOV22.EXE", gestures, "touch")
        if not page.evaluate("!document.getElementById('answers').hidden"):
            raise Failure("no Yes and No for the print question")
        page.act(button("Yes"))
        page.wait_for("docview.printJobs.length === 1")
        if page.evaluate("!document.getElementById('answers').hidden"):
            raise Failure("Yes and No still shown once the question is answered")
        page.act(button("Print"))
        page.act(button("No"))
        if page.evaluate("[docview.printJobs.length, document.getElementById('answers').hidden,"
                         " docview.ended]") != [1, True, False]:
            raise Failure("No to the print question printed, or left the buttons, or ended")


# A window where the screen is drawn at a whole scale (the device pixel ratio).
WHOLE_SCALE_VIEWPORT = (760, 640)
# Windows (CSS pixels, device pixel ratio): phones, a narrow and a wide desktop, and a
# 1280x800 window at browser zooms from 50 % to 300 %.
SCREEN_SIZES = [(320, 640, 2), (390, 844, 3), (600, 800, 1), (1280, 800, 1), (2560, 1440, 1)] + [
    (round(1280 / zoom), round(800 / zoom), zoom) for zoom in (0.5, 0.67, 0.9, 1.25, 1.5, 3)]


def case_scales(args):
    """At each window size and zoom the screen has all 80 columns in view and its aspect, and
    the screenshot shows the text rows' and the status line's glyphs scaled as the scale asks:
    pixel for pixel at a whole scale, smoothed (no row or column dropped) elsewhere. The
    window is resized under the running page, as a reader would."""
    samples = Path(args.samples)
    native = Replay(args.replay, samples / "NOV22.EXE", [], args.work)
    cells = native.screens[0][0]
    text_rows = [r for r in range(ROWS - 1) if bytes(cells[r * 160:(r + 1) * 160:2]).strip()][:3]
    with Page(args) as page:
        page.open_page((samples / "NOV22.html").as_uri())
        for width, height, ratio in SCREEN_SIZES:
            where = f"{width}x{height} at DPR {ratio}"
            page.set_viewport(width, height, ratio)
            page.evaluate("scrollTo(0, 0)")  # a low window may have scrolled; the screen is on top
            # The page has laid the screen out for the new window: its backing store is the
            # device pixels of its box.
            page.wait_for("(() => { const c = document.getElementById('screen');"
                          " const b = c.getBoundingClientRect(); return innerWidth === "
                          f"{width} && Math.abs(c.width - b.width * devicePixelRatio) < 1; }})()")
            settle(page)
            page.find_canvas()
            left, top, w, h = page.canvas_box
            inner = page.evaluate("[innerWidth, document.documentElement.scrollWidth]")
            if left < 0 or left + w > inner[0] + 0.01 or inner[1] > inner[0]:
                raise Failure(f"{where}: the screen spans x {left:.1f} to {left + w:.1f} of a "
                              f"{inner[0]} px window (page {inner[1]} px wide)")
            if abs(w / h - 1.6) * h * ratio > 1:
                raise Failure(f"{where}: the screen is {w:.1f}x{h:.1f}, not 8:5")
            check_pixels(page, cells, colour_look, where, text_rows + [ROWS - 1])


def screen_rows(page):
    """The rows of the screen as the page shows them in text: the cells through the code
    page, NUL as a blank."""
    cells = page.evaluate("Array.from(docview.cells())")
    return ["".join(" " if c == 0 else cp437_char(c) for c in cells[r * 160:(r + 1) * 160:2])
            for r in range(ROWS)]


def spoken(line):
    return " ".join(re.sub("[\u2500-\u259f]", " ", line).split())


def case_text(args):
    """The first screen is drawn before the load event. The screen's rows as text: find in page
    finds a word on the screen and not one off it; a Shift-drag over a row selects that row's
    text and leaves the PC alone; the rows are in
    the accessibility tree, the screen has a role and the document's name; the live region
    tells the new page, the help window and the Find prompt; axe-core finds no violation."""
    samples = Path(args.samples)
    with Page(args) as page:
        # The first screen is drawn before the load event (a screenshot at load shows it).
        page.before_load("window.addEventListener('load', () => {"
                         " window.framesAtLoad = window.docview ? docview.frames : 0; })")
        page.open_page((samples / "NOV22.html").as_uri())
        if page.wait_for("window.framesAtLoad !== undefined && [window.framesAtLoad]")[0] < 1:
            raise Failure("no screen was drawn before the page's load event")
        rows = screen_rows(page)
        word = next(w for w in rows[5].split() if len(w) > 6)
        if not page.evaluate(f"window.find({word!r})") or page.evaluate("window.find('zzqx')"):
            raise Failure(f"find in page: {word!r} on the screen not found, or 'zzqx' found")
        page.evaluate("getSelection().removeAllRanges()")
        before = page.evaluate("Array.from(docview.cells())")
        left, top, width, height = page.canvas_box
        y = top + 5.5 * height / ROWS
        page.mouse("down", left + 1, y, modifiers=SHIFT)
        page.mouse("move", left + width - 1, y, modifiers=SHIFT)
        page.mouse("up", left + width - 1, y, modifiers=SHIFT)
        selected = page.evaluate("getSelection().toString()")
        if selected.strip() != rows[5].strip():
            raise Failure(f"selection {selected!r}, row {rows[5]!r}")
        settle(page)
        if page.evaluate("Array.from(docview.cells())") != before:
            raise Failure("a Shift-drag to select text moved the document")

        title = page.evaluate("document.title")
        if page.accessible("document", title) != 1:
            raise Failure(f"no one screen of role document named {title!r}")
        text = page.accessible_text()
        if text is not None:  # Chromium gives the tree's text; over BiDi, Firefox does not
            tree = " ".join(" ".join(text).split())
            missing = [r for r in rows if " ".join(r.split()) not in tree]
            if missing:
                raise Failure(f"rows not in the accessibility tree: {missing[:2]!r}")
        dom = page.evaluate("[...document.querySelectorAll('#screen-text > div')]"
                            ".map((d) => d.textContent)")
        if dom != rows:
            raise Failure("the text layer's rows are not the cells'")

        news = "document.getElementById('screen-news').textContent"
        for name, modifiers, want in (("PageDown", 0, None), ("F1", 0, "Help for"),
                                      ("Escape", 0, None), ("F7", 0, "Find:")):
            frames = page.evaluate("docview.frames")
            page.key(name, modifiers)
            page.wait_for(f"docview.frames > {frames}")
            rows = screen_rows(page)
            told = page.evaluate(news)
            if name == "PageDown":
                want = "\n".join([spoken(r) for r in rows[:ROWS - 1] if spoken(r)][:3])
                if told != want:
                    raise Failure(f"after PgDn the live region says {told!r}, not {want!r}")
            elif want and want not in told:
                raise Failure(f"after {name} the live region says {told!r}, without {want!r}")
        if page.evaluate("document.getElementById('screen-news').getAttribute('aria-live')") \
                != "polite":
            raise Failure("the live region is not polite")

        page.key("Escape")
        axe = (Path(__file__).resolve().parent / "node_modules" / "axe-core" / "axe.min.js")
        if not axe.exists():
            raise Failure(f"no {axe} (scripts/setup installs it from npm)")
        page.run(axe.read_text())
        violations = page.evaluate("axe.run(document).then((r) => r.violations.map((v) =>"
                                   " `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`))")
        if violations:
            raise Failure(f"axe-core: {violations}")


def reader_text(extracted):
    """docpack extract's text as a reader keeps it: no chapter marker, no emphasis marks."""
    return "".join(c for c in extracted if c != "\u2400" and not 0xE000 <= ord(c) <= 0xE0FF)


def case_document(args):
    """The document outside the screen: "Save as text" and the browser's own Print (to PDF,
    read back) give the document's text, a page per screen; a dropped web document opens the
    build it carries; and the same text is in the page for a browser without JavaScript."""
    samples = Path(args.samples)
    folder = Path(tempfile.mkdtemp(dir=args.work))
    subprocess.run([args.docpack, "extract", str(samples / "NOV22.EXE"), "-o",
                    str(folder / "NOV22.txt")], check=True)
    want = reader_text((folder / "NOV22.txt").read_text(encoding="utf-8"))
    downloads = folder / "downloads"
    downloads.mkdir()
    with Page(args, download_dir=downloads) as page:
        page.open_page(build_page_url(args, samples / "NOV13.EXE"))
        page.drop_file(samples / "NOV22.html")
        page.wait_for("docview.runs === 2 && docview.ready")
        check_screen(page, Replay(args.replay, samples / "NOV22.EXE", [], args.work).screens[0],
                     "a dropped web document")
        if page.evaluate("document.title") != "November 22":
            raise Failure(f"the tab is titled {page.evaluate('document.title')!r}")
        page.evaluate("document.getElementById('save-text').click()")
        got = wait_for_file(downloads / "NOV22.txt").decode("utf-8")
        deadline = time.monotonic() + 20
        while got != want and time.monotonic() < deadline:  # a download still being written
            time.sleep(0.05)
            got = (downloads / "NOV22.txt").read_bytes().decode("utf-8", "replace")
        if got != want:
            raise Failure(f"Save as text: {got[:120]!r} ... is not {want[:120]!r} ...")
        pdf = folder / "print.pdf"
        pdf.write_bytes(page.print_pdf())
        printed = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], check=True,
                                 capture_output=True, text=True).stdout
        pages = printed.split("\f")
        screens = (len(want.splitlines()) + 23) // 24
        if len([p for p in pages if p.strip()]) != screens:
            raise Failure(f"printed on {len(pages)} pages, the document has {screens} screens")
        words = want.split()
        if printed.split() != words:
            raise Failure(f"printed text {printed.split()[:20]} ... is not {words[:20]} ...")
    # Without JavaScript: Chromium turns the page's scripts off through DevTools; WebDriver
    # BiDi cannot, so Firefox starts with a profile that has them off (the tests' own scripts
    # still run, as the driver's).
    with Page(args, firefox_prefs={"javascript.enabled": False}) as page:
        if args.browser == "chromium":
            page.call("Emulation.setScriptExecutionDisabled", value=True)
        page.set_viewport(*PHONE)
        page.navigate((samples / "NOV22.html").as_uri())
        page.wait_for("document.readyState === 'complete'")
        if page.evaluate("typeof window.docview !== 'undefined'"):
            raise Failure("the page's scripts ran with JavaScript off")
        shown = page.evaluate("document.body.innerText")
        text = page.evaluate("(document.querySelector('noscript pre') || {}).textContent")
        if "needs JavaScript" not in shown or text != want:
            raise Failure(f"without JavaScript the page shows {shown[:200]!r}")
        check_in_view(page, "noscript p", "without JavaScript on a phone")


PHONE = (390, 844, 3)


def check_in_view(page, selector, where):
    """What the reader is told is at the top of the window, and the page no wider than it:
    no dead screen or control comes first."""
    top, width, window = page.evaluate(
        f"[document.querySelector({selector!r}).getBoundingClientRect().top,"
        " document.documentElement.scrollWidth, innerWidth]")
    if width > window or not 0 <= top < 200:
        raise Failure(f"{where}: {selector} is {top:.0f} px down, the page {width} px wide in "
                      f"a {window} px window")


def case_cut(args):
    """A web document cut off (an interrupted download), with its carried build not base64, or
    with its WebAssembly damaged, says in one line that the file is damaged."""
    samples = Path(args.samples)
    folder = Path(tempfile.mkdtemp(dir=args.work))
    html = (samples / "NOV22.html").read_text(encoding="utf-8")
    build_at = html.index('id="docview-build"')
    build_at = html.index("\n", build_at) + 40
    wasm_at = html.index('id="docview-wasm"')
    wasm_at = html.index("\n", wasm_at) + 4000
    flipped = "ABCD" if html[wasm_at:wasm_at + 4] != "ABCD" else "EFGH"
    cases = {
        "cut60.html": (html[:len(html) * 60 // 100], "it ends early"),
        "cut95.html": (html[:len(html) * 95 // 100], "it ends early"),
        "base64.html": (html[:build_at] + "!*" + html[build_at + 2:],
                        "the build it carries is not base64"),
        "wasm.html": (html[:wasm_at] + flipped + html[wasm_at + 4:],
                      "the viewer it carries is damaged"),
    }
    with Page(args) as page:
        page.set_viewport(*PHONE)
        for name, (text, reason) in cases.items():
            (folder / name).write_text(text, encoding="utf-8")
            page.navigate((folder / name).as_uri())
            shown = page.wait_for("(document.getElementById('error') || {}).textContent")
            if not shown.startswith("This file is damaged") or reason not in shown:
                raise Failure(f"{name}: the page shows {shown!r}")
            if "\n" in shown:
                raise Failure(f"{name}: the error is more than one line: {shown!r}")
            check_in_view(page, "#error", f"{name} on a phone")


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--browser", choices=BROWSERS, default="chromium")
    for option in ("--page", "--replay", "--docview", "--docpack", "--samples"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="docview-web-") as work:
        args.work = work
        try:
            CASES[args.case](args)
        except Failure as failure:
            print(f"web_test {args.case} ({args.browser}): {failure}", file=sys.stderr)
            return 1
    print(f"web_test {args.case}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
