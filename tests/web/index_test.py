#!/usr/bin/python3
"""A set's index.html, made by docpack set with --html and opened from file:// in a headless
browser: every day's link opens that day's web document showing its date heading, every
download link leads to the day's build, today is marked (and only in a set that has it), the
keyboard reaches and follows today's link, links, months and weekdays are named for a screen
reader, a narrow screen needs no sideways scrolling, and the page loads nothing and may send
nothing.

usage: index_test.py --browser NAME --docpack PATH"""

import argparse
import datetime
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from browser import Failure, launch  # noqa: E402

NARROW_W, NARROW_H = 320, 640
# Counts the page's requests that its policy refused (the report comes after the failed fetch).
COUNT_REFUSALS = ("window.refused = 0; document.addEventListener('securitypolicyviolation',"
                  " () => { window.refused++; })")
TRY_FETCH = ("(async () => { try { await fetch('http://127.0.0.1:9/x', { mode: 'no-cors' }); }"
             " catch (e) {} for (let i = 0; i < 200 && !window.refused; i++)"
             " await new Promise((r) => setTimeout(r, 10)); return window.refused; })()")


def make_set(docpack, folder, dates):
    """A set of one chapter a day on `dates`, with web documents; its folder."""
    folder.mkdir()
    source = folder / "book.txt"
    source.write_text("".join(f"Chapter {n}\nThe text of chapter {n}.\n"
                              for n in range(1, len(dates) + 1)))
    plan = folder / "plan.txt"
    plan.write_text("source: book.txt\nchapters: ^Chapter\ntitle: A short <book>\n" +
                    "".join(f"{d.isoformat()}  Chapter {n}\n" for n, d in enumerate(dates, 1)))
    out = folder / "set"
    subprocess.run([docpack, "set", str(plan), "-o", str(out), "--html"], check=True,
                   stderr=subprocess.DEVNULL)
    return out


def screen_text(page):
    """The characters of the viewer's 25 rows, as one string."""
    cells = page.evaluate("Array.from(docview.cells())")
    return bytes(cells[0::2]).decode("cp437")


def open_index(page, folder):
    page.navigate((folder / "index.html").as_uri())
    page.wait_for("document.readyState === 'complete' && !!document.querySelector('h1')")


def check_days(page, folder, dates):
    page.before_load(COUNT_REFUSALS)
    open_index(page, folder)
    if page.evaluate("performance.getEntriesByType('resource').length") != 0:
        raise Failure("index.html loads something besides itself")
    if not page.evaluate(TRY_FETCH):
        raise Failure("index.html's policy lets it send a request")
    # What a screen reader reads: every link named, every table named by its month's heading,
    # every weekday a column header.
    unnamed = page.evaluate("Array.from(document.querySelectorAll('a')).filter(a => !a.closest('[hidden]')"
                            " && !(a.getAttribute('aria-label') || a.textContent).trim()).length +"
                            " Array.from(document.querySelectorAll('table')).filter(t =>"
                            " !document.getElementById(t.getAttribute('aria-labelledby'))).length +"
                            " document.querySelectorAll('th:not([scope=col])').length")
    if unnamed != 0:
        raise Failure(f"{unnamed} links, tables or headers without a name for a screen reader")
    links = page.evaluate("Array.from(document.querySelectorAll('a.read'), a => [a.href,"
                          " a.closest('td').dataset.date, a.closest('td').dataset.heading])")
    if [date for _, date, _ in links] != [d.isoformat() for d in dates]:
        raise Failure(f"the calendar's days are {[date for _, date, _ in links]}")
    builds = page.evaluate("Array.from(document.querySelectorAll('a.build'), a => [a.href,"
                           " a.hasAttribute('download'), a.closest('td').dataset.date])")
    for href, download, date in builds:
        day = folder / (datetime.date.fromisoformat(date).strftime("%b%d").upper() + ".EXE")
        if not download or Path(href.removeprefix("file://")) != day or not day.is_file():
            raise Failure(f"the download link of {date} is {href}")
    if len(builds) != len(dates):
        raise Failure(f"{len(builds)} download links for {len(dates)} days")
    for href, date, heading in links:
        page.navigate(href)
        page.wait_for("window.docview && docview.ready")
        if heading not in screen_text(page):
            raise Failure(f"{href} does not show '{heading}'")
        if page.evaluate("document.title") != f"{heading} \u2014 A short <book>":
            raise Failure(f"{href} is titled {page.evaluate('document.title')!r}")
    return links


def check_today(page, folder, links):
    today = datetime.date.today().isoformat()
    open_index(page, folder)
    marked = page.evaluate("Array.from(document.querySelectorAll('td.today'),"
                           " td => [td.dataset.date, td.querySelector('a').getAttribute("
                           "'aria-current')])")
    if marked != [[today, "date"]]:
        raise Failure(f"cells marked as today: {marked}")
    # The first thing the keyboard reaches is the line that leads to today's reading.
    page.key("Tab")
    focused = page.evaluate("document.activeElement.href")
    want = next(href for href, date, _ in links if date == today)
    if focused != want:
        raise Failure(f"Tab reaches {focused}, not today's {want}")
    page.key("Enter")
    page.wait_for(f"location.href === {want!r} && window.docview && docview.ready")
    open_index(page, folder)
    page.set_viewport(NARROW_W, NARROW_H)
    wide = page.evaluate("document.documentElement.scrollWidth")
    if wide > NARROW_W:
        raise Failure(f"on a {NARROW_W} px screen the page is {wide} px wide")
    # A build's name may break before its extension, never inside the name or the extension.
    split = page.evaluate("Array.from(document.querySelectorAll('a.build')).flatMap(a =>"
                          " Array.from(a.childNodes).filter(n => n.nodeType === 3 && (() => {"
                          " const r = document.createRange(); r.selectNodeContents(n);"
                          " return new Set(Array.from(r.getClientRects(), c => c.top)).size > 1;"
                          " })()).map(n => n.textContent))")
    if split:
        raise Failure(f"on a {NARROW_W} px screen these parts of names break: {split}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--browser", required=True)
    parser.add_argument("--docpack", required=True)
    args = parser.parse_args()
    today = datetime.date.today()
    with tempfile.TemporaryDirectory(prefix="docview-index-") as work:
        try:
            around = [today + datetime.timedelta(days=n) for n in (-1, 0, 1)]
            current = make_set(args.docpack, Path(work) / "current", around)
            past = make_set(args.docpack, Path(work) / "past",
                            [datetime.date(2001, 1, 30), datetime.date(2001, 2, 1)])
            with launch(args.browser) as page:
                links = check_days(page, current, around)
                check_today(page, current, links)
                check_days(page, past, [datetime.date(2001, 1, 30), datetime.date(2001, 2, 1)])
                open_index(page, past)
                if page.evaluate("[document.querySelectorAll('td.today').length,"
                                 " document.getElementById('today').hidden,"
                                 " document.querySelectorAll('table').length]") != [0, True, 2]:
                    raise Failure("a set without today: a day is marked, or not two months")
        except Failure as failure:
            print(f"index_test {args.browser}: {failure}", file=sys.stderr)
            return 1
    print(f"index_test {args.browser}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
