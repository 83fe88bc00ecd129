#!/usr/bin/env bash
# Hostile programs in the viewer area of a build, run by the real docview --dos: a program that
# creates .bashrc, and one that spins at its entry point without asking for any service.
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

# hostile_build PROGRAM OUT: a build of a one-line text whose entry point holds the program.
hostile_build() {
    printf 'one line\n' >X.TXT
    "$docpack" build X.TXT -o "$2" >/dev/null || fail "docpack could not build"
    rm X.TXT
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

case_spin_stopped() {
    need setsid
    hostile_build spin SPIN.EXE
    # A viewer that only notes the SIGTERM of timeout is killed 5 seconds later.
    timeout -k 5 90 setsid -w "$docview" --dos SPIN.EXE </dev/null >out.txt 2>err.txt
    local rc=$?
    ((rc != 124 && rc != 137)) || fail "the spinning program was not stopped"
    ((rc == 1)) || fail "exit code $rc: $(cat err.txt)"
    [[ $(wc -l <err.txt) == 1 ]] || fail "stderr is not one line: $(cat err.txt)"
    grep -qF "more than 100000000 instructions without calling any service, at 0FA0:$entry_ip" err.txt ||
        fail "stderr: $(cat err.txt)"
}

# In a shell in the terminal, from a script (an interactive shell drops the rest of a command line
# whose command died of SIGINT, and the exit code would not show): docview --dos BUILD, its
# stderr in err.txt, then EXIT= and its exit code.
run_dos_in_shell() {
    start_shell "bash --norc --noprofile"
    printf '%s\n' "'$docview' --dos $1 2>err.txt; echo EXIT=\$?" >run.sh
    keys "stty -g > before.txt; bash run.sh" Enter
}
# The viewer of BUILD, once it has taken the terminal over and its program has computed for a
# third of a second of CPU: well into its loop.
busy_viewer() {
    wait_until "mouse reporting on" eval '[[ $(mouse_reporting) == 11 ]]'
    local viewer
    viewer=$(pgrep -o -x -f -- "$docview --dos $1") || fail "no viewer process"
    wait_cpu_used "$viewer" "$(tree_cpu_ticks "$viewer")" 30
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

# The emulator aborts on code it cannot translate: the terminal still comes back, and the
# process ends by SIGABRT.
case_abort_restores() {
    hostile_build untranslatable ABORT.EXE
    run_dos_in_shell ABORT.EXE
    wait_exit 134
    check_terminal_restored
    grep -qxF "docview: aborted" err.txt || fail "stderr: $(cat err.txt)"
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

declare -F "case_$case" >/dev/null || fail "no such case"
"case_$case"
echo "PASS [$case]"
