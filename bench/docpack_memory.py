#!/usr/bin/env python3
"""docpack's peak memory and time on the largest inputs it reads (16 MiB): the peak resident
set of each run as GNU time reports it, in bytes per input byte above that of a two-byte text,
and the elapsed time; with --peer, another docpack on the same inputs in the same run, each case
run by both in turn so that both see the same machine load. GNU time is the child's parent
because a child's peak starts from its parent's size, which this script's 16 MiB inputs make
large.

usage: docpack_memory.py DOCPACK [--peer DOCPACK] [--viewer DOCVIEW] [--timeout S]
                         [--scratch DIR]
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


# Each case: name, the input's bytes, and the arguments after `docpack`, with IN for the input,
# SMALL for a two-byte text, OUT for a scratch output, VIEWER for --viewer's file and PLAN for a
# plan of one day of the input's first chapter.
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
    args = parser.parse_args()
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
        print("| input (16 MiB) | program | exit | peak MiB | B/input B | seconds |")
        print("| --- | --- | ---: | ---: | ---: | ---: |")
        for case, make, arguments in CASES:
            if "VIEWER" in arguments and not args.viewer:
                continue
            path = os.path.join(scratch, "input.txt")
            with open(path, "wb") as f:
                f.write(make())
            plan = os.path.join(scratch, "plan.txt")
            with open(plan, "w") as f:
                f.write(f"source: {path}\nchapters: ^Lesson\nstart: 2027-01-01\n\n1 Lesson 1\n")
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
                per_byte = (peak - floors[label]) / INPUT_BYTES
                print(f"| {case} | {label} | {code} | {peak / MIB:.1f} | {per_byte:.2f} | "
                      f"{seconds:.2f} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
