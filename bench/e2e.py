#!/usr/bin/env python3
"""docview and less side by side on the same text in an 80x25 pseudo-terminal
(TERM=xterm-256color), in rounds that alternate the two programs: the CPU each uses from exec
to its first complete screen and per PgDn (the scheduler's own count, /proc/PID/schedstat),
write() calls and bytes per PgDn (/proc/PID/io and the pty), the peak resident set (VmHWM of the
program and of each of its children, summed, just before the program quits), the wall-clock
times of the same, and the CPU used while idle for 5 seconds. CPU figures are medians over all rounds; wall-clock ones swing with the machine's
load and are shown for reference.
less reads the text that `docpack extract` takes out of the build.

A screen counts as complete when a small terminal model fed with the program's output shows
the expected page on rows 0-23 and something on row 24 (docview's status line, less's prompt).

With --peer, another docview (an older build, say) takes less's place; with --dos, both
docviews run the build's DOS program (docview --dos). CPU figures count a program's child
processes too: docview --dos runs its emulator in one.

usage: e2e.py BUILD [--docview PATH] [--docpack PATH] [--less PATH | --peer PATH] [--dos]
              [--runs N] [--pages N]"""

import argparse
import codecs
import fcntl
import os
import pty
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
ROWS, COLS = 25, 80
PAGE_ROWS = 24
PGDN = b"\x1b[6~"
IDLE_SECONDS = 5.0
QUIET_SECONDS = 0.15  # no output for this long: the program has finished its screen
TIMEOUT_SECONDS = 10.0


