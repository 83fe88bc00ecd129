#!/usr/bin/env python3
"""The CPU a program costs on this machine before it does anything of its own: a C program whose
main returns at once, linked statically and dynamically, from its exec to its exit, by the
scheduler's count (/proc/PID/schedstat). The floor under the start-up figures of bench/e2e.py.

usage: exec_floor.py [--runs N] [--cc CC]"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path


def cpu_ns(pid):
    return int(Path(f"/proc/{pid}/schedstat").read_text().split()[0])


def exec_to_exit_us(argv):
    """The child stops itself before its exec; its count is read there and again once it is a
    zombie (exited, not yet reaped), so only the exec and the program itself are counted."""
    pid = os.fork()
    if pid == 0:
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        os.kill(os.getpid(), signal.SIGSTOP)
        os.execv(argv[0], argv)
    os.waitpid(pid, os.WUNTRACED)
    before = cpu_ns(pid)
    os.kill(pid, signal.SIGCONT)
    while Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z":
        pass
    after = cpu_ns(pid)
    os.waitpid(pid, 0)
    return (after - before) / 1e3


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--cc", default="cc")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        source = Path(work) / "nothing.c"
        source.write_text("int main(void) { return 0; }\n")
        programs = {}
        for kind, flags in (("static", ["-static"]), ("dynamic", [])):
            binary = str(Path(work) / f"nothing-{kind}")
            subprocess.run([args.cc, "-O2", *flags, "-o", binary, str(source)], check=True)
            programs[f"do-nothing C program, {kind}"] = [binary]
        for name, argv in programs.items():
            median = statistics.median(exec_to_exit_us(argv) for _ in range(args.runs))
            print(f"{name:36}{median:10.0f} us CPU from exec to exit, median of {args.runs}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
