#!/usr/bin/env python3
"""docpack's peak memory and time on the largest inputs it reads (16 MiB): the peak resident
set of each run as GNU time reports it, in bytes per input byte above that of a two-byte text,
and the elapsed time; with --peer, another docpack on the same inputs in the same run, each case
run by both in turn so that both see the same machine load. GNU time is the child's parent
because a child's peak starts from its parent's size, which this script's 16 MiB inputs make
large.

usage: docpack_memory.py DOCPACK [--peer DOCPACK] [--viewer DOCVIEW] [--timeout S]
                         [--scratch DIR] [--only TEXT]...
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
INPUT_BYTES = 16 * MIB


def one_line_of_words():
    return (b"word " * (INPUT_BYTES // 5)).ljust(INPUT_BYTES - 1, b"x") + b"\n"


def lessons():
    # Chapters of a few hundred short lines each, for docpack set.
    chapter = b"".join(b"a line of lesson text %d\n" % i for i in range(400))
    text = bytearray()
    n = 0
    while len(text) < INPUT_BYTES - len(chapter) - 16:
        n += 1
        text += b"Lesson %d\n" % n + chapter
    return bytes(text)


def tiny_lessons():
    # Nearly all headings: a million chapters of a heading and one short line.
    text = bytearray()
    n = 0
    while len(text) < INPUT_BYTES - 32:
        n += 1
        text += b"Lesson %d\nx\n" % n
    return bytes(text)


def one_chapter_of_short_lines():
    # One heading, then short lines and blank lines, for a plan of one day that holds them all.
    return (b"Lesson 1\n" + b"x\n\n" * (INPUT_BYTES // 3))[:INPUT_BYTES]


MIXED_BYTES = 4 * MIB


def mixed_lessons():
    # A long first lesson of 55 KB, then tiny ones to 4 MiB: as many as a set of 300 days holds.
    text = bytearray(b"Lesson 1\n" + b"a line of the long first lesson, with words\n" * 1250)
    n = 1
    while len(text) < MIXED_BYTES - 32:
        n += 1
        text += b"Lesson %d\nx\n" % n
    return bytes(text)


def lesson_count(text):
    return text.count(b"Lesson ")


def plan_of_runs(days):
    # Lesson 1 on day 1, the rest as NAME N-M, the same number a day.
    def plan(text):
        last = lesson_count(text)
        # Past a year, a date's name would come again; the day's number tells them apart.
        lines, first = (["name: DAY{n}"] if days > 365 else []) + ["1 Lesson 1"], 2
        for day in range(2, days + 1):
            end = 1 + (last - 1) * (day - 1) // (days - 1)
            lines.append(f"{day} Lesson {first}-{end}")
            first = end + 1
        return "\n".join(lines) + "\n"
    return plan


def plan_of_sections(days, backwards=False):
    # Lesson 1 on day 1, and every other named one by one, thousands to a day, in order or each
    # day's from its last.
    def plan(text):
        last = lesson_count(text)
        lines, first = ["1 Lesson 1"], 2
        for day in range(2, days + 1):
            end = 1 + (last - 1) * (day - 1) // (days - 1)
            numbers = range(end, first - 1, -1) if backwards else range(first, end + 1)
            lines.append(f"{day} " + "; ".join(f"Lesson {n}" for n in numbers))
            first = end + 1
        return "\n".join(lines) + "\n"
    return plan


def plan_of_gaps(days, per_day):
    # Every other line named by itself, "lines N-N", per_day of them a day: a section and a gap
    # for each, which --allow-gaps accepts.
    def plan(text):
        lines, n = [], 1
        for day in range(1, days + 1):
            lines.append(f"{day} " + "; ".join(f"lines {n + 2 * k}-{n + 2 * k}"
                                                for k in range(per_day)))
            n += 2 * per_day
        return "\n".join(lines) + "\n"
    return plan


def plan_of_many_days(days):
    # A day a line, "lines N-N", named by their numbers: the last day's name, one character too
    # long, refuses the plan once every day has been read, before anything is built.
    def plan(text):
        return "name: D{n}\n" + "".join(f"{d} lines {d}-{d}\n" for d in range(1, days + 1))
    return plan


# Each case: name, the input's bytes, the arguments after `docpack`, with IN for the input, SMALL
# for a two-byte text, OUT for a scratch output, VIEWER for --viewer's file and PLAN for a plan,
# and what the plan's days are (given the input's bytes; one day of the first chapter if not
# given). The input bytes that a figure is per are the text's and the plan's.
SET_ARGS = ["--start", "2027-01-01", "--chapters", "^Lesson", "-o", "OUTDIR"]
CASES = [
    ("0xFF bytes", lambda: b"\xff" * INPUT_BYTES, ["build", "IN", "-o", "OUT"]),
    ("BEL bytes", lambda: b"\x07" * INPUT_BYTES, ["build", "IN", "-o", "OUT"]),
    ("newlines", lambda: b"\n" * INPUT_BYTES, ["build", "IN", "-o", "OUT"]),
    ("one line of form feeds", lambda: b"\f" * INPUT_BYTES, ["build", "IN", "-o", "OUT"]),
    ("one line of 'a' and form feed", lambda: b"a\f" * (INPUT_BYTES // 2),
     ["build", "IN", "-o", "OUT"]),
    ("'\u00e9' lines of 60", lambda: ("\u00e9" * 60 + "\n").encode() * (INPUT_BYTES // 121),
     ["build", "IN", "-o", "OUT"]),
    ("one line of x, wrapped", lambda: b"x" * INPUT_BYTES, ["build", "IN", "-o", "OUT"]),
    ("one line of words, wrapped", one_line_of_words, ["build", "IN", "-o", "OUT"]),
    ("one line of x, --no-wrap", lambda: b"x" * INPUT_BYTES,
     ["build", "IN", "--no-wrap", "-o", "OUT"]),
    ("one line of 'x' and TAB", lambda: b"x\t" * (INPUT_BYTES // 2), ["build", "IN", "-o", "OUT"]),
    ("one line of 'x' and TAB, --no-wrap", lambda: b"x\t" * (INPUT_BYTES // 2),
     ["build", "IN", "--no-wrap", "-o", "OUT"]),
    ("one line of 'x' and TAB, --split", lambda: b"x\t" * (INPUT_BYTES // 2),
     ["build", "IN", "--split", "-o", "OUT"]),
    ("one paragraph of TAB lines, --reflow", lambda: b"x\tx\tx\tx\n" * (INPUT_BYTES // 8),
     ["build", "IN", "--reflow", "-o", "OUT"]),
    ("one line of digits, --reflow", lambda: b"1234567890" * (INPUT_BYTES // 10),
     ["build", "IN", "--reflow", "-o", "OUT"]),
    ("one line of U+0958, --replace", lambda: "\u0958".encode() * (INPUT_BYTES // 3),
     ["build", "IN", "--replace", "-o", "OUT"]),
    ("one line of U+1D160, --replace", lambda: "\U0001d160".encode() * (INPUT_BYTES // 4),
     ["build", "IN", "--replace", "-o", "OUT"]),
    # Combining marks with no letter between them to cut the line at: U+0344 decomposes to two of
    # class 230; marks of classes 230 and 220 by turns are a run that composition sorts.
    ("one line of U+0344, --replace", lambda: "\u0344".encode() * (INPUT_BYTES // 2),
     ["build", "IN", "--replace", "-o", "OUT"]),
    ("one line of U+0301 U+0316 by turns, --replace",
     lambda: "\u0301\u0316".encode() * (INPUT_BYTES // 4), ["build", "IN", "--replace", "-o", "OUT"]),
    ("one line of U+0301 U+0316 by turns, 1 MiB, --replace",
     lambda: "\u0301\u0316".encode() * (MIB // 4), ["build", "IN", "--replace", "-o", "OUT"]),
    ("one line of 'a', then U+0301 U+0316 by turns, --replace",
     lambda: b"a" + "\u0301\u0316".encode() * ((INPUT_BYTES - 1) // 4),
     ["build", "IN", "--replace", "-o", "OUT"]),
    ("one line of U+247D, --translit", lambda: "\u247d".encode() * (INPUT_BYTES // 3),
     ["build", "IN", "--translit", "-o", "OUT"]),
    ("UTF-16 'ab' lines", lambda: "ab\n".encode("utf-16-le") * (INPUT_BYTES // 6),
     ["build", "IN", "-o", "OUT"]),
    ("help box of 0xFF", lambda: b"\xff" * INPUT_BYTES,
     ["build", "SMALL", "--help-box", "IN", "-o", "OUT"]),
    ("help box of newlines", lambda: b"\n" * INPUT_BYTES,
     ["build", "SMALL", "--help-box", "IN", "-o", "OUT"]),
    ("--split newlines", lambda: b"\n" * INPUT_BYTES, ["build", "IN", "--split", "-o", "OUT"]),
    ("--split one line", lambda: b"x" * INPUT_BYTES, ["build", "IN", "--split", "-o", "OUT"]),
    ("--split --html lessons", lessons, ["build", "IN", "--split", "--html", "-o", "OUT"]),
    ("--split --native lessons", lessons,
     ["build", "IN", "--split", "--native", "--viewer", "VIEWER", "-o", "OUT"]),
    ("set of newlines", lambda: b"Lesson 1\n" + b"\n" * (INPUT_BYTES - 9),
     ["set", "IN", "--days", "1", "--start", "2027-01-01", "--chapters", "^Lesson",
      "-o", "OUTDIR"]),
    ("set of lessons, 30 days", lessons,
     ["set", "IN", "--days", "30", "--start", "2027-01-01", "--chapters", "^Lesson",
      "-o", "OUTDIR"]),
    ("set of a million tiny lessons, 30 days", tiny_lessons,
     ["set", "IN", "--days", "30", "--start", "2027-01-01", "--chapters", "^Lesson",
      "-o", "OUTDIR"]),
    ("set, a plan's day of it all", one_chapter_of_short_lines, ["set", "PLAN", "-o", "OUTDIR"]),
    ("set of 4 MiB: a long lesson, then tiny ones, 300 days", mixed_lessons,
     ["set", "IN", "--days", "300"] + SET_ARGS),
    ("set of the 4 MiB lessons, 366 days", mixed_lessons,
     ["set", "IN", "--days", "366"] + SET_ARGS),
    ("set of a plan of them, 300 days of NAME N-M", mixed_lessons,
     ["set", "PLAN", "-o", "OUTDIR"], plan_of_runs(300)),
    ("set of a plan of them, 366 days of NAME N-M", mixed_lessons,
     ["set", "PLAN", "-o", "OUTDIR"], plan_of_runs(366)),
    ("set of a plan of them, 100 days of ~2,700 sections each", mixed_lessons,
     ["set", "PLAN", "-o", "OUTDIR"], plan_of_sections(100)),
    ("set of newlines, each a chapter, 30 days", lambda: b"\n" * INPUT_BYTES,
     ["set", "IN", "--days", "30", "--start", "2027-01-01", "--chapters", "^", "-o", "OUTDIR"]),
    ("set of 2 MiB of newlines, each a chapter, 300 days", lambda: b"\n" * (2 * MIB),
     ["set", "IN", "--days", "300", "--start", "2027-01-01", "--chapters", "^", "-o", "OUTDIR"]),
    ("set of a plan of the 4 MiB lessons, 100 days of ~2,700 sections each, backwards",
     mixed_lessons,
     ["set", "PLAN", "-o", "OUTDIR"], plan_of_sections(100, backwards=True)),
    # Every line a heading of the same title, which no plan can name alone.
    ("set of 'x' lines, each a chapter, 30 days", lambda: b"x\n" * (INPUT_BYTES // 2),
     ["set", "IN", "--days", "30", "--start", "2027-01-01", "--chapters", "^x", "-o", "OUTDIR"]),
    ("set of 1 MiB of 'x' lines, each a chapter, 100 days", lambda: b"x\n" * (MIB // 2),
     ["set", "IN", "--days", "100", "--start", "2027-01-01", "--chapters", "^x", "-o", "OUTDIR"]),
    ("set of 4 MiB of 'x' lines, each a chapter, 300 days", lambda: b"x\n" * (2 * MIB),
     ["set", "IN", "--days", "300", "--start", "2027-01-01", "--chapters", "^x", "-o", "OUTDIR"]),
    ("set of a plan of 510,000 lines each on its own, a gap after each, 300 days",
     lambda: b"x\n" * MIB, ["set", "PLAN", "--allow-gaps", "-o", "OUTDIR"],
     plan_of_gaps(300, 1700)),
    ("set of a plan of 100,000 days of a line each, refused at its last day's name",
     lambda: b"x\n" * 100000, ["set", "PLAN", "-o", "OUTDIR"], plan_of_many_days(100000)),
]


def measure(command, timeout, scratch):
    """Runs `command`: its exit code (None when stopped at the timeout), peak resident set in
    bytes and seconds."""
    report = os.path.join(scratch, "time.txt")
    start = time.monotonic()
    # In a session of its own, so that a run stopped at the timeout ends with its docpack.
    child = subprocess.Popen(["/usr/bin/time", "-o", report, "-f", "%M"] + command,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    try:
        child.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
        return None, 0, time.monotonic() - start
    seconds = time.monotonic() - start
    with open(report) as f:
        lines = f.read().split()
    # GNU time writes "Command exited with non-zero status N" before the figure.
    code = int(lines[-2]) if len(lines) > 1 else 0
    return code, int(lines[-1]) * 1024, seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("docpack")
    parser.add_argument("--peer", default=None)
    parser.add_argument("--viewer", help="docview, for --native (those cases skipped without)")
    parser.add_argument("--timeout", type=float, default=120.0)
    parser.add_argument("--scratch", default=None)
    parser.add_argument("--only", action="append", default=[],
                        help="only the cases whose name starts so (given again: or so)")
    args = parser.parse_args()
    only = tuple(args.only) or ("",)
    programs = [("docpack", args.docpack)] + ([("peer", args.peer)] if args.peer else [])
    with tempfile.TemporaryDirectory(dir=args.scratch) as scratch:
        small = os.path.join(scratch, "small.txt")
        with open(small, "wb") as f:
            f.write(b"a\n")
        floors = {}
        for label, program in programs:
            _, floors[label], _ = measure(
                [program, "build", small, "-o", os.path.join(scratch, "S.EXE")], args.timeout,
                scratch)
            print(f"{label}: a two-byte text peaks at {floors[label] / MIB:.1f} MiB")
        print()
        print("| input (16 MiB unless named) | program | exit | peak MiB | B/input B | seconds |")
        print("| --- | --- | ---: | ---: | ---: | ---: |")
        for case, make, arguments, *plan_days in CASES:
            if ("VIEWER" in arguments and not args.viewer) or not case.startswith(only):
                continue
            path = os.path.join(scratch, "input.txt")
            text = make()
            with open(path, "wb") as f:
                f.write(text)
            plan = os.path.join(scratch, "plan.txt")
            days = plan_days[0](text) if plan_days else "1 Lesson 1\n"
            with open(plan, "w") as f:
                f.write(f"source: {path}\nchapters: ^Lesson\nstart: 2027-01-01\n\n{days}")
            input_bytes = len(text) + (os.path.getsize(plan) if "PLAN" in arguments else 0)
            for label, program in programs:
                out = os.path.join(scratch, "out")
                subprocess.run(["rm", "-rf", out], check=True)
                os.mkdir(out)
                given = {"IN": path, "SMALL": small, "OUT": os.path.join(out, "OUT.EXE"),
                         "OUTDIR": os.path.join(out, "set"), "VIEWER": args.viewer or "",
                         "PLAN": plan}
                command = [program] + [given.get(a, a) for a in arguments]
                code, peak, seconds = measure(command, args.timeout, scratch)
                if code is None:
                    print(f"| {case} | {label} | stopped | | | over {args.timeout:.0f} |",
                          flush=True)
                    continue
                per_byte = (peak - floors[label]) / input_bytes
                print(f"| {case} | {label} | {code} | {peak / MIB:.1f} | {per_byte:.2f} | "
                      f"{seconds:.2f} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
