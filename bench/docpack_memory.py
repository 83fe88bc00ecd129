#!/usr/bin/env python3
"""docpack's peak memory and time on the largest inputs it reads (16 MiB): the peak resident
set of each run from wait4's rusage, in bytes per input byte above that of a two-byte text, and
the elapsed time; with --peer, another docpack on the same inputs in the same run.

usage: docpack_memory.py DOCPACK [--peer DOCPACK] [--scratch DIR]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
INPUT_BYTES = 16 * MIB

# Each case: name, the input's bytes, where it goes (source or help box), extra arguments.
CASES = [
    ("0xFF bytes", lambda: b"\xff" * INPUT_BYTES, "source", []),
    ("newlines", lambda: b"\n" * INPUT_BYTES, "source", []),
    ("one line, --wrap", lambda: (b"word " * (INPUT_BYTES // 5)).ljust(INPUT_BYTES - 1, b"x") + b"\n",
     "source", ["--wrap"]),
    ("one line, --no-wrap", lambda: b"x" * (INPUT_BYTES - 1) + b"\n", "source", ["--no-wrap"]),
    ("controls", lambda: b"\x07" * INPUT_BYTES, "source", []),
    ("help box of 0xFF", lambda: b"\xff" * INPUT_BYTES, "help", []),
]


def measure(command):
    """Runs `command` and gives its exit code, its peak resident set in bytes and its seconds."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024, seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("docpack")
    parser.add_argument("--peer", default=None)
    parser.add_argument("--scratch", default=None)
    args = parser.parse_args()
    programs = [("docpack", args.docpack)] + ([("peer", args.peer)] if args.peer else [])
    with tempfile.TemporaryDirectory(dir=args.scratch) as scratch:
        small = os.path.join(scratch, "small.txt")
        with open(small, "wb") as f:
            f.write(b"a\n")
        floors = {}
        for label, program in programs:
            _, floors[label], _ = measure([program, "build", small, "-o",
                                           os.path.join(scratch, "S.EXE")])
            print(f"{label}: a two-byte text peaks at {floors[label] / MIB:.1f} MiB")
        print(f"{'input':22} {'program':8} {'exit':>4} {'peak MiB':>9} {'B/input B':>10} {'seconds':>8}")
        for name, make, role, extra in CASES:
            path = os.path.join(scratch, "input")
            with open(path, "wb") as f:
                f.write(make())
            for label, program in programs:
                output = os.path.join(scratch, "OUT.EXE")
                if role == "source":
                    command = [program, "build", path, "-o", output, *extra]
                else:
                    command = [program, "build", small, "--help-box", path, "-o", output, *extra]
                code, peak, seconds = measure(command)
                per_byte = (peak - floors[label]) / INPUT_BYTES
                print(f"{name:22} {label:8} {code:>4} {peak / MIB:>9.1f} {per_byte:>10.2f} "
                      f"{seconds:>8.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
