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