class Terminal:
    """Just enough of an xterm to follow what curses and less write: cursor motion, erase,
    insert and delete, scrolling regions, the alternate screen and REP. Attributes, colours
    and modes are read and dropped."""

    def __init__(self):
        self.cells = [[" "] * COLS for _ in range(ROWS)]
        self.row = self.col = 0
        self.top, self.bottom = 0, ROWS - 1
        self.wrap_pending = False
        self.saved = (0, 0)
        self.last_char = " "
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.state = "text"
        self.params = ""

    def feed(self, data):
        for ch in self.decoder.decode(data):
            self._put(ch)

    def rows(self):
        return ["".join(r).rstrip() for r in self.cells]

    def _put(self, ch):
        if self.state == "esc":
            self._escape(ch)
        elif self.state == "csi":
            if "0" <= ch <= "?":
                self.params += ch
            elif " " <= ch <= "/":
                pass
            else:
                self.state = "text"
                self._csi(ch, self.params)
        elif self.state == "osc":
            if ch in "\x07\x9c":
                self.state = "text"
            elif ch == "\x1b":
                self.state = "osc_esc"
        elif self.state == "osc_esc":
            self.state = "text"
        elif self.state == "charset":
            self.state = "text"
        elif ch == "\x1b":
            self.state = "esc"
        elif ch == "\r":
            self.col, self.wrap_pending = 0, False
        elif ch in "\n\x0b\x0c":
            self._index()
        elif ch == "\b":
            self.col, self.wrap_pending = max(0, self.col - 1), False
        elif ch == "\t":
            self.col = min(COLS - 1, (self.col // 8 + 1) * 8)
        elif ch >= " " and ch != "\x7f":
            self._graphic(ch)

    def _graphic(self, ch):
        if self.wrap_pending:
            self.col, self.wrap_pending = 0, False
            self._index()
        self.cells[self.row][self.col] = ch
        self.last_char = ch
        if self.col == COLS - 1:
            self.wrap_pending = True
        else:
            self.col += 1

    def _index(self):
        self.wrap_pending = False
        if self.row == self.bottom:
            self._scroll_up(1)
        elif self.row < ROWS - 1:
            self.row += 1

    def _scroll_up(self, n):
        for _ in range(n):
            del self.cells[self.top]
            self.cells.insert(self.bottom, [" "] * COLS)

    def _scroll_down(self, n):
        for _ in range(n):
            del self.cells[self.bottom]
            self.cells.insert(self.top, [" "] * COLS)

    def _escape(self, ch):
        self.state = "text"
        if ch == "[":
            self.state, self.params = "csi", ""
        elif ch == "]":
            self.state = "osc"
        elif ch in "()*+":
            self.state = "charset"
        elif ch == "7":
            self.saved = (self.row, self.col)
        elif ch == "8":
            self.row, self.col = self.saved
        elif ch == "D":
            self._index()
        elif ch == "E":
            self.col = 0
            self._index()
        elif ch == "M":
            if self.row == self.top:
                self._scroll_down(1)
            elif self.row > 0:
                self.row -= 1
        elif ch == "c":
            self.__init__()

    def _clear(self, row, first, last):
        for c in range(first, last):
            self.cells[row][c] = " "

    def _csi(self, final, params):
        private = params.startswith("?")
        values = [int(p) if p.isdigit() else 0 for p in params.lstrip("?>=").split(";")]
        n = max(1, values[0])
        self.wrap_pending = False
        if private:
            if final == "h" and values[0] in (47, 1047, 1049):
                self.cells = [[" "] * COLS for _ in range(ROWS)]
            return
        if final in "Hf":
            self.row = min(ROWS - 1, max(1, values[0]) - 1)
            self.col = min(COLS - 1, max(1, values[1] if len(values) > 1 else 1) - 1)
        elif final == "A":
            self.row = max(0, self.row - n)
        elif final in "Be":
            self.row = min(ROWS - 1, self.row + n)
        elif final in "Ca":
            self.col = min(COLS - 1, self.col + n)
        elif final == "D":
            self.col = max(0, self.col - n)
        elif final == "E":
            self.row, self.col = min(ROWS - 1, self.row + n), 0
        elif final == "F":
            self.row, self.col = max(0, self.row - n), 0
        elif final in "G`":
            self.col = min(COLS - 1, n - 1)
        elif final == "d":
            self.row = min(ROWS - 1, n - 1)
        elif final == "J":
            if values[0] == 0:
                self._clear(self.row, self.col, COLS)
                for r in range(self.row + 1, ROWS):
                    self._clear(r, 0, COLS)
            elif values[0] == 1:
                for r in range(self.row):
                    self._clear(r, 0, COLS)
                self._clear(self.row, 0, self.col + 1)
            else:
                for r in range(ROWS):
                    self._clear(r, 0, COLS)
        elif final == "K":
            first, last = {0: (self.col, COLS), 1: (0, self.col + 1)}.get(values[0], (0, COLS))
            self._clear(self.row, first, last)
        elif final == "X":
            self._clear(self.row, self.col, min(COLS, self.col + n))
        elif final == "P":
            line = self.cells[self.row]
            del line[self.col:self.col + n]
            line += [" "] * (COLS - len(line))
        elif final == "@":
            line = self.cells[self.row]
            line[self.col:self.col] = [" "] * n
            del line[COLS:]
        elif final in "LM" and self.top <= self.row <= self.bottom:
            saved_top, self.top = self.top, self.row
            (self._scroll_down if final == "L" else self._scroll_up)(n)
            self.top = saved_top
        elif final == "S":
            self._scroll_up(n)
        elif final == "T":
            self._scroll_down(n)
        elif final == "r":
            self.top = max(1, values[0]) - 1
            self.bottom = (values[1] if len(values) > 1 and values[1] else ROWS) - 1
            self.row = self.col = 0
        elif final == "b":
            for _ in range(n):
                self._graphic(self.last_char)
        elif final == "s":
            self.saved = (self.row, self.col)
        elif final == "u":
            self.row, self.col = self.saved


def process_cpu_ns(pid):
    """CPU time a process has used so far: the scheduler's nanoseconds where the kernel keeps
    them; 0 for one that has gone."""
    try:
        return int(Path(f"/proc/{pid}/schedstat").read_text().split()[0])
    except (OSError, ValueError, IndexError):
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            return 0
        return (int(fields[11]) + int(fields[12])) * 10**9 // os.sysconf("SC_CLK_TCK")


def process_peak_kib(pid):
    """VmHWM of one process; 0 once it has gone."""
    try:
        status = Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return 0
    return next((int(line.split()[1]) for line in status.splitlines()
                 if line.startswith("VmHWM:")), 0)


def children_of(pid):
    # Listed by hand: Path.glob gives up on a process that ends while it looks (ESRCH).
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            fields = Path(f"/proc/{name}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(name))
    return found


class Child:
    """A program on the slave side of a pseudo-terminal of ROWS x COLS."""

    def __init__(self, argv, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
            # Stopped until the parent has read the CPU spent so far, so that the program's
            # start-up CPU counts from its exec.
            os.kill(os.getpid(), signal.SIGSTOP)
            os.execve(argv[0], argv, env)
        os.waitpid(self.pid, os.WUNTRACED)
        self.cpu_before_exec = self.cpu_ns()
        self.term = Terminal()
        self.bytes_read = 0
        self.mark = time.perf_counter()  # what wait_for counts from: the start, then each key
        os.kill(self.pid, signal.SIGCONT)

    def read(self, timeout):
        """Output waiting within `timeout` seconds, fed to the terminal; b"" when none."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return b""
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return b""
        self.term.feed(data)
        self.bytes_read += len(data)
        return data

    def wait_for(self, screen_ok, what):
        """Seconds until the terminal first satisfies `screen_ok`, counted from the caller's
        start; then reads on until the output has been quiet for QUIET_SECONDS."""
        start = self.mark
        deadline = start + TIMEOUT_SECONDS
        while not screen_ok(self.term.rows()):
            if time.perf_counter() > deadline:
                raise SystemExit(f"e2e: {what}: no complete screen within {TIMEOUT_SECONDS} s;"
                                 " the screen shows:\n" + "\n".join(self.term.rows()))
            self.read(0.05)
        elapsed = time.perf_counter() - start
        while self.read(QUIET_SECONDS):
            pass
        return elapsed

    def send(self, keys):
        self.mark = time.perf_counter()
        self.bytes_read = 0
        os.write(self.fd, keys)

    def write_calls(self):
        """write() and the like made so far (the syscw of /proc/PID/io)."""
        io = Path(f"/proc/{self.pid}/io").read_text()
        return next(int(line.split()[1]) for line in io.splitlines()
                    if line.startswith("syscw:"))

    def cpu_ns(self):
        """CPU time used so far by the program and its children."""
        return sum(process_cpu_ns(pid) for pid in [self.pid] + children_of(self.pid))

    def switches(self):
        status = Path(f"/proc/{self.pid}/status").read_text()
        return sum(int(line.split()[1]) for line in status.splitlines()
                   if "ctxt_switches:" in line)

    def peak_rss_kib(self):
        """The peak resident set since the program's exec, its children's added (docview --dos
        runs the emulator in one): each process's own peak, summed, so at most that much was
        resident at once. The ru_maxrss that os.wait4 gives would not do: Linux carries a
        process's high-water mark across execve, so it would report the forked Python
        interpreter's footprint whenever the program stays below it."""
        return sum(process_peak_kib(pid) for pid in [self.pid] + children_of(self.pid))

    def finish(self, quit_keys):
        """Sends the quit keys and waits for the program to end."""
        os.write(self.fd, quit_keys)
        deadline = time.perf_counter() + TIMEOUT_SECONDS
        while time.perf_counter() < deadline:
            pid, _, _ = os.wait4(self.pid, os.WNOHANG)
            if pid:
                os.close(self.fd)
                return
            self.read(0.05)
        os.kill(self.pid, signal.SIGKILL)
        raise SystemExit("e2e: the program did not quit")


class Program:
    def __init__(self, name, argv, rows_of_page, quit_keys):
        self.name, self.argv, self.rows_of_page, self.quit_keys = name, argv, rows_of_page, quit_keys


def page_ok(expected):
    return lambda rows: rows[:PAGE_ROWS] == expected and rows[PAGE_ROWS] != ""


class Samples:
    """What one program gave over all its rounds."""

    def __init__(self):
        self.start_cpu, self.starts, self.key_cpu, self.keys = [], [], [], []
        self.page_writes, self.page_bytes, self.peaks = [], [], []
        self.idle_cpu_ms = self.idle_switches = None

    def figures(self):
        return {
            "start-up CPU to first screen (ms)": statistics.median(self.start_cpu) / 1e6,
            "CPU per PgDn (us)": statistics.median(self.key_cpu) / 1e3,
            "write() calls per PgDn": statistics.median(self.page_writes),
            "bytes written per PgDn": statistics.mean(self.page_bytes),
            "peak memory, VmHWM + children (KiB)": statistics.median(self.peaks),
            "start-up wall clock (ms)": statistics.median(self.starts) * 1000,
            "PgDn wall clock (ms)": statistics.median(self.keys) * 1000,
            f"CPU while idle {IDLE_SECONDS:.0f} s (ms)": self.idle_cpu_ms,
            f"wake-ups while idle {IDLE_SECONDS:.0f} s": self.idle_switches,
        }


def measure_round(program, env, pages, samples, idle):
    """One start-up, `pages` PgDn and the quit; with `idle`, 5 quiet seconds before the quit.
    Each screen is waited for until the output has been quiet, so the CPU and write() counts
    read after it hold the whole of its work."""
    child = Child(program.argv, env)
    samples.starts.append(child.wait_for(page_ok(program.rows_of_page(0)),
                                         f"{program.name} start"))
    samples.start_cpu.append(child.cpu_ns() - child.cpu_before_exec)
    for page in range(1, pages + 1):
        cpu, writes = child.cpu_ns(), child.write_calls()
        child.send(PGDN)
        samples.keys.append(child.wait_for(page_ok(program.rows_of_page(page)),
                                           f"{program.name} PgDn to page {page}"))
        samples.key_cpu.append(child.cpu_ns() - cpu)
        samples.page_writes.append(child.write_calls() - writes)
        samples.page_bytes.append(child.bytes_read)
    if idle:
        cpu, switches = child.cpu_ns(), child.switches()
        deadline = time.perf_counter() + IDLE_SECONDS
        while time.perf_counter() < deadline:
            child.read(deadline - time.perf_counter())
        samples.idle_cpu_ms = (child.cpu_ns() - cpu) / 1e6
        samples.idle_switches = child.switches() - switches
    samples.peaks.append(child.peak_rss_kib())
    child.finish(program.quit_keys)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="a build made by docpack, e.g. build/samples/NOV22.EXE")
    parser.add_argument("--docview", default=str(ROOT / "build" / "src" / "host" / "docview"))
    parser.add_argument("--docpack", default=str(ROOT / "build" / "tools" / "docpack" / "docpack"))
    parser.add_argument("--less", default="/usr/bin/less")
    parser.add_argument("--peer", help="another docview, compared in less's place")
    parser.add_argument("--dos", action="store_true", help="run docview --dos")
    parser.add_argument("--runs", type=int, default=10, help="start-ups of each program")
    parser.add_argument("--pages", type=int, default=8, help="PgDn presses per start-up")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        text_path = Path(work) / (Path(args.build).stem + ".txt")
        subprocess.run([args.docpack, "extract", args.build, "-o", str(text_path)], check=True)
        lines = text_path.read_text(encoding="utf-8").splitlines()
        if len(lines) < PAGE_ROWS * (args.pages + 1):
            raise SystemExit(f"e2e: {args.build} has {len(lines)} lines, too few for "
                             f"{args.pages} full pages after the first")

        def page(top, nul_shown_as):
            rows = [line.replace("\t", " " * 8).replace("\u2400", nul_shown_as).rstrip()
                    for line in lines[top:top + PAGE_ROWS]]
            return rows + [""] * (PAGE_ROWS - len(rows))

        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
               "PATH": "/usr/bin:/bin", "HOME": work, "LESSHISTFILE": "-"}
        dos = ["--dos"] if args.dos else []
        # docview shows the heading's NUL byte as a blank cell; less shows the symbol.
        programs = [Program("docview", [args.docview] + dos + [args.build],
                            lambda k: page(k * PAGE_ROWS, " "), b"\x1b")]
        if args.peer:
            programs.append(Program("peer", [args.peer] + dos + [args.build],
                                    lambda k: page(k * PAGE_ROWS, " "), b"\x1b"))
        else:
            programs.append(Program("less", [args.less, str(text_path)],
                                    lambda k: page(k * PAGE_ROWS, "\u2400"), b"q"))
        samples = {p.name: Samples() for p in programs}
        # Rounds alternate the programs, so that a change in the machine's load falls on both.
        for run in range(args.runs):
            for p in programs:
                measure_round(p, env, args.pages, samples[p.name], idle=run == 0)
        results = {name: s.figures() for name, s in samples.items()}

    print(f"{args.build}: {len(lines)} lines, {COLS}x{ROWS} pty, TERM=xterm-256color, "
          f"{args.runs} start-ups and {args.runs * args.pages} PgDn each")
    peer = programs[1].name
    print(f"{'':36}{'docview':>12}{peer:>12}{'ratio':>10}")
    for figure in results["docview"]:
        mine, theirs = results["docview"][figure], results[peer][figure]
        ratio = f"{mine / theirs:.2f}" if theirs else ("-" if not mine else "inf")
        print(f"{figure:36}{mine:12.2f}{theirs:12.2f}{ratio:>10}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
