#!/usr/bin/env bash
# Hostile programs in the viewer area of a build, run by the real docview --dos: a program that
# creates .bashrc, and one that spins at its entry point without asking for any service.
# Usage: hostile_e2e.sh DOCVIEW DOCPACK HOSTILE_DIR CASE ENTRY_FILE_OFFSET ENTRY_START
# (the viewer's entry point as a file offset and as a segment offset, both decimal).
# Exit 0 passed, 1 failed, 77 skipped.
set -u
docview=$(realpath "$1")
docpack=$(realpath "$2")
hostile=$(realpath "$3")
case=$4
entry_file_offset=$5
entry_ip=$(printf '%04X' "$6")  # as the emulator names it

export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DOCVIEW_PRINTER DOCVIEW_ADAPTER
work=$(mktemp -d "${TMPDIR:-/tmp}/docview-hostile.XXXXXX")
socket="$work/tmux.socket"
tm() { tmux -S "$socket" -f /dev/null "$@"; }
cleanup() {
    [[ -S $socket ]] && tm kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL [$case]: $*" >&2
    if [[ -S $socket ]] && tm has-session -t t 2>/dev/null; then
        echo "--- screen:" >&2
        tm capture-pane -p -t t >&2
    fi
    exit 1
}
skip() {
    echo "SKIP [$case]: $*"
    exit 77
}
cd "$work" || fail "no work directory"

# hostile_build PROGRAM OUT: a build of a one-line text whose entry point holds the program.
hostile_build() {
    printf 'one line\n' >X.TXT
    "$docpack" build X.TXT -o "$2" >/dev/null || fail "docpack could not build"
    rm X.TXT
    dd if="$hostile/$1.bin" of="$2" bs=1 seek="$entry_file_offset" conv=notrunc status=none ||
        fail "could not patch $2"
}

# Polls until the check command succeeds; fails with the screen after 10 seconds.
wait_until() {
    local what=$1
    shift
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.1
    done
    fail "timed out waiting for $what"
}

