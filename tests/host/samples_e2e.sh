#!/usr/bin/env bash
# Every build of the November set, and its native build, opened in the real docview inside tmux
# (80x25) and paged with PgDn from the first page to the last: each page must show exactly the
# document's lines from its top (TABs as eight blanks, the heading's NUL as a blank) with the
# status line below, a PgDn on the last page must leave it as it is, and Esc must end the viewer
# with return code 0.
# Usage: samples_e2e.sh MAKE_SAMPLES DOCPACK DOCVIEW      Exit 0 passed, 1 failed, 77 skipped.
set -u
make_samples=$(realpath "$1")
docpack=$(realpath "$2")
docview=$(realpath "$3")
label=samples_e2e
. "$(dirname "$0")/../support/tmux.sh"

"$make_samples" "$work" --docpack "$docpack" --viewer "$docview" >/dev/null ||
    fail "make-samples failed"
# A session that outlives every build's, so that killing one never ends the server while the
# next one is being started ("server exited unexpectedly").
tm new-session -d -s keep "sleep 86400"

page_rows=24
status_start=" ESC:Exit   F1:Help"

# The 24 rows that the page from line TOP shows, as tmux prints them.
expected_page() { # TEXT TOP
    local total
    total=$(wc -l <"$1")
    {
        sed -n "$(($2 + 1)),$(($2 + page_rows))p" "$1"
        for ((i = total - $2; i < page_rows; i++)); do echo; done
    } | sed -e 's/\t/        /g' -e 's/\xe2\x90\x80/ /g' -e 's/ *$//'
}

screen_rows() { tm capture-pane -p -t t -S 0 -E $((page_rows - 1)) | sed 's/ *$//'; }
status_row() { row "$page_rows"; }
page_shown() { [[ "$(screen_rows)" == "$1" && "$(status_row)" == "$status_start"* ]]; }

# Waits for the page from line TOP under a drawn status line; false, with the difference shown,
# if it does not come.
wait_for_page() { # TEXT TOP WHAT
    local want
    want=$(expected_page "$1" "$2")
    poll_until "$wait_seconds" page_shown "$want" && return 0
    echo "FAIL: $3: the page from line $2 is not shown; screen vs expected:" >&2
    diff <(screen_rows) <(echo "$want") >&2
    status_row >&2
    return 1
}

# Each build is checked to its end or its first difference, and the next one checked after it.
check_build() { # NAME TEXT COMMAND...
    local name=$1 text=$2 lines top rc_file viewer
    shift 2
    lines=$(wc -l <"$text")
    rc_file="$work/$name.rc"
    tm kill-session -t t 2>/dev/null
    start "$(printf '%q ' "$@"); echo \$? >'$rc_file'; sleep 30"
    top=0
    wait_for_page "$text" $top "$name start" || return 1
    while ((top + page_rows < lines)); do
        keys NPage
        top=$((top + page_rows))
        wait_for_page "$text" $top "$name PgDn" || return 1
    done
    # On the last page PgDn draws the same page again, once the viewer has taken it.
    viewer=$(viewer_pid)
    send_bytes_taken "$viewer" '\e[6~'
    wait_for_page "$text" $top "$name PgDn on the last page" || return 1
    keys Escape
    poll_until "$wait_seconds" test -s "$rc_file"
    [[ "$(cat "$rc_file" 2>/dev/null)" == 0 ]] || {
        echo "FAIL: $name: Esc did not end docview with return code 0" >&2
        return 1
    }
}

builds=0
failures=0
for build in "$work"/NOV??.EXE "$work"/NOV22; do
    stem=$(basename "$build" .EXE)
    # What the build carries is what it must show (samples_set checks the builds themselves).
    "$docpack" extract "$build" -o "$work/$stem.extracted" || {
        echo "FAIL: $build: docpack extract failed" >&2
        failures=$((failures + 1))
        continue
    }
    # The native build is its own viewer.
    command=("$docview" "$build")
    [[ "$build" == *.EXE ]] || command=("$build")
    check_build "$(basename "$build")" "$work/$stem.extracted" "${command[@]}" ||
        failures=$((failures + 1))
    builds=$((builds + 1))
done
((builds == 31)) || fail "$builds builds found, not 30 and the native one"
((failures == 0)) || { echo "samples_e2e: $failures of $builds builds failed" >&2; exit 1; }
echo "samples_e2e: all $builds builds paged to their last line"
