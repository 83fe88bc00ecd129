# The terminal harness of the shell tests that run the real docview: a private tmux server (its
# socket in the test's scratch directory, so that nothing outlives the test) with one session,
# "t", read back as text and colours; one skip policy; failures that show the screen; and waits
# that poll for something visible (a row, a pane flag, a file, what a process has read or used)
# instead of sleeping for a fixed time.
# Sourced by a test script after it has set `label`, the name its messages carry. The script is
# then in its scratch directory, $work, which is removed at exit with the server.
set -u
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DOCVIEW_PRINTER DOCVIEW_ADAPTER
work=$(mktemp -d "${TMPDIR:-/tmp}/docview-test.XXXXXX")
socket="$work/tmux.socket"
# How long a wait polls before the test fails: long enough for a loaded machine.
wait_seconds=15

tm() { tmux -S "$socket" -f /dev/null "$@"; }

exit_actions=()
# Runs a shell command at exit, before the scratch directory goes (last added, first run).
at_exit() { exit_actions+=("$1"); }
cleanup() {
    local i
    for ((i = ${#exit_actions[@]} - 1; i >= 0; i--)); do eval "${exit_actions[i]}"; done
    [[ -S $socket ]] && tm kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL [$label]: $*" >&2
    if [[ -S $socket ]] && tm has-session -t t 2>/dev/null; then
        echo "--- screen:" >&2
        tm capture-pane -p -t t >&2
    fi
    exit 1
}
skip() {
    echo "SKIP [$label]: $*"
    exit 77
}
# The one skip policy: a test whose tools are missing is skipped (exit 77), except under CI,
# where scripts/setup has installed every one of them and a missing one is a failure.
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null && continue
        [[ ${CI:-} == true ]] && fail "$tool is not installed"
        skip "$tool is not installed"
    done
}
need tmux
cd "$work" || fail "no scratch directory"

# poll_until SECONDS COMMAND...: true once the command succeeds, false when the time is up.
poll_until() {
    local seconds=$1 deadline
    shift
    deadline=$(("${EPOCHREALTIME/./}" + seconds * 1000000))
    until "$@"; do
        (("${EPOCHREALTIME/./}" < deadline)) || return 1
        sleep 0.02
    done
}
# wait_until WHAT COMMAND...: polls until the command succeeds; fails with the screen if it never
# does.
wait_until() {
    local what=$1
    shift
    poll_until "$wait_seconds" "$@" || fail "timed out waiting for $what"
}

# --- The terminal ------------------------------------------------------------------------------

# start [-x COLS -y ROWS] SHELL_COMMAND: session t, 80x25 unless told, running the command in
# $work.
start() {
    local cols=80 rows=25
    while [[ $1 == -* ]]; do
        [[ $1 == -x ]] && cols=$2
        [[ $1 == -y ]] && rows=$2
        shift 2
    done
    # A server killed just before may still be going away: try again for a moment.
    poll_until 2 tm new-session -d -x "$cols" -y "$rows" -s t -c "$work" "$1" 2>/dev/null ||
        fail "tmux did not start"
}
# A shell that shows READY$ as its prompt, on a 256-colour terminal.
start_shell() {
    start "PS1='READY\$ ' TERM=tmux-256color ${1:-sh}"
    wait_text 'READY$'
}
# Ends the server and waits until it has gone, so that the next start gets a new one.
stop_server() {
    tm kill-server 2>/dev/null
    wait_until "the tmux server to end" eval '! tm has-session 2>/dev/null'
}

screen_text() { tm capture-pane -p -t t; }
row() { tm capture-pane -p -t t -S "$1" -E "$1"; }
row_colours() { tm capture-pane -p -e -t t -S "$1" -E "$1"; }
pane() { tm display -p -t t "$1"; }
keys() { tm send-keys -t t "$@"; }
# Bytes exactly as a terminal would send them (printf escapes), through tmux's hex input.
send_bytes() { tm send-keys -t t -H $(printf "$1" | od -An -tx1); }

screen_has() { screen_text | grep -qF -- "$1"; }
screen_lacks() { ! screen_has "$1"; }
row_is() { [[ "$(row "$1")" == "$2" ]]; }
wait_text() { wait_until "'$1'" screen_has "$1"; }
wait_row() { wait_until "row $1 to read '$2'" row_is "$1" "$2"; }
wait_exit() { wait_text "EXIT=${1:-0}"; }
mouse_reporting() { pane '#{mouse_button_flag}#{mouse_sgr_flag}'; }

prompt_shown_twice() { (($(screen_text | grep -c 'READY\$') >= 2)); }
# After `stty -g > before.txt` and a viewer started from start_shell's prompt: the prompt back on
# the main screen, mouse reporting off, the cursor shown, the terminal modes as before.
check_terminal_restored() {
    wait_until "the shell prompt" prompt_shown_twice
    [[ $(pane '#{alternate_on}') == 0 ]] || fail "the alternate screen is still on"
    [[ $(mouse_reporting) == 00 ]] || fail "mouse reporting left on"
    [[ $(pane '#{cursor_flag}') == 1 ]] || fail "the cursor is still hidden"
    rm -f after.txt
    keys "stty -g > after.txt" Enter
    wait_until "stty" test -s after.txt
    cmp -s before.txt after.txt || fail "terminal modes not restored"
}

# --- Processes ---------------------------------------------------------------------------------

# From /proc/PID/stat: the state, and the user plus system CPU ticks. Each of these readers of
# /proc prints nothing once the process has gone, and the waits below take that as not yet,
# without an arithmetic error on an empty value.
process_state() { awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
# The children of a process, one a line.
children_of() {
    pgrep -P "$1"
    return 0
}
child_of() {
    local first
    first=$(children_of "$1" | head -n 1)
    [[ -n $first ]] && echo "$first"
}
# The viewer that the pane's shell started (not any process the viewer started itself).
viewer_pid() { child_of "$(pane '#{pane_pid}')"; }
# CPU ticks of a process and its children: a viewer that runs its emulator in a child process
# computes there.
tree_cpu_ticks() {
    local total=0 pid ticks
    for pid in "$1" $(children_of "$1"); do
        ticks=$(cpu_ticks "$pid")
        total=$((total + ${ticks:-0}))
    done
    echo "$total"
}
# Waits until the process and its children have used TICKS more CPU ticks than BEFORE: a program
# well into a busy loop.
wait_cpu_used() { # PID BEFORE TICKS
    wait_until "$3 ticks of CPU in process $1" eval "((\$(tree_cpu_ticks $1) - $2 >= $3))"
}
# Bytes a process has read and written so far, on any file.
bytes_read() { awk '/^rchar:/ { print $2 }' "/proc/$1/io" 2>/dev/null; }
bytes_written() { awk '/^wchar:/ { print $2 }' "/proc/$1/io" 2>/dev/null; }
# at_least_more NOW BEFORE COUNT: NOW is at least COUNT more than BEFORE, both read.
at_least_more() { [[ -n $1 && -n $2 ]] && (($1 - $2 >= $3)); }
all_sleeping() {
    local pid
    for pid in "$1" $(children_of "$1"); do
        [[ $(process_state "$pid") == [ST] ]] || return 1
    done
}
# send_bytes_taken PID BYTES: sends the bytes (printf escapes) and waits until the process has
# read at least that many more and it and its children sleep again, so that it has acted on them.
send_bytes_taken() {
    local before count
    before=$(bytes_read "$1")
    count=$(printf "$2" | wc -c)
    send_bytes "$2"
    wait_until "process $1 to take the keys" \
        eval "at_least_more \"\$(bytes_read $1)\" '$before' $count && all_sleeping $1"
}
