#!/bin/sh
# Several builds in one run of docpack build: several sources, and a text too big for one build
# split by --split into parts cut at chapter headings, else after blank lines, else between
# lines. Every build gets its own output and clone name, or nothing is written; no line is lost.
# Usage: docpack_split_test.sh DOCPACK
docpack=$1
. "$(dirname "$0")/script_support.sh"

clone_of() { "$docpack" info "$1" | sed -n 's/^source_name: *//p'; }

# --- several sources ----------------------------------------------------------------------
mkdir book && cd book || exit 1
printf 'One\n' > chapter1.txt
printf 'Two\n' > chapter2.txt
"$docpack" build chapter1.txt chapter2.txt 2> err.txt || fail "two chapters: $(cat err.txt)"
[ "$(clone_of CHAPT1.EXE) $(clone_of CHAPT2.EXE)" = "CHAPT1.TXT CHAPT2.TXT" ] ||
    fail "two chapters: clone names $(clone_of CHAPT1.EXE) $(clone_of CHAPT2.EXE)"
"$docpack" extract CHAPT2.EXE | grep -qx Two || fail "CHAPT2.EXE does not carry chapter2.txt"
[ "$(grep -c '^docpack: CHAPT[12].EXE: .* of 60,205 bytes' err.txt)" -eq 2 ] ||
    fail "two chapters: no summary of each build: $(cat err.txt)"
cd .. || exit 1

# Sources whose builds would share a name: refused before anything is written.
while IFS='|' read -r sources options expected; do
    rm -rf clash && mkdir clash clash/sub
    for source in $sources; do printf 'text\n' > "clash/$source"; done
    before=$(ls -AR clash)
    # shellcheck disable=SC2086
    (cd clash && "$docpack" build $sources $options 2> ../err.txt)
    status=$?
    [ $status -eq 1 ] || fail "clash $sources: exit $status, expected 1"
    grep -qF -- "$expected" err.txt || fail "clash $sources: '$(cat err.txt)'"
    [ "$(ls -AR clash)" = "$before" ] || fail "clash $sources: wrote $(ls -AR clash)"
done <<'CLASHES'
introduction.txt introductory.txt||introduction.txt and introductory.txt would both have the clone name INTR~1.TXT
a.txt sub/a.txt||a.txt and sub/a.txt would both have the clone name A.TXT
a.txt A.EXE||a.txt and A.EXE would both be written to A.EXE
CLASHES
# A later source that is refused or cannot be read, once the first one's build is staged: the
# folder is left as it was, with nothing staged behind.
while IFS='|' read -r sources expected; do
    rm -rf late && mkdir late
    printf 'text\n' > late/a.txt && printf '%0200d\n' 0 > late/wide.txt
    before=$(folder_state late)
    # shellcheck disable=SC2086
    (cd late && "$docpack" build $sources --no-wrap 2> ../err.txt)
    status=$?
    [ $status -eq 1 ] && grep -qF -- "$expected" err.txt ||
        fail "late fault in $sources: exit $status, '$(cat err.txt)'"
    [ "$(folder_state late)" = "$before" ] || fail "late fault in $sources: left $(ls -A late)"
done <<'LATE'
a.txt wide.txt|docpack: wide.txt:1: 200 columns
a.txt missing.txt|docpack: missing.txt: cannot open
LATE

# --- --split ------------------------------------------------------------------------------
# A text of about 2.6 builds: 60 chapters, each a heading and 40 lines of some 64 bytes.
awk 'BEGIN { for (c = 1; c <= 60; c++) { print "# Chapter " c; for (l = 1; l <= 40; l++)
    printf "%s line %d of chapter %d, a line of text as a book has many of\n",
    (l % 8 == 0 ? "" : "and"), l, c } }' > book.txt