case_create_refused() {
    command -v setsid >/dev/null || skip "setsid is not installed"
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
    command -v setsid >/dev/null || skip "setsid is not installed"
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

# Each signal that ends the viewer ends a busy program too, the terminal given back, and the
# process ends by that signal (the shell shows 128 + its number). The program polls a port, so
# that the runaway bound, which a fast machine reaches within the test's wait, never ends it.
case_spin_signals() {
    command -v tmux >/dev/null || skip "tmux is not installed"
    hostile_build poll SIGNALS.EXE
    local signal number
    for signal in TERM INT HUP; do
        number=$(kill -l "$signal")
        rm -f before.txt after.txt
        tm new-session -d -x 80 -y 25 -s t -c "$work" "PS1='READY\$ ' TERM=tmux-256color bash --norc --noprofile" ||
            fail "tmux did not start"
        wait_until "the shell" eval 'tm capture-pane -p -t t | grep -qF "READY$"'
        # From a script: an interactive shell drops the rest of a command line whose command
        # died of SIGINT, and the exit code would not show.
        printf '%s\n' "'$docview' --dos SIGNALS.EXE; echo EXIT=\$?" >run.sh
        tm send-keys -t t "stty -g > before.txt; bash run.sh" Enter
        wait_until "mouse reporting on" eval \
            '[[ $(tm display -p -t t "#{mouse_button_flag}#{mouse_sgr_flag}") == 11 ]]'
        local viewer
        viewer=$(pgrep -x -f -- "$docview --dos SIGNALS.EXE") || fail "no viewer process"
        sleep 0.3 # well into the busy loop
        kill "-$signal" "$viewer"
        local ended=""
        for _ in $(seq 100); do
            tm capture-pane -p -t t | grep -qF "EXIT=$((128 + number))" && ended=1 && break
            sleep 0.1
        done
        if [[ -z $ended ]]; then
            kill -9 "$viewer" 2>/dev/null # a viewer that ignored the signal spins on otherwise
            fail "no EXIT=$((128 + number)) after SIG$signal"
        fi
        [[ $(tm display -p -t t '#{mouse_button_flag}#{mouse_sgr_flag}') == 00 ]] ||
            fail "mouse reporting left on after SIG$signal"
        tm send-keys -t t "stty -g > after.txt" Enter
        wait_until "stty" test -s after.txt
        cmp -s before.txt after.txt || fail "terminal modes not restored after SIG$signal"
        tm kill-server
        sleep 0.2
    done
}

# Ctrl-C typed on the terminal ends a program that keeps reading a port and never a key, as
# DOS ends a program on a break: the terminal comes back and the exit code is 0.
case_busy_break() {
    command -v tmux >/dev/null || skip "tmux is not installed"
    hostile_build poll BUSY.EXE
    tm new-session -d -x 80 -y 25 -s t -c "$work" "PS1='READY\$ ' TERM=tmux-256color bash --norc --noprofile" ||
        fail "tmux did not start"
    wait_until "the shell" eval 'tm capture-pane -p -t t | grep -qF "READY$"'
    printf '%s\n' "'$docview' --dos BUSY.EXE 2>err.txt; echo EXIT=\$?" >run.sh
    tm send-keys -t t "stty -g > before.txt; bash run.sh" Enter
    wait_until "mouse reporting on" eval \
        '[[ $(tm display -p -t t "#{mouse_button_flag}#{mouse_sgr_flag}") == 11 ]]'
    local viewer
    viewer=$(pgrep -x -f -- "$docview --dos BUSY.EXE") || fail "no viewer process"
    sleep 0.3 # well into the loop
    tm send-keys -t t C-c
    local ended=""
    for _ in $(seq 100); do
        tm capture-pane -p -t t | grep -qF "EXIT=0" && ended=1 && break
        sleep 0.1
    done
    if [[ -z $ended ]]; then
        kill -9 "$viewer" 2>/dev/null # it would read the port for ever otherwise
        fail "Ctrl-C did not end the program"
    fi
    [[ $(tm display -p -t t '#{mouse_button_flag}#{mouse_sgr_flag}') == 00 ]] ||
        fail "mouse reporting left on"
    tm send-keys -t t "stty -g > after.txt" Enter
    wait_until "stty" test -s after.txt
    cmp -s before.txt after.txt || fail "terminal modes not restored"
    [[ ! -s err.txt ]] || fail "stderr: $(cat err.txt)"
}

# The emulator aborts on code it cannot translate: the terminal still comes back, and the
# process ends by SIGABRT.
case_abort_restores() {
    command -v tmux >/dev/null || skip "tmux is not installed"
    hostile_build untranslatable ABORT.EXE
    tm new-session -d -x 80 -y 25 -s t -c "$work" "PS1='READY\$ ' TERM=tmux-256color bash --norc --noprofile" ||
        fail "tmux did not start"
    wait_until "the shell" eval 'tm capture-pane -p -t t | grep -qF "READY$"'
    printf '%s\n' "'$docview' --dos ABORT.EXE 2>err.txt; echo EXIT=\$?" >run.sh
    tm send-keys -t t "stty -g > before.txt; bash run.sh" Enter
    wait_until "EXIT=134" eval "tm capture-pane -p -t t | grep -qF 'EXIT=134'"
    [[ $(tm display -p -t t '#{mouse_button_flag}#{mouse_sgr_flag}') == 00 ]] ||
        fail "mouse reporting left on"
    tm send-keys -t t "stty -g > after.txt" Enter
    wait_until "stty" test -s after.txt
    cmp -s before.txt after.txt || fail "terminal modes not restored"
    grep -qxF "docview: aborted" err.txt || fail "stderr: $(cat err.txt)"
}

declare -F "case_$case" >/dev/null || fail "no such case"
"case_$case"
echo "PASS [$case]"
