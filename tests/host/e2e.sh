#!/usr/bin/env bash
# docview end to end: the real program in a tmux terminal (80x25 unless a case says otherwise),
# keys and mouse reports sent as a terminal sends them, the screen read back with its colours;
# and runs with redirected standard input and output, and with no terminal at all.
# Usage: e2e.sh DOCVIEW DOCPACK SAMPLE_TXT CASE      Exit 0 passed, 1 failed, 77 skipped.
set -u
docview=$(realpath "$1")
docpack=$(realpath "$2")
sample=$(realpath "$3")
case=$4
here=$(cd "$(dirname "$0")" && pwd)
label=$case
. "$here/../support/tmux.sh"

build="$work/SAMPLE.EXE"
status_line=' ESC:Exit   F1:Help   F/R:Find/Repeat   #:Page   Home   End   PgUp  ↑↓  PgDn'
clone_question='This will "Clone" a Text Copy of the file.  Do you wish to continue?'
# The sample keeps the shipped documents' help box, as make-samples builds it.
"$docpack" build "$sample" -o "$build" --help-box "$(dirname "$sample")/november-help-box.txt" \
    >/dev/null || fail "docpack could not build the sample"

# A command line whose exit code is printed after it, the terminal kept open to look at.
run_in_terminal() { start "${@:2}" "$1; echo EXIT=\$?; sleep 600"; }
# The viewer with these arguments on a 256-colour terminal.
start_viewer() { run_in_terminal "TERM=tmux-256color '$docview' $1" "${@:2}"; }