# The same without headings, in paragraphs of 8 lines; and without blank lines either.
grep -v '^#' book.txt | awk '{ print } NR % 8 == 0 { print "" }' > paragraphs.txt
grep -v '^#' book.txt > solid.txt
# Empty lines, too many for one build though their bytes would fit.
awk 'BEGIN { for (i = 1; i <= 40000; i++) print "" }' > many.txt

# Each row: SOURCE | OPTIONS | PARTS | what every part but the last must end or start with |
# the parts' name before their number (a derived name's ~1 gives way to the number)
while IFS='|' read -r source options parts cut stem; do
    rm -rf split && mkdir split && cp "$source" split/
    (cd split && eval "\"\$docpack\" build \"\$source\" --split $options" 2> err.txt) ||
        fail "split $source: $(cat split/err.txt)"
    : > joined.txt
    names=""
    n=1
    while [ $n -le "$parts" ]; do
        build="split/$stem$n.EXE"
        names="$names${names:+, }$stem$n.EXE"
        [ "$(clone_of "$build")" = "$stem$n.TXT" ] || fail "split $source: part $n's clone name"
        "$docpack" extract "$build" -o part.txt || fail "split $source: part $n does not open"
        [ "$(head -n 1 part.txt)" = "Part $n of $parts" ] ||
            fail "split $source: part $n begins '$(head -n 1 part.txt)'"
        if [ $n -lt "$parts" ]; then
            case $cut in
            heading) sed -n 2p part.txt | grep -q "^$(printf '\342\220\200')# Chapter" ;;
            blank) [ -z "$(tail -n 1 part.txt)" ] ;;
            *) true ;;
            esac || fail "split $source: part $n is not cut at a $cut"
        fi
        tail -n +2 part.txt >> joined.txt
        n=$((n + 1))
    done
    [ ! -e "split/$stem$n.EXE" ] || fail "split $source: more than $parts parts"
    # The chapter marks aside, the parts hold the text, every line of it, in order.
    sed "s/^$(printf '\342\220\200')//" joined.txt | cmp -s - "$source" ||
        fail "split $source: the parts do not hold the text"
    grep -qF "$source: too big for one build, split into $parts: $names" split/err.txt ||
        fail "split $source: names not printed: $(cat split/err.txt)"
    ! grep -q '~1' split/err.txt || fail "split $source: a name not used is printed: $(cat split/err.txt)"
done <<'SPLITS'
book.txt|--chapters '^# '|3|heading|BOOK
paragraphs.txt||3|blank|PARA
solid.txt||3|line|SOLID
many.txt||2|blank|MANY
SPLITS

# Each part's summary counts its own lines and chapters; what an option changed in the text is
# said once, with the parts' names. Here one wide line, in part 1, and one heading, in part 1.
sed '2s/$/, and more words that take this line past the last column/' book.txt > wide.txt
"$docpack" build wide.txt --split --chapters '^# Chapter 1$' 2> err.txt || fail "wide: $(cat err.txt)"
grep -qx 'docpack: WIDE2.EXE: .*, 0 chapters marked' err.txt ||
    fail "wide: part 2 claims a change or a pattern that matched nothing: $(cat err.txt)"
grep -qx 'docpack: wide.txt: too big .*: WIDE1.EXE, WIDE2.EXE, WIDE3.EXE; --wrap: 1 line wrapped at 80 columns (--no-wrap keeps them)' err.txt ||
    fail "wide: the change is not said once for the text: $(cat err.txt)"

# A text that fits is one build, as without --split; a part of each run goes to its own -o.
printf 'short\n' > short.txt
"$docpack" build short.txt --split 2> /dev/null && [ "$("$docpack" extract SHORT.EXE)" = short ] ||
    fail "a short text with --split is not one build SHORT.EXE"
