#!/usr/bin/env bash
# Hostile programs in the viewer area of a build (tests/dos/hostile/*.asm), run by the real
# docview --dos: creates refused, runaways stopped, signals and the break key obeyed, floods
# bounded, and crashes of the emulator itself reported, the terminal given back each time.
# Usage: hostile_e2e.sh DOCVIEW DOCPACK HOSTILE_DIR ENTRY_FILE_OFFSET ENTRY_START CASE
# (the viewer's entry point as a file offset and as a segment offset, both decimal).
# Exit 0 passed, 1 failed, 77 skipped.
set -u
docview=$(realpath "$1")
docpack=$(realpath "$2")
hostile=$(realpath "$3")
entry_file_offset=$4
entry_ip=$(printf '%04X' "$5") # as the emulator names it
case=$6
label=$case
. "$(dirname "$0")/../support/tmux.sh"
# AddressSanitizer holds freed memory back (256 MiB by default), which the emulator's limit on
# memory would count as the program's: a small hold keeps the limit for what the program makes
# the emulator keep.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=8

# hostile_build PROGRAM OUT: a build of a one-line text whose entry point holds the program.
hostile_build() {
    printf 'one line\n' >X.TXT
    "$docpack" build X.TXT -o "$2" >/dev/null 2>docpack.txt ||
        fail "docpack could not build: $(cat docpack.txt)"
    # docpack says only its one line on the build made, kept out of the test's log.
    [[ $(wc -l <docpack.txt) == 1 && $(cat docpack.txt) == "docpack: $2: "* ]] ||
        fail "docpack's summary: $(cat docpack.txt)"
    rm X.TXT docpack.txt
    dd if="$hostile/$1.bin" of="$2" bs=1 seek="$entry_file_offset" conv=notrunc status=none ||
        fail "could not patch $2"
}

case_create_refused() {
    need setsid
    hostile_build create_file EVIL.EXE
    timeout -k 5 60 setsid -w "$docview" --dos EVIL.EXE </dev/null >out.txt 2>err.txt
    local rc=$?
    [[ ! -e .bashrc ]] || fail "the program created .bashrc: $(cat .bashrc)"
    # The program gives the error of its refused create as its return code: 5, access denied.
    ((rc == 5)) || fail "exit code $rc: $(cat err.txt)"
    [[ $(wc -l <err.txt) == 1 ]] || fail "stderr is not one line: $(cat err.txt)"
    grep -qxF "docview: refused the DOS program's request to create \".bashrc\" (it may create only X.TXT in the current directory)" err.txt ||
        fail "stderr: $(cat err.txt)"
    local left
    left=$(ls -A)
    [[ $left == $'EVIL.EXE\nerr.txt\nout.txt' ]] || fail "files left: $left"
}

# A program that never reads a key is stopped after 100 million instructions, whether it calls
# no service or calls one on every second instruction, and after 20 seconds of CPU time (or at
# the memory limit, as its translated code grows) when its instructions are slow to emulate.
case_runaway_stopped() {
    need setsid
    local program where
    for program in spin poll rewriting; do
        hostile_build "$program" RUN.EXE
        # A viewer that only notes the SIGTERM of timeout is killed 5 seconds later.
        timeout -k 5 90 setsid -w "$docview" --dos RUN.EXE </dev/null >out.txt 2>err.txt
        local rc=$?
        ((rc != 124 && rc != 137)) || fail "$program: the program was not stopped"
        ((rc == 1)) || fail "$program: exit code $rc: $(cat err.txt)"
        [[ $(wc -l <err.txt) == 1 ]] || fail "$program: stderr is not one line: $(cat err.txt)"
        where=$entry_ip
        [[ $program == poll ]] && where=$(hex_at 3) # the loop after MOV DX,3DAh
        if [[ $program == rewriting ]]; then
            # Its translated code grows too, slowly: the memory limit may come first.
            grep -qE "more than 20 seconds of CPU time without reading a key, at 0FA0:|used up the emulator's 256 MiB of memory at 0FA0:" err.txt ||
                fail "$program: stderr: $(cat err.txt)"
        else
            grep -qF "more than 100000000 instructions without reading a key, at 0FA0:$where" err.txt ||
                fail "$program: stderr: $(cat err.txt)"
        fi
    done
}