# Line N (0-based) of the sample as the page shows it: TAB as eight blanks, the chapter mark's
# NUL as a blank, trailing blanks gone as tmux leaves them out.
sample_line() {
    local line
    line=$(sed -n "$(($1 + 1))p" "$sample")
    line=${line//$'\t'/        }
    line=${line//␀/ }
    printf '%s' "${line%"${line##*[! ]}"}"
}
wait_top() { wait_row 0 "$(sample_line "$1")"; }

# What print and clone write: every line with TABs expanded, then CR LF.
expected_copy() { "$docpack" extract --raw "$build" | LC_ALL=C sed 's/\t/        /g; s/$/\r/'; }
# What the hard copy writes: the lines as stored with CR LF, then two form feeds.
expected_hard_copy() {
    "$docpack" extract --raw "$build" | LC_ALL=C sed 's/$/\r/'
    printf '\f\f'
}
same_as_expected_copy() { [[ -f $1 ]] && cmp -s "$1" <(expected_copy); }

kill_viewer() { kill "-$1" "$(viewer_pid)"; }
# Rows 0-23 with their colours match the extended regular expression, letters in any case.
page_colours_match() { tm capture-pane -p -e -t t -S 0 -E 23 | grep -qiE -- "$1"; }

# A shell in the terminal that starts the viewer; ends it with END_ACTION and checks the terminal.
restore_case() {
    start_shell
    keys "stty -g > before.txt; '$docview' SAMPLE.EXE" Enter
    wait_text "December 23"
    [[ $(pane '#{alternate_on}') == 1 ]] || fail "the viewer is not on the alternate screen"
    [[ $(mouse_reporting) == 11 ]] || fail "mouse reporting is off"
    "$@"
    check_terminal_restored
}

# --- The cases ---------------------------------------------------------------------------------

case_first_page() {
    start_viewer SAMPLE.EXE
    wait_text "December 23"
    wait_row 24 "$status_line"
    for n in 0 4 5 23; do row_is "$n" "$(sample_line "$n")" || fail "row $n differs"; done
    # 256 colours: the CGA colours' nearest cube entries, page 0x1F, status line 0x4E.
    row_colours 0 | grep -qF $'\e[38;5;231m\e[48;5;19m' || fail "page colours"
    row_colours 24 | grep -qF $'\e[38;5;227m\e[48;5;124m' || fail "status colours"
    [[ $(pane '#{cursor_flag}') == 0 ]] || fail "the cursor should be hidden"
    keys Escape
    wait_exit
}

case_colours_8() {
    run_in_terminal "TERM=screen '$docview' SAMPLE.EXE"
    wait_text "December 23"
    # Eight colours: bright white on blue is bold grey on blue; yellow on red bold brown on red.
    row_colours 0 | grep -qE $'\e\\[1m.*\e\\[37m.*\e\\[44m|\e\\[1m\e\\[37;44m' ||
        fail "page colours: $(row_colours 0 | cat -v)"
    row_colours 24 | grep -qE $'\e\\[33m.*\e\\[41m|\e\\[33;41m' ||
        fail "status colours: $(row_colours 24 | cat -v)"
    keys Escape
    wait_exit
}

# A 256-colour terminal that can redefine colours gets the exact CGA values, and its palette
# back at the end (here the end is a SIGTERM after two seconds).
case_palette() {
    need script
    TERM=xterm-256color script -qc "timeout --foreground 2 '$docview' SAMPLE.EXE" /dev/null \
        </dev/null >typescript.out
    grep -qF $'\e]4;19;rgb:00/00/AA' typescript.out || fail "blue not set: $(cat -v typescript.out)"
    grep -qF $'\e]4;130;rgb:AA/55/00' typescript.out || fail "brown not set"
    grep -qF $'\e]104' typescript.out || fail "the palette was not reset"
}

# A direct-colour terminal (terminfo RGB, 2^24 colours) gets the CGA colours exactly.
case_direct_colour() {
    need tic
    mkdir -p terminfo
    printf '%s\n' 'docview-direct|xterm with direct colour,' \
        '	use=xterm-256color, colors#0x1000000, pairs#0x10000, RGB, ccc@, initc@, oc@,' \
        '	setab=\E[48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,' \
        '	setaf=\E[38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,' >direct.src
    tic -x -o terminfo direct.src || skip "tic could not compile a direct-colour entry"
    run_in_terminal "TERMINFO='$work/terminfo' TERM=docview-direct '$docview' SAMPLE.EXE"
    wait_text "December 23"
    row_colours 0 | grep -qF $'\e[48;2;0;0;170m' || fail "page colours: $(row_colours 0 | cat -v)"
    row_colours 0 | grep -qF $'\e[38;2;255;255;255m' || fail "page colours"
    row_colours 24 | grep -qF $'\e[38;2;255;255;85m\e[48;2;170;0;0m' || fail "status colours"
    keys Escape
    wait_exit
}

case_paging() {
    start_viewer SAMPLE.EXE
    wait_top 0
    keys NPage
    wait_top 24
    keys NPage # a short last page
    wait_top 48
    keys PPage
    wait_top 16
    keys Up
    wait_top 15
    keys Down Down
    wait_top 17
    keys Home
    wait_top 0
    keys End
    wait_top 40
    keys Escape
    wait_exit
}

case_help() {
    start_viewer SAMPLE.EXE
    wait_top 0
    keys F1
    wait_text "Help for"
    screen_has "Alt-F :  Send Scriptures to Disk" || fail "help box text"
    keys Escape
    wait_until "the help box to close" screen_lacks "Help for"
    wait_top 0
    screen_lacks "EXIT=" || fail "Esc in the help box quit the viewer"
    keys Escape
    wait_exit
}

# The build's own DOS program on the emulated CPU, in the same terminal; its clone and its print
# are whole, though the emulator runs apart and what it may write is bounded.
case_dos_program() {
    run_in_terminal "DOCVIEW_PRINTER='|cat > printed.out' TERM=tmux-256color '$docview' --dos SAMPLE.EXE"
    wait_top 0
    wait_row 24 "$status_line"
    keys NPage
    wait_top 24
    keys F1
    wait_until "the help box" eval 'screen_text | grep -qF "Help for Lumenday"'
    keys Escape
    wait_top 24
    keys M-f
    wait_text "$clone_question"
    keys y
    wait_until "the clone file" same_as_expected_copy SAMPLE.TXT
    keys M-h
    wait_text "Printer ready? <y/n>:"
    keys y
    wait_until "the printed copy" same_as_expected_copy printed.out
    keys Escape
    wait_exit
}

case_page_jump() {
    start_viewer SAMPLE.EXE
    wait_top 0
    keys 3
    wait_until "the page prompt" eval 'row 24 | grep -qF "Page:"'
    [[ $(pane '#{cursor_flag}') == 1 ]] || fail "the cursor should show at the prompt"
    keys 3 Enter
    wait_top 48
    wait_row 24 "$status_line"
    keys Escape
    wait_exit
}

case_find() {
    start_viewer SAMPLE.EXE
    wait_top 0
    keys f
    wait_until "the find prompt" eval '[[ $(row 24) != "$status_line" ]]'
    keys harbour Enter
    # The page that holds the match, the match in the highlight colour (0x4E).
    wait_until "the highlighted match" page_colours_match $'\e\\[38;5;227m\e\\[48;5;124mharbour'
    # A text that is nowhere: the viewer beeps, the terminal rings its bell.
    [[ $(pane '#{window_bell_flag}') == 0 ]] || fail "a bell before the failed search"
    keys f
    wait_until "the find prompt" eval '[[ $(row 24) != "$status_line" ]]'
    keys zzqq Enter
    wait_until "the bell" eval '[[ $(pane "#{window_bell_flag}") == 1 ]]'
    keys Escape
    wait_exit
}

case_clone() {
    start_viewer SAMPLE.EXE
    wait_top 0
    keys M-f
    wait_text "$clone_question"
    keys y
    wait_until "the clone file" same_as_expected_copy SAMPLE.TXT
    wait_top 0
    keys Escape
    wait_exit
}

# After the terminal is restored, one line on stderr says what the clone did: a file of other
# content that it replaced is kept as NAME~; a clone that a read-only file system refuses is
# named with the cause, and the exit code stays 0.
case_clone_report() {
    printf 'an older text\r\n' >SAMPLE.TXT
    start_viewer SAMPLE.EXE
    wait_top 0
    keys M-f
    wait_text "$clone_question"
    keys y
    wait_until "the clone file" same_as_expected_copy SAMPLE.TXT
    keys Escape
    wait_exit
    local bytes
    bytes=$(stat -c %s SAMPLE.TXT)
    tm capture-pane -p -J -t t |
        grep -qF "docview: SAMPLE.TXT: written, $bytes bytes; the old one is kept as SAMPLE.TXT~" ||
        fail "no report of the clone written"
    [[ $(cat SAMPLE.TXT~) == $'an older text\r' ]] || fail "SAMPLE.TXT~ does not hold the old file"
    stop_server

    [[ $(id -u) -eq 0 ]] || skip "mounting a read-only tmpfs needs root"
    mkdir ro
    mount -t tmpfs -o ro,size=64k tmpfs ro || fail "cannot mount a read-only tmpfs"
    at_exit 'tm kill-server 2>/dev/null; umount -l "$work/ro"'
    run_in_terminal "cd ro && TERM=tmux-256color '$docview' ../SAMPLE.EXE"
    wait_top 0
    keys M-f
    wait_text "$clone_question"
    keys y
    wait_exit
    tm capture-pane -p -J -t t |
        grep -qF "docview: SAMPLE.TXT: not written: cannot create: Read-only file system" ||
        fail "no report of the refused clone"
}

case_switch_s() {
    start_viewer "SAMPLE.EXE /s"
    wait_top 0
    wait_row 24 "$status_line"
    row_is 5 "$(sample_line 5)" || fail "row 5 differs"
    keys NPage
    wait_top 24
    keys Escape
    wait_exit
}

case_switch_p() {
    start_viewer "SAMPLE.EXE /p"
    wait_top 0
    row 24 | grep -qE '^ Press Any Key to Continue +ESC to Quit$' || fail "pause status line"
    keys Space
    wait_top 24
    keys Space
    wait_top 48
    keys Space
    wait_exit
}

case_restore_esc() { restore_case keys Escape; }
case_restore_ctrl_c() { restore_case keys C-c; }
# A terminal type that terminfo does not know: a one-line reason, exit code 1, modes restored.
case_unknown_terminal() {
    start_shell
    keys "stty -g > before.txt; TERM=no-such-terminal '$docview' SAMPLE.EXE; echo EXIT=\$?" Enter
    wait_exit 1
    screen_has "docview: cannot use the terminal type 'no-such-terminal'" || fail "no reason given"
    check_terminal_restored
}
# A terminal type without cursor addressing: refused with one line, nothing drawn on it.
case_dumb_terminal() {
    start_shell
    keys "stty -g > before.txt; TERM=dumb '$docview' SAMPLE.EXE; echo EXIT=\$?" Enter
    wait_exit 1
    screen_has "docview: cannot use the terminal type 'dumb': it cannot address the cursor" ||
        fail "no reason given"
    screen_lacks "December 23" || fail "the page was drawn on a dumb terminal"
    check_terminal_restored
    # Nothing but the refusal reaches a refused terminal, whatever the switch and wherever the
    # keys come from: no page, no question, no usage text, not even the mouse modes (tmux above
    # takes them in silently; a dumb terminal would show them).
    need script
    local term switch keys_from
    for term in dumb no-such-terminal; do
        for switch in "" /s /p /h /x; do
            for keys_from in "" "printf 'y\\033' |"; do
                TERM=$term script -qc "$keys_from '$docview' SAMPLE.EXE $switch; echo EXIT=\$?" \
                    /dev/null </dev/null >typescript.out
                local run="TERM=$term, switch '$switch', keys ${keys_from:-typed}"
                [[ $(tr -d '\r' <typescript.out) == "docview: cannot use the terminal type '$term'"*$'\nEXIT=1' ]] ||
                    fail "$run: $(cat -v typescript.out | head -c 300)"
                (($(wc -l <typescript.out) == 2)) && ! grep -q $'\e' typescript.out ||
                    fail "$run: more than the refusal: $(cat -v typescript.out | head -c 300)"
            done
        done
    done
    # A name that a terminal would take for a control sequence is shown escaped.
    TERM=$'\e]0;owned\a' script -qc "'$docview' SAMPLE.EXE" /dev/null </dev/null >typescript.out
    grep -qF "cannot use the terminal type '\x1B]0;owned\x07'" typescript.out ||
        fail "the terminal type is not escaped: $(cat -v typescript.out)"
}

# A terminal without colours runs the monochrome adapter, whose highlight is reverse video;
# DOCVIEW_ADAPTER=colour keeps the colour adapter, whose highlight there is only intense.
case_colourless_terminal() {
    local adapter highlight
    for adapter in "" colour; do
        stop_server
        run_in_terminal "DOCVIEW_ADAPTER=$adapter TERM=vt100 '$docview' SAMPLE.EXE"
        wait_top 0
        keys f
        wait_until "the find prompt" eval '[[ $(row 24) != "$status_line" ]]'
        keys harbour Enter
        highlight=$'\e\\[[0-9;]*7[0-9;]*m(\e\\[[0-9;]*m)*harbour'
        if [[ -z $adapter ]]; then
            wait_until "the reverse match" page_colours_match "$highlight"
        else
            # Without colours the colour adapter's highlight cannot be told from the text.
            wait_text "The harbour master kept"
            wait_row 24 "$status_line"
            page_colours_match $'\e\\[[0-9;]*7[0-9;]*m' && fail "reverse video on the colour adapter"
        fi
        keys Escape
        wait_exit
    done
}

# A stopped job gives the terminal back, mouse reporting included; continued, it takes it again.
# It stops on SIGTSTP from elsewhere and on the terminal's suspend key (Ctrl-Z) typed in it.
case_stop_continue() {
    local viewer top stop
    # Under --dos the emulator's child process stops and continues with the job.
    for viewer in "" "--dos"; do
        stop_server
        rm -f before.txt after.txt
        start_shell
        keys "stty -g > before.txt; '$docview' $viewer SAMPLE.EXE" Enter
        wait_text "December 23"
        top=0
        for stop in "kill_viewer TSTP" "keys C-z"; do
            keys NPage
            top=$((top + 24))
            wait_top "$top"
            $stop
            wait_until "the main screen while stopped ($viewer $stop)" \
                eval '[[ $(pane "#{alternate_on}") == 0 ]]'
            [[ $(mouse_reporting) == 00 ]] || fail "$viewer: mouse reporting left on while stopped"
            [[ $(pane '#{cursor_flag}') == 1 ]] || fail "$viewer: the cursor is hidden while stopped"
            keys "fg" Enter
            wait_top "$top"
            [[ $(pane '#{alternate_on}') == 1 ]] || fail "$viewer: the alternate screen is not back"
            [[ $(mouse_reporting) == 11 ]] || fail "$viewer: mouse reporting not back"
        done
        keys Home
        wait_top 0
        keys Escape
        check_terminal_restored
    done
}

# Too small: the notice says how large the terminal is and that Esc quits, and keys typed blind
# do nothing; once per run the terminal is asked for 80x25.
case_too_small() {
    start_viewer SAMPLE.EXE -x 80 -y 24
    wait_text "docview needs an 80x25 terminal; this one is 80x24"
    screen_has "Press Esc to quit" || fail "the notice does not say how to quit"
    send_bytes_taken "$(viewer_pid)" '\e[6~\e[6~\e[B' # PgDn PgDn Down
    tm resize-window -t t -x 80 -y 25
    wait_row 24 "$status_line"
    wait_top 0
    tm resize-window -t t -x 70 -y 25
    wait_text "this one is 70x25"
    keys Escape
    wait_exit
    need script
    TERM=xterm-256color script -qc "stty rows 24 cols 80; timeout --foreground 1 '$docview' SAMPLE.EXE" \
        /dev/null </dev/null >typescript.out
    (($(grep -cF $'\e[8;25;80t' typescript.out) == 1)) ||
        fail "the terminal was not asked once for 80x25: $(cat -v typescript.out | head -c 300)"
}

# The pane with its colours once it has stopped changing (two captures 0.05 s apart agree).
settled_capture() {
    local previous=""
    for _ in $(seq 100); do
        sleep 0.05
        tm capture-pane -p -e -N -t t >"$1"
        [[ -n $previous && "$(cat "$1")" == "$previous" ]] && return 0
        previous=$(cat "$1")
    done
    fail "the screen did not settle"
}

# The screen writer's shortcuts (erasing a row's blank end in the current background where the
# terminal can, writing short runs of unchanged cells through) give the same cells as drawing
# every changed cell: xterm-256color erases in colour, tmux-256color does not.
case_erase_paths() {
    need python3
    local adapter term step keys_list
    keys_list=(NPage PPage Up End F1 Escape f harbour Enter Down M-f n)
    for adapter in "" mono; do
        for term in xterm-256color tmux-256color; do
            stop_server
            run_in_terminal "DOCVIEW_ADAPTER=$adapter TERM=$term '$docview' SAMPLE.EXE"
            wait_top 0
            step=0
            for key in "${keys_list[@]}"; do
                keys "$key"
                settled_capture "$term.$step"
                step=$((step + 1))
            done
            keys Escape
            wait_exit
        done
        for ((step = 0; step < ${#keys_list[@]}; step++)); do
            python3 "$here/capture_cells.py" "xterm-256color.$step" "tmux-256color.$step" ||
                fail "adapter '${adapter:-colour}': the screens differ after key $step (${keys_list[step]})"
        done
    done
}

# A document whose printout is many times a pipe buffer: eight TABs on every line.
make_long_print_build() {
    awk 'BEGIN { for (i = 1; i <= 3000; i++) printf "\t\t\t\t\t\t\t\tline %d\n", i }' >LONG.TXT
    "$docpack" build LONG.TXT -o LONG.EXE >/dev/null || fail "docpack could not build LONG.TXT"
}

# A printer command that never reads: the print waits, the viewer still watches the terminal,
# Ctrl-C ends it as a DOS break does, and the printer command's process group ends with it.
case_print_blocked() {
    make_long_print_build
    run_in_terminal "DOCVIEW_PRINTER='|echo \$\$ > printer.pid; exec sleep 1000' TERM=tmux-256color '$docview' LONG.EXE"
    wait_text "line 1"
    keys M-h
    wait_text "Printer ready? <y/n>:"
    keys y
    wait_until "the printer command" test -s printer.pid
    # Held up: more than a pipe's worth written, and no longer running.
    local viewer
    viewer=$(viewer_pid)
    wait_until "the print to block" \
        eval "at_least_more \"\$(bytes_written $viewer)\" 0 65536 && all_sleeping $viewer"
    screen_lacks "EXIT=" || fail "the viewer ended before Ctrl-C"
    keys C-c
    wait_exit
    local printer
    printer=$(cat printer.pid)
    wait_until "the printer command to end" eval "! [[ -e /proc/$printer ]] || [[ \$(process_state $printer) == Z ]]"
    [[ $(pane '#{alternate_on}') == 0 ]] || fail "the alternate screen is still on"
    [[ $(mouse_reporting) == 00 ]] || fail "mouse reporting left on"
}

# A printer command that stops reading early: the print fails as DOS reports a printer fault,
# and stderr says that the command did not take the whole job, although it exited with 0.
case_print_short() {
    make_long_print_build
    run_in_terminal "DOCVIEW_PRINTER='|head -c 100 >/dev/null' TERM=tmux-256color '$docview' LONG.EXE"
    wait_text "line 1"
    keys M-h
    wait_text "Printer ready? <y/n>:"
    keys y
    wait_exit
    screen_has "docview: printer command 'head -c 100 >/dev/null' stopped reading before the end" ||
        fail "the short print was not reported"
}

# SIGPIPE is ignored (a reader or printer command gone shows as a failed write): the viewer goes
# on, and Esc gives the terminal back as ever.
case_sigpipe_ignored() {
    restore_case eval 'kill_viewer PIPE; keys NPage; wait_top 24; keys Escape'
}
case_restore_sigterm() { restore_case kill_viewer TERM; }
case_restore_sighup() { restore_case kill_viewer HUP; }

# Every other signal that ends the viewer, crashes included, gives the terminal back before the
# signal takes its default action: the exit status is the signal's, stderr one line. In tmux the
# terminal's state is read back; under script, the bytes that reached the terminal.
case_restore_fatal_signals() {
    need script
    local sig status
    for sig in QUIT USR1 USR2 ALRM XCPU XFSZ SEGV BUS ILL FPE; do
        status=$((128 + $(kill -l "$sig")))
        stop_server
        start_shell
        keys "stty -g > before.txt; '$docview' SAMPLE.EXE 2>err.txt; echo EXIT=\$?" Enter
        wait_text "December 23"
        kill_viewer "$sig"
        wait_exit "$status"
        check_terminal_restored
        # (The shell may add its own report of the signal after it.)
        [[ $(head -n 1 err.txt) == "docview: "* && $(grep -c docview err.txt) == 1 ]] ||
            fail "SIG$sig: stderr: $(cat err.txt)"

        rm -f typescript.out
        # (The typescript's first line names the command: the page is waited for by a pattern
        # that the command itself does not match.)
        TERM=xterm-256color script -qfc "stty rows 25 cols 80; stty -g > before.txt
            '$docview' SAMPLE.EXE </dev/tty 2>err.txt & viewer=\$!
            until grep -q 'Decem[b]er 23' typescript.out; do sleep 0.02; done
            kill -$sig \$viewer; wait \$viewer; echo EXIT=\$?; stty -g > after.txt" \
            typescript.out </dev/null >/dev/null
        grep -qF "EXIT=$status" typescript.out || fail "SIG$sig: $(tail -c 200 typescript.out)"
        cmp -s before.txt after.txt || fail "SIG$sig: terminal modes not restored under script"
        # After the last entry to the alternate screen: its exit, the cursor, the mouse off.
        local tail
        tail=$(awk 'BEGIN { RS = "\033\\[\\?1049h" } END { print }' typescript.out)
        for sequence in $'\e[?1049l' $'\e[?25h' $'\e[?1002l' $'\e[?1006l'; do
            [[ $tail == *"$sequence"* ]] ||
                fail "SIG$sig: $(printf '%q' "$sequence") not sent: $(printf '%s' "$tail" | cat -v | tail -c 300)"
        done
    done
}

case_mouse() {
    start_viewer SAMPLE.EXE
    wait_top 0
    send_bytes '\e[<0;40;10M\e[<0;40;10m' # left click: PgDn
    wait_top 24
    send_bytes '\e[<64;40;10M' # wheel up: one row of upward motion, Up
    wait_top 23
    send_bytes '\e[<65;40;10M' # wheel down: Down
    wait_top 24
    send_bytes '\e[<0;40;10M' # left pressed and held: Up
    wait_top 23
    send_bytes '\e[<32;40;11M' # dragged down one row: Down
    wait_top 24
    send_bytes '\e[<0;40;11m'
    send_bytes '\e[<2;40;10M\e[<2;40;10m' # right click: Esc
    wait_exit
}

case_resize() {
    start_viewer SAMPLE.EXE -x 100 -y 30
    wait_text "December 23"
    # Centred: 2 rows and 10 columns of border around the PC's screen, in its border colour.
    wait_row 2 "          $(sample_line 0)"
    row_colours 0 | grep -qF $'\e[48;5;19m' || fail "border colour: $(row_colours 0 | cat -v)"
    tm resize-window -t t -x 60 -y 20
    wait_text "docview needs an 80x25 terminal"
    tm resize-window -t t -x 80 -y 25
    wait_top 0
    wait_row 24 "$status_line"
    keys Escape
    wait_exit
}

case_mono() {
    run_in_terminal "DOCVIEW_ADAPTER=mono TERM=tmux-256color '$docview' SAMPLE.EXE"
    wait_top 0
    # Attribute 0x4E is intense on the monochrome adapter; no colour but white on black.
    row_colours 24 | grep -qF $'\e[1m' || fail "status line not intense: $(row_colours 24 | cat -v)"
    tm capture-pane -p -e -t t | grep -qF '48;5;19' && fail "colour on a monochrome screen"
    keys f
    wait_until "the find prompt" eval '[[ $(row 24) != "$status_line" ]]'
    keys harbour Enter
    # The highlight on mono is 0xF0: reverse video.
    wait_until "the reverse match" page_colours_match $'\e\\[7m(\e\\[[0-9;]*m)*harbour'
    keys Escape
    wait_exit
}

case_idle() {
    start "exec env TERM=tmux-256color '$docview' SAMPLE.EXE"
    wait_top 0
    keys NPage
    wait_top 24
    local pid before after
    pid=$(pane '#{pane_pid}')
    before=$(cpu_ticks "$pid")
    sleep 2
    after=$(cpu_ticks "$pid")
    [[ $(process_state "$pid") == S ]] || fail "the idle viewer is in state $(process_state "$pid")"
    ((after - before <= 2)) || fail "the idle viewer used $((after - before)) ticks in 2 s"
    keys Escape
    wait_until "the viewer to end" eval '! tm has-session -t t 2>/dev/null'
}

case_stdin_redirected() {
    # Keys from a pipe, byte for byte: Alt-F as 0 and 0x21, y, Esc; the screen on the terminal.
    run_in_terminal "printf '\\000\\041y\\033' | TERM=tmux-256color '$docview' SAMPLE.EXE"
    wait_exit
    same_as_expected_copy SAMPLE.TXT || fail "the clone differs"
}

case_stdout_redirected() {
    # Pages through standard output go to the file; the screen shows the rest on the terminal.
    start_viewer "SAMPLE.EXE /s > out.txt"
    wait_row 24 "$status_line"
    wait_until "page text in the file" grep -qF "December 23" out.txt
    screen_lacks "December 23" || fail "page text on the screen although standard output is a file"
    keys Escape
    wait_exit
    # Without /s nothing is written to standard output.
    rm -f out.txt
    stop_server
    start_viewer "SAMPLE.EXE > out.txt"
    wait_top 0
    keys Escape
    wait_exit
    [[ -f out.txt && ! -s out.txt ]] || fail "direct video wrote to standard output"
}

case_no_terminal() {
    need setsid
    printf '\000\041y\033' | setsid -w "$docview" SAMPLE.EXE >out.txt 2>err.txt
    local rc=$?
    ((rc == 0)) || fail "exit code $rc: $(cat err.txt)"
    same_as_expected_copy SAMPLE.TXT || fail "the clone differs"
    # Only the clone's report reaches stderr.
    [[ $(cat err.txt) == "docview: SAMPLE.TXT: written, $(stat -c %s SAMPLE.TXT) bytes" ]] ||
        fail "stderr: $(cat err.txt)"
    grep -qF "$clone_question" out.txt || fail "the clone question is not in standard output"
    # Input that ends while the viewer waits ends it cleanly.
    rm -f SAMPLE.TXT
    printf '\000\121' | setsid -w "$docview" SAMPLE.EXE /s >out.txt 2>err.txt
    rc=$?
    ((rc == 0)) || fail "exit code $rc at end of input: $(cat err.txt)"
    grep -qF "and lay on the roofs like flour on a board." out.txt ||
        fail "the second page is not in standard output"
}

case_command_line() {
    local rc usage
    usage=$'\r\nCom File generated by PAGEPAK  V1.76.  Syntax:  ComFile [/s/c/p/h]   where /s=use std output,/c=wait for retrace,/p=pause mode,/h:hard copy.\r\nUnknown Parameter.'
    "$docview" SAMPLE.EXE /x >out.txt </dev/null
    rc=$?
    ((rc == 0)) || fail "usage error exit code $rc"
    cmp -s out.txt <(printf '%s' "$usage") || fail "usage text: $(cat -v out.txt)"
    # The tail is every word after the build, each after one space: " /s /x" means /s.
    "$docview" SAMPLE.EXE x/x >out.txt </dev/null
    cmp -s out.txt <(printf '%s' "$usage") || fail "' x/x' should be a usage error"

    # A usage error is one line naming the fault, exit 2.
    local args fault
    while IFS='|' read -r args fault; do
        # shellcheck disable=SC2086
        "$docview" $args >out.txt 2>err.txt </dev/null
        rc=$?
        ((rc == 2)) || fail "'docview $args': exit code $rc"
        [[ $(cat err.txt) == "docview: $fault; try 'docview --help'" && ! -s out.txt ]] ||
            fail "'docview $args': $(cat err.txt)"
    done <<'USAGE'
|no build given
--dos|no build given
--bogus SAMPLE.EXE|unknown option --bogus
--dos --dos SAMPLE.EXE|--dos is given twice
USAGE
    "$docview" --help >out.txt 2>err.txt </dev/null || fail "--help fails"
    grep -q '^usage: docview \[--dos\] BUILD' out.txt && ! [[ -s err.txt ]] ||
        fail "no usage on stdout with --help"
    "$docview" MISSING.EXE 2>err.txt </dev/null
    rc=$?
    ((rc == 1)) || fail "missing build: exit code $rc"
    [[ $(cat err.txt) == "docview: MISSING.EXE: cannot open: No such file or directory" ]] ||
        fail "missing build message: $(cat err.txt)"
    head -c 1000 "$build" >SHORT.EXE
    "$docview" SHORT.EXE 2>err.txt </dev/null
    rc=$?
    ((rc == 1)) || fail "damaged build: exit code $rc"
    [[ $(wc -l <err.txt) == 1 ]] && grep -q '^docview: SHORT.EXE: ' err.txt ||
        fail "damaged build message: $(cat err.txt)"
}

case_hard_copy() {
    # In the terminal: the question on the normal screen, which the viewer never takes over.
    start_shell
    keys "stty -g > before.txt; DOCVIEW_PRINTER=\"\$PWD/printer.out\" '$docview' SAMPLE.EXE /h" Enter
    wait_text "Printer ready? <y/n>:"
    [[ $(pane '#{alternate_on}') == 0 ]] || fail "the hard copy took the screen over"
    keys y
    check_terminal_restored
    cmp -s printer.out <(expected_hard_copy) || fail "the hard copy differs"
    # With no terminal, from redirected input, appending to the printer file.
    need setsid
    rm -f printer.out
    printf 'Y' | DOCVIEW_PRINTER="$work/printer.out" setsid -w "$docview" SAMPLE.EXE /h >out.txt
    [[ $(cat out.txt) == "Printer ready? <y/n>: " ]] || fail "question: $(cat out.txt)"
    cmp -s printer.out <(expected_hard_copy) || fail "the redirected hard copy differs"
}

case_print_pipe() {
    run_in_terminal "DOCVIEW_PRINTER='|cat > printed.out' TERM=tmux-256color '$docview' SAMPLE.EXE"
    wait_top 0
    keys M-h
    wait_text "Printer ready? <y/n>:"
    keys y
    wait_top 0
    wait_until "the printed copy" same_as_expected_copy printed.out
    keys Escape
    wait_exit
}

case_print_no_printer() {
    run_in_terminal "DOCVIEW_PRINTER= TERM=tmux-256color '$docview' SAMPLE.EXE"
    wait_top 0
    keys M-h
    wait_text "Printer ready? <y/n>:"
    keys y
    # The viewer reports the failed write as DOS does and ends; the reason follows on stderr.
    wait_exit
    screen_has "docview: no printer: DOCVIEW_PRINTER is empty" || fail "no reason given"
}

case_native() {
    if ! "$docpack" build --native "$sample" -o "$work/SAMPLE" --viewer "$docview" >/dev/null 2>&1; then
        skip "docpack build --native is not available"
    fi
    run_in_terminal "TERM=tmux-256color '$work/SAMPLE'"
    wait_top 0
    wait_row 24 "$status_line"
    keys Escape
    wait_exit
    stop_server
    # Every argument of a native build is a switch word.
    run_in_terminal "TERM=tmux-256color '$work/SAMPLE' /p"
    wait_text "Press Any Key to Continue"
    keys Escape
    wait_exit
    "$work/SAMPLE" /x >out.txt </dev/null
    grep -qF "Unknown Parameter." out.txt || fail "native usage error"
}

declare -F "case_$case" >/dev/null || fail "no such case"
"case_$case"
echo "PASS [$case]"