# Texts at the edge: they fit one build, though not one part with its "Part N of M" line; and
# a little more, which does not. Each row: how many lines, the line, its last line, the builds.
while IFS='|' read -r lines line last parts; do
    rm -rf edge && mkdir edge
    awk -v n="$lines" -v l="$line" -v e="$last" 'BEGIN { for (i = 1; i < n; i++) print l; print e }' \
        > edge/edge.txt
    (cd edge && "$docpack" build edge.txt --split 2> /dev/null) || fail "edge $lines: refused"
    made=$(cd edge && ls ./*.EXE | wc -l)
    [ "$made" -eq "$parts" ] || fail "edge of $lines lines: $made builds, expected $parts"
done <<EDGES
753|$(printf '%079d' 0)|$(printf '%030d' 0)|1
753|$(printf '%079d' 0)|$(printf '%050d' 0)|2
32767|||1
32768|||2
EDGES
mkdir out
"$docpack" build solid.txt --split -o out/solid.exe 2> /dev/null &&
    [ "$(ls out | tr '\n' ' ')" = "solid1.exe solid2.exe solid3.exe " ] ||
    fail "--split with -o: $(ls out)"
# Native parts: each its own program, the viewer with that part's build after it.
"$docpack" build solid.txt --split --native --viewer /bin/true -o out/prog 2> err.txt ||
    fail "--split --native: $(cat err.txt)"
n=1
for part in out/prog1 out/prog2 out/prog3; do
    cmp -s -n "$(wc -c < /bin/true)" /bin/true "$part" && [ -x "$part" ] &&
        [ "$("$docpack" extract "$part" | head -n 1)" = "Part $n of 3" ] ||
        fail "--split --native: $part is not the viewer with part $n"
    n=$((n + 1))
done
"$docpack" build solid.txt --split -o - > /dev/null 2> err.txt
[ $? -eq 1 ] && grep -q 'would both be written to standard output' err.txt ||
    fail "--split to standard output: $(cat err.txt)"

# The parts are staged as they are made and put in place only when every one is: a run that
# fails or is stopped after some are staged leaves the folder as it was, old parts included,
# and nothing staged behind.
rm -rf kept && mkdir kept
printf 'old part\n' > kept/SOLID1.EXE && printf 'old part\n' > kept/SOLID2.EXE
mkdir kept/SOLID3.EXE
before=$(folder_state kept)
"$docpack" build solid.txt --split -o kept/SOLID.EXE 2> err.txt
status=$?
[ $status -eq 1 ] && grep -qx 'docpack: kept/SOLID3.EXE: Is a directory' err.txt ||
    fail "a folder at a part's name: exit $status, '$(cat err.txt)'"
! grep -q 'SOLID1.EXE: ' err.txt || fail "a part told as written: $(cat err.txt)"
[ "$(folder_state kept)" = "$before" ] || fail "a folder at a part's name changed the folder"
# A signal while the parts wait to be placed: here the first waits to be written through the
# FIFO at its name, every other part staged.
rmdir kept/SOLID3.EXE && rm kept/SOLID1.EXE && mkfifo kept/SOLID1.EXE
before=$(folder_state kept)
term_while_staged kept "$docpack" build solid.txt --split -o kept/SOLID.EXE
[ "$status" -eq 143 ] || fail "--split stopped by SIGTERM: exit $status"
[ "$(folder_state kept)" = "$before" ] || fail "SIGTERM changed the folder: $(ls -A kept)"
# A disk that fills while the parts are staged (a small tmpfs, where this may mount one).
mkdir full
if mount -t tmpfs -o size=128k tmpfs full 2> /dev/null; then
    printf 'old part\n' > full/SOLID1.EXE
    before=$(folder_state full)
    "$docpack" build solid.txt --split -o full/SOLID.EXE 2> err.txt
    status=$?
    [ $status -eq 1 ] && grep -q '^docpack: full/SOLID[23].EXE: cannot write: No space left' err.txt ||
        fail "a full disk: exit $status, '$(cat err.txt)'"
    [ "$(folder_state full)" = "$before" ] || fail "a full disk changed the folder: $(ls -A full)"
    umount full
else
    echo "docpack split: no tmpfs could be mounted, so the full disk is not tried"
fi

finish
echo "docpack split: all checks passed"
