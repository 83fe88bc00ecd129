# What the command-line test scripts share, sourced after they have read their arguments: the C
# locale, a scratch directory made the current one and removed at exit (a script that leaves more
# behind redefines on_exit), and fail, which reports a failed check and counts it for finish.
set -u
LC_ALL=C
export LC_ALL
work=$(mktemp -d)
on_exit() {
    rm -rf "$work"
}
trap on_exit EXIT
cd "$work" || exit 1

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The script's exit: 1 when any check failed.
finish() {
    [ "$failures" -eq 0 ] || exit 1
}

# Each entry of FOLDER, hidden ones too, with its checksum or its kind: what a run that must
# leave the folder as it was compares before and after.
folder_state() {
    (cd "$1" && for f in $(ls -A); do
        if [ -f "$f" ]; then echo "$f $(cksum <"$f")"; else echo "$f $(stat -c %F "$f")"; fi
    done)
}

# Starts a docpack command that stages its outputs in the hidden folder of FOLDER, stops it
# with SIGTERM once that folder is there (a failure if it never is), and leaves its exit
# status in $status.
term_while_staged() {
    staged_in=$1
    shift
    "$@" 2>/dev/null &
    pid=$!
    tries=0
    until ls -A "$staged_in" | grep -q '^\.docpack-'; do
        if [ "$tries" -ge 1000 ]; then
            fail "no hidden folder in $staged_in after 10 s: $*"
            break
        fi
        sleep 0.01
        tries=$((tries + 1))
    done
    kill -TERM "$pid"
    wait "$pid"
    status=$?
}