# The viewer area's entry point plus BYTES, as the emulator names an offset.
hex_at() { printf '%04X' $((16#$entry_ip + $1)); }

# Runs BUILD's program under --dos away from any terminal, and sets the caller's viewer and child
# to docview's process and its emulator's.
start_detached_dos() { # BUILD
    setsid "$docview" --dos "$1" </dev/null >out.txt 2>err.txt &
    viewer=$!
    at_exit "kill -9 $viewer 2>/dev/null"
    wait_until "the emulator's child" eval '[[ -n $(child_of '"$viewer"') ]]'
    child=$(child_of "$viewer")
}

# The emulator's child process, seen from outside while a program computes in it: under a
# system-call filter that no exec can lift, holding no descriptor but its socket to docview, with
# its CPU time, address space and core files limited. Killed from outside, it takes the run
# with it: one line says so, and the exit code is 1.
case_child_confined() {
    need setsid
    hostile_build poll CONFINED.EXE
    local viewer child
    start_detached_dos CONFINED.EXE
    # The filter is installed once the emulator is ready, just before the program runs.
    wait_until "the child's filter" grep -qx $'Seccomp:\t2' "/proc/$child/status"
    grep -qx $'NoNewPrivs:\t1' "/proc/$child/status" || fail "no_new_privs is not set"
    local fds
    fds=$(ls "/proc/$child/fd")
    [[ $(wc -w <<<"$fds") == 1 && $(readlink "/proc/$child/fd/$fds") == socket:* ]] ||
        fail "the child holds descriptors: $(ls -l "/proc/$child/fd")"
    grep -qE '^Max cpu time +600 +601 +seconds' "/proc/$child/limits" ||
        fail "CPU time: $(grep 'cpu time' "/proc/$child/limits")"
    grep -qE '^Max core file size +0 +0 ' "/proc/$child/limits" || fail "core files not off"
    ! grep -qE '^Max address space +unlimited' "/proc/$child/limits" ||
        fail "the address space is not limited"
    kill -KILL "$child"
    wait "$viewer"
    local rc=$?
    ((rc == 1)) || fail "exit code $rc after the child was killed: $(cat err.txt)"
    [[ $(cat err.txt) == "docview: the emulator's process was ended from outside at 0FA0:"????" (Killed)" ]] ||
        fail "stderr: $(cat err.txt)"
}

# A child that stops answering (here stopped from outside) cannot hold docview: SIGTERM still
# ends it, by that signal, and the child goes with it.
case_child_stalled() {
    need setsid
    hostile_build poll STALLED.EXE
    local viewer child
    start_detached_dos STALLED.EXE
    at_exit "kill -9 $child 2>/dev/null"
    kill -STOP "$child"
    wait_until "the child to stop" eval '[[ $(process_state '"$child"') == T ]]'
    kill -TERM "$viewer"
    poll_until "$wait_seconds" eval '! kill -0 '"$viewer"' 2>/dev/null || [[ $(process_state '"$viewer"') == Z ]]' ||
        fail "docview did not end while its child was stopped"
    wait "$viewer"
    local rc=$?
    ((rc == 128 + 15)) || fail "exit code $rc after SIGTERM: $(cat err.txt)"
    wait_until "the child to go" eval '! [[ -e /proc/'"$child"' ]]'
}

# A program that floods the clone file or the printer, without a key read, gets no more of
# either than the viewer itself could ever write of this build (12 bytes of "one line": the line
# and its line end, and two form feeds); the rest is refused, said in one line, and the run ends
# as the program ends it.
case_floods_bounded() {
    need setsid
    local program lines
    for program in big_clone printer_flood; do
        hostile_build "$program" FLOOD.EXE
        rm -f X.TXT printer.out
        DOCVIEW_PRINTER="$work/printer.out" timeout -k 5 60 setsid -w "$docview" --dos FLOOD.EXE \
            </dev/null >out.txt 2>err.txt
        local rc=$?
        ((rc == 0)) || fail "$program: exit code $rc: $(cat err.txt)"
        if [[ $program == big_clone ]]; then
            lines=$'docview: refused the DOS program\'s request to write more than 12 bytes to X.TXT (it may create only X.TXT in the current directory)\ndocview: X.TXT: written, 0 bytes'
            [[ -f X.TXT && ! -s X.TXT ]] || fail "$program: X.TXT holds $(stat -c %s X.TXT) bytes"
        else
            lines=$'docview: refused the DOS program\'s request to print more than 12 bytes for one key (it may create only X.TXT in the current directory)'
            [[ ! -s printer.out ]] || fail "$program: the printer took $(stat -c %s printer.out) bytes"
        fi
        [[ $(cat err.txt) == "$lines" ]] || fail "$program: stderr: $(cat err.txt)"
    done
}

# Files created and closed, one for each key read: stderr names the first three and counts the
# rest.
case_outcomes_counted() {
    need setsid
    hostile_build many_clones CLONES.EXE
    printf 'abcde' | timeout -k 5 60 setsid -w "$docview" --dos CLONES.EXE >out.txt 2>err.txt
    local rc=$?
    ((rc == 0)) || fail "exit code $rc: $(cat err.txt)"
    [[ $(cat err.txt) == "$(printf 'docview: X.TXT: written, 1 bytes\n%.0s' 1 2 3)"$'\n'"docview: and 2 more files created" ]] ||
        fail "stderr: $(cat err.txt)"
    [[ $(cat X.TXT) == "e" ]] || fail "X.TXT holds $(cat X.TXT)"
}

# Programs that end the emulator's own process, or that the run ends at one of its limits: the
# terminal comes back (in tmux and under script), no temporary file is left though files were
# open, stderr holds one line naming what happened and where, and the exit code is 1. Each
# program, its limits (DOCVIEW_DOS_LIMITS, "-" for none) and its line ("?" for a digit of an
# offset that depends on how far it ran). MOV DR7,EAX and the page-lock trigger fill the
# emulator's buffer of translated code, which would crash it at a gigabyte: the first does it in
# a second and is stopped at the memory limit; the second, slower (a few seconds in Release, more
# than 20 under the sanitizers), is stopped here at the CPU time bound on one key, made a second.
crash_cases=(
    # MOV DR7,EAX sets the emulator writing over its buffer of translated code until it crashes.
    "dr7 - the build's DOS program used up the emulator's 256 MiB of memory at 0FA0:$(hex_at 17)"
    # At the JNZ before CALL FAR AX, which is never translated.
    "open_files - the build's DOS program crashed the emulator at 0FA0:$(hex_at 24) (Aborted)"
    "untranslatable - the build's DOS program crashed the emulator at 0FA0:0100 (Aborted)"
    "page_lock key-cpu-seconds=1 the DOS program failed: the program computed for more than 1 second of CPU time without reading a key, at 0FA0:0???"
)
case_crashes() {
    need script
    local entry program limits line
    for entry in "${crash_cases[@]}"; do
        read -r program limits line <<<"$entry"
        [[ $limits == - ]] && limits=""
        check_run_ended "$program" "$limits" "docview: $line"
    done
}

# check_run_ended PROGRAM LIMITS LINE: PROGRAM's build, run with DOCVIEW_DOS_LIMITS=LIMITS in
# tmux and under script, ends with exit code 1 and LINE (a pattern) on stderr, the terminal
# restored, no file left.
check_run_ended() {
    local program=$1 limits=$2 line=$3
    hostile_build "$program" CRASH.EXE
    rm -f before.txt after.txt err.txt
    run_dos_in_shell CRASH.EXE "$limits"
    wait_exit 1
    check_terminal_restored
    # shellcheck disable=SC2053 # the line is a pattern
    [[ $(cat err.txt) == $line ]] || fail "$program $limits: stderr: $(cat err.txt)"
    stop_server
    TERM=xterm-256color DOCVIEW_DOS_LIMITS=$limits script -qec "'$docview' --dos CRASH.EXE" \
        /dev/null </dev/null >typescript.out
    local rc=$?
    ((rc == 1)) || fail "$program $limits under script: exit code $rc"
    # The line comes last, after the terminal's modes are turned off.
    # shellcheck disable=SC2053
    [[ $(tail -n 1 typescript.out | tr -d '\r') == *$line ]] ||
        fail "$program $limits under script: $(cat -v typescript.out)"
    # Every mode turned on is turned off again: mouse reporting, and the alternate screen where
    # the program had touched the screen.
    grep -qF $'\e[?1002h' typescript.out || fail "$program under script: no mouse reporting"
    local on
    for on in $'\e[?1049h' $'\e[?1002h'; do
        (($(grep -aoF "$on" typescript.out | wc -l) == $(grep -aoF "${on%h}l" typescript.out | wc -l))) ||
            fail "$program under script: $(cat -v <<<"$on") not undone: $(cat -v typescript.out)"
    done
    local left
    left=$(ls -A | grep -v '^\(CRASH.EXE\|err.txt\|out.txt\|before.txt\|after.txt\|typescript.out\|run.sh\|tmux.socket\)$')
    [[ -z $left ]] || fail "$program $limits: files left: $left"
}

# The emulator's limit on CPU time for the whole run, reached by a program that reads a key after
# every stretch of computing (the keys from a pipe without end), made 2 seconds: one line, exit 1.
# A limit above the usual one is refused before the program runs.
case_cpu_limit_reached() {
    need setsid
    hostile_build burn BURN.EXE
    DOCVIEW_DOS_LIMITS=cpu-seconds=601 "$docview" --dos BURN.EXE </dev/null >out.txt 2>err.txt
    local refused=$?
    ((refused == 1)) || fail "a looser limit: exit code $refused"
    [[ $(cat err.txt) == "docview: DOCVIEW_DOS_LIMITS: cpu-seconds takes 1 to 600, not 601" ]] ||
        fail "a looser limit: stderr: $(cat err.txt)"
    yes | DOCVIEW_DOS_LIMITS=cpu-seconds=2 timeout -k 5 60 setsid -w "$docview" --dos BURN.EXE \
        >out.txt 2>err.txt
    local rc=${PIPESTATUS[1]}
    ((rc == 1)) || fail "exit code $rc: $(cat err.txt)"
    [[ $(cat err.txt) == "docview: the build's DOS program used up the emulator's 2 seconds of CPU time at 0FA0:"???? ]] ||
        fail "stderr: $(cat err.txt)"
}

# In a shell in the terminal, from a script (an interactive shell drops the rest of a command line
# whose command died of SIGINT, and the exit code would not show): docview --dos BUILD, its
# stderr in err.txt, then EXIT= and its exit code.
run_dos_in_shell() { # BUILD [LIMITS]
    start_shell "bash --norc --noprofile"
    printf '%s\n' "DOCVIEW_DOS_LIMITS='${2:-}' '$docview' --dos $1 2>err.txt; echo EXIT=\$?" >run.sh
    keys "stty -g > before.txt; bash run.sh" Enter
}
# The viewer of BUILD, once it has taken the terminal over and its program has computed for a
# tenth of a second of CPU: well into its loop, and far from the runaway bound, which it reaches
# after a second or more. The tenth is counted from the start: on a loaded machine the program may
# compute for a long while before this script sees the terminal taken over, so a tenth more could
# come after the bound.
busy_viewer() {
    wait_until "mouse reporting on" eval '[[ $(mouse_reporting) == 11 ]]'
    local viewer
    viewer=$(pgrep -o -x -f -- "$docview --dos $1") || fail "no viewer process"
    wait_cpu_used "$viewer" 0 10
    echo "$viewer"
}
# Waits for EXIT=CODE; a viewer that does not end is killed, so that it does not spin on.
wait_exit_or_kill() { # CODE VIEWER WHY
    poll_until "$wait_seconds" screen_has "EXIT=$1" && return 0
    kill -9 "$2" 2>/dev/null
    fail "$3"
}

# Each signal that ends the viewer ends a busy program too, the terminal given back, and the
# process ends by that signal (the shell shows 128 + its number). The program polls a port, so
# that the runaway bound, which a fast machine reaches within the test's wait, never ends it.
case_spin_signals() {
    hostile_build poll SIGNALS.EXE
    local signal number viewer
    for signal in TERM INT HUP; do
        number=$(kill -l "$signal")
        rm -f before.txt after.txt
        run_dos_in_shell SIGNALS.EXE
        viewer=$(busy_viewer SIGNALS.EXE) || exit 1
        kill "-$signal" "$viewer"
        wait_exit_or_kill $((128 + number)) "$viewer" "no EXIT=$((128 + number)) after SIG$signal"
        check_terminal_restored
        stop_server
    done
}

# Ctrl-C typed on the terminal ends a program that keeps reading a port and never a key, as
# DOS ends a program on a break: the terminal comes back and the exit code is 0.
case_busy_break() {
    hostile_build poll BUSY.EXE
    run_dos_in_shell BUSY.EXE
    local viewer
    viewer=$(busy_viewer BUSY.EXE) || exit 1
    keys C-c
    wait_exit_or_kill 0 "$viewer" "Ctrl-C did not end the program"
    check_terminal_restored
    [[ ! -s err.txt ]] || fail "stderr: $(cat err.txt)"
}

# Control sequences that a program writes to standard output before it prepares the screen do
# not reach the terminal as such: the PC's console shows their glyphs. In tmux the window title
# stays and the text from before the viewer is not cleared; under script, with the keys from a
# pipe, not one ESC reaches the terminal.
case_stdout_escapes() {
    need script
    hostile_build stdout_escapes ESC.EXE
    start_shell
    keys "printf 'kept\\n'; '$docview' --dos ESC.EXE; echo EXIT=\$?" Enter
    wait_text "←]0;owned←]52;c;b3duZWQ="
    wait_text "←[2J←c"
    screen_has "kept" || fail "the screen was cleared"
    [[ $(pane '#{pane_title}') != owned ]] || fail "the program set the window title"
    keys x
    wait_exit
    TERM=xterm-256color script -qc "printf x | '$docview' --dos ESC.EXE; echo EXIT=\$?" /dev/null \
        </dev/null >typescript.out
    grep -qF "EXIT=0" typescript.out || fail "under script: $(cat -v typescript.out)"
    ! grep -q $'\e' typescript.out || fail "escape sequences sent: $(cat -v typescript.out)"
}

# A signal that ends the viewer while a program has its file open: the terminal comes back, the
# process ends by that signal, and the half-written temporary file is removed.
case_signal_removes_temporary_file() {
    hostile_build create_and_wait OPEN.EXE
    run_dos_in_shell OPEN.EXE
    wait_until "the temporary file" eval 'compgen -G ".X.TXT.docview-*" >/dev/null'
    local viewer
    viewer=$(pgrep -o -x -f -- "$docview --dos OPEN.EXE") || fail "no viewer process"
    kill -QUIT "$viewer"
    wait_exit_or_kill 131 "$viewer" "no EXIT=131 after SIGQUIT"
    check_terminal_restored
    ! compgen -G ".X.TXT.docview-*" >/dev/null || fail "left: $(ls -A)"
    [[ ! -e X.TXT ]] || fail "the half-written file was put in place"
}

declare -F "case_$case" >/dev/null || fail "no such case"
"case_$case"
echo "PASS [$case]"
