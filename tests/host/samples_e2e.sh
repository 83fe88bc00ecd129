#!/usr/bin/env bash
# Every build of the November set, and its native build, opened in the real docview inside tmux
# (80x25) and paged with PgDn from the first page to the last: each page must show exactly the
# document's lines from its top (TABs as eight blanks, the heading's NUL as a blank) with the
# status line below, a PgDn on the last page must leave it as it is, and Esc must end the viewer
# with return code 0.
# Usage: samples_e2e.sh MAKE_SAMPLES DOCPACK DOCVIEW
set -euo pipefail
make_samples=$1
docpack=$2
docview=$3
export LC_ALL=C.UTF-8
command -v tmux >/dev/null || { echo "samples_e2e: no tmux (scripts/setup installs it)" >&2; exit 1; }

work=$(mktemp -d)
# A private socket inside the work directory: nothing is left behind in tmux's own directory.
tmux_() { tmux -S "$work/tmux.socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
"$make_samples" "$work" --docpack "$docpack" --viewer "$docview" >/dev/null
# A session that outlives every build's, so that killing one never ends the server while the
# next one is being started ("server exited unexpectedly").
tmux_ new-session -d -s keep "sleep 86400"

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

screen_rows() { tmux_ capture-pane -p -t view -S 0 -E $((page_rows - 1)) | sed 's/ *$//'; }
status_row() { tmux_ capture-pane -p -t view -S $page_rows -E $page_rows; }

# Waits up to 15 s (a loaded machine can be slow) for the page from line TOP under a drawn
# status line.
wait_for_page() { # TEXT TOP WHAT
    local want
    want=$(expected_page "$1" "$2")
    for ((try = 0; try < 750; try++)); do
        if [[ "$(screen_rows)" == "$want" && "$(status_row)" == "$status_start"* ]]; then
            return 0
        fi
        sleep 0.02
    done
    echo "FAIL: $3: the page from line $2 is not shown; screen vs expected:" >&2
    diff <(screen_rows) <(echo "$want") >&2 || true
    status_row >&2
    return 1
}

failures=0
check_build() { # NAME TEXT COMMAND...
    local name=$1 text=$2 lines top rc_file
    shift 2
    lines=$(wc -l <"$text")
    rc_file="$work/$name.rc"
    tmux_ kill-session -t view 2>/dev/null || true
    tmux_ new-session -d -s view -x 80 -y 25 "$(printf '%q ' "$@"); echo \$? >'$rc_file'; sleep 30"
    top=0
    wait_for_page "$text" $top "$name start" || return 1
    while ((top + page_rows < lines)); do
        tmux_ send-keys -t view NPage
        top=$((top + page_rows))
        wait_for_page "$text" $top "$name PgDn" || return 1
    done
    # On the last page PgDn draws the same page again.
    tmux_ send-keys -t view NPage
    sleep 0.1
    wait_for_page "$text" $top "$name PgDn on the last page" || return 1
    tmux_ send-keys -t view Escape
    for ((try = 0; try < 250; try++)); do
        [[ -s "$rc_file" ]] && break
        sleep 0.02
    done
    [[ "$(cat "$rc_file" 2>/dev/null)" == 0 ]] || {
        echo "FAIL: $name: Esc did not end docview with return code 0" >&2
        return 1
    }
}

builds=0
for build in "$work"/NOV??.EXE "$work"/NOV22; do
    stem=$(basename "$build" .EXE)
    "$docpack" extract "$build" -o "$work/$stem.extracted"
    cmp -s "$work/$stem.extracted" "$work/$stem.txt" || {
        echo "FAIL: $build does not carry $stem.txt" >&2
        failures=$((failures + 1))
        continue
    }
    # The native build is its own viewer.
    command=("$docview" "$build")
    [[ "$build" == *.EXE ]] || command=("$build")
    check_build "$(basename "$build")" "$work/$stem.txt" "${command[@]}" ||
        failures=$((failures + 1))
    builds=$((builds + 1))
done
((builds == 31)) || { echo "FAIL: $builds builds found, not 30 and the native one" >&2; exit 1; }
((failures == 0)) || { echo "samples_e2e: $failures of $builds builds failed" >&2; exit 1; }
echo "samples_e2e: all $builds builds paged to their last line"
