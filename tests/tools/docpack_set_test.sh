#!/bin/sh
# docpack set: plans read into the exact builds they describe or refused with the exact message
# (plan file:line) and nothing written; a plan made over 40 chapters in 30 days holding every
# chapter once, in order, the days near the same size; a chapter larger than a build split at
# blank lines; and the set folder as `docpack info` lists it.
# Usage: docpack_set_test.sh DOCPACK DOCVIEW
docpack=$1
docview=$2
. "$(dirname "$0")/script_support.sh"

bar=$(printf '\342\224\202')  # the help box's side

# A source of a few lines before the first heading, three numbered chapters and a titled one.
printf '%s\n' 'A preface.' '' 'Chapter 1' 'Alpha.' '' 'Chapter 2' 'Beta.' 'Chapter 3' 'Gamma.' \
    'Epilogue' 'The end.' >book.txt
header='source: book.txt
chapters: ^(Chapter [0-9]+|Epilogue)$
start: 2026-11-01'

# plan_case NAME DAYS STATUS MESSAGE: the plan of `header` and the DAYS lines (\n between days)
# ends with STATUS, and MESSAGE is the first line on stderr ("" for none); nothing is written
# unless it succeeds.
plan_case() {
    rm -rf out && printf '%s\n' "$header" >plan.txt && printf "$2\n" >>plan.txt
    # Messages that name a character show it as a UTF-8 terminal does.
    LC_ALL=C.UTF-8 "$docpack" set plan.txt -o out >stdout 2>stderr
    status=$?
    [ "$status" -eq "$3" ] || fail "$1: exit $status, not $3: $(cat stderr)"
    if [ -n "$4" ]; then
        [ "$(head -n 1 stderr)" = "docpack: $4" ] || fail "$1: said '$(head -n 1 stderr)'"
    fi
    if [ "$3" -ne 0 ] && [ -e out ]; then fail "$1: wrote $(ls out)"; fi
}

plan_case "whole book" '1  lines 1-2; Chapter 1-2\n2  Chapter 3; Epilogue' 0 \
    "2 days, NOV01.EXE to NOV02.EXE and index.html, in out"
# Day 1's text: the date heading centred, three blanks, each section (headings marked, text
# lines after a TAB), a blank between sections and at the end.
{
    printf '\t\t\t\t   November 1\n \n \n \n'
    printf '\tA preface.\n \n'
    printf '\t \342\220\200Chapter 1\n\tAlpha.\n \n\t \342\220\200Chapter 2\n\tBeta.\n \n'
} >want1.txt
"$docpack" extract out/NOV01.EXE -o got1.txt && cmp -s got1.txt want1.txt ||
    fail "day 1's text: $(cat got1.txt)"
# Without a title in the plan, the first source's name heads each day's help box.
"$docpack" extract --help-box out/NOV01.EXE | sed -n 2p | grep -q "^$bar *book *$bar\$" ||
    fail "day 1's help box title: $("$docpack" extract --help-box out/NOV01.EXE | sed -n 2p)"
"$docpack" set plan.txt -o titled --title 'Of the book' 2>/dev/null &&
    "$docpack" extract --help-box titled/NOV02.EXE | sed -n 2p | grep -q "^$bar *Of the book *$bar\$" &&
    grep -q '<title>Of the book</title>' titled/index.html || fail "--title does not reach the set"
"$docpack" info out/NOV02.EXE >info2.txt
[ "$(sed -n 's/^source_name: *//p' info2.txt)" = NOV02.TXT ] || fail "day 2's clone name"
[ "$(ls out)" = "$(printf '%s\n' NOV01.EXE NOV02.EXE index.html)" ] || fail "outputs: $(ls out)"
# Written with CR LF line ends, or CR alone (the last line ended by a CR at the end of the file),
# the plan makes the same builds.
for ends in crlf cr; do
    if [ "$ends" = crlf ]; then sed 's/$/\r/' plan.txt >plan-$ends.txt; else tr '\n' '\r' <plan.txt >plan-$ends.txt; fi
    "$docpack" set plan-$ends.txt -o out-$ends >/dev/null 2>&1 || fail "plan with $ends ends refused"
    for day in NOV01.EXE NOV02.EXE; do
        cmp -s out/$day out-$ends/$day || fail "plan with $ends ends: $day differs"
    done
done

plan_case "unknown heading" '1  Chapter 1-3; Chapter 9; Epilogue; lines 1-2' 1 \
    "plan.txt:4: no heading 'Chapter 9' in book.txt"
plan_case "unknown title" '1  lines 1-2; Chapter 1-3; Prologue' 1 \
    "plan.txt:4: no heading 'Prologue' in book.txt"
plan_case "range backwards" '1  lines 1-2; Chapter 3-1; Epilogue' 1 \
    "plan.txt:4: 'Chapter 3-1' runs backwards; write Chapter 1-3"
plan_case "lines backwards" '1  lines 2-1; Chapter 1-3; Epilogue' 1 \
    "plan.txt:4: 'lines 2-1' runs backwards"
plan_case "lines past the end" '1  lines 1-2; Chapter 1-3; Epilogue\n2  lines 11-12' 1 \
    "plan.txt:5: 'lines 11-12': book.txt has 11 lines"
plan_case "day twice" '1  lines 1-2; Chapter 1-2\n2026-11-01  Chapter 3; Epilogue' 1 \
    "plan.txt:5: day 2026-11-01 is planned twice (also on line 4)"
plan_case "no day" 'Tuesday  Chapter 1' 1 \
    "plan.txt:4: 'Tuesday  Chapter 1' is neither 'KEY: VALUE' (source, chapters, title, start, heading, name) nor a day"
plan_case "title without a glyph" 'title: Smile \360\237\230\200\n1  lines 1-2; Chapter 1-3; Epilogue' 1 \
    "plan.txt: title: U+1F600 '😀' cannot be shown in the help box"
plan_case "bad date" '2026-02-30  Chapter 1' 1 \
    "plan.txt:4: '2026-02-30' is no day number or date (YYYY-MM-DD)"
plan_case "left out" '1  Chapter 1-3; Epilogue' 1 \
    "warning: plan.txt:4: 'the text before the first heading' is left out"
plan_case "used twice" '1  lines 1-2; Chapter 1-2\n2  Chapter 2-3; Epilogue' 1 \
    "warning: plan.txt:5: 'Chapter 2' is used again (also on line 4)"
plan_case "used again, named backwards" '1  lines 1-2; Chapter 3; Chapter 2; Chapter 3; Epilogue\n2  Chapter 1' 1 \
    "warning: plan.txt:4: 'Chapter 3' is used again on this line"
grep -qx 'docpack: plan.txt: nothing written; --allow-gaps makes the set as planned' stderr ||
    fail "a repeat does not say how to accept it: $(cat stderr)"
# Each stretch that no day holds is told apart, not one span from the first to the last.
printf '%s\n' one two three four five >five.txt
printf 'source: five.txt\nchapters: ^Chapter\nstart: 2026-11-01\n1  lines 2-2; lines 4-4\n' >gaps.txt
"$docpack" set gaps.txt -o gapped --allow-gaps 2>stderr || fail "a plan with gaps: $(cat stderr)"
for lines in 1-1 3-3 5-5; do
    printf "docpack: warning: gaps.txt:4: lines %s of five.txt ('the text before the first heading') are left out\n" "$lines"
done >want_gaps.txt
grep warning stderr | cmp -s - want_gaps.txt || fail "the gaps told: $(cat stderr)"
# Only the first twenty faults of each kind are listed, the rest counted: 25 chapters left out,
# and a day of 26 characters that no build holds, or that --replace replaces.
awk 'BEGIN { for (c = 1; c <= 26; c++) print "Chapter " c "\n\342\202\254" }' >many.txt
while IFS='|' read -r day options listed more; do
    printf 'source: many.txt\nchapters: ^Chapter\nstart: 2026-11-01\n1  %s\n' "$day" >many_plan.txt
    # shellcheck disable=SC2086
    "$docpack" set many_plan.txt -o many $options 2>stderr
    [ "$(grep -c "$listed" stderr)" -eq 20 ] && grep -qx "docpack: $more" stderr ||
        fail "$day $options: faults listed: $(cat stderr)"
done <<'EOF_MANY'
Chapter 1|--allow-gaps --replace|^docpack: warning: many_plan.txt:4: 'Chapter [0-9]*' is left out$|and 5 more
Chapter 1-26||^docpack: many.txt:[0-9]*:1: U+20AC .* has no code page 437 byte|and 6 more
Chapter 1-26|--replace|^docpack: warning: many.txt:[0-9]*:1: U+20AC .* replaced|warning: and 6 more
EOF_MANY
# A docpack with no viewer beside it, so that only the one given with --viewer can be used.
mkdir lone && cp "$docpack" lone/docpack
lone/docpack set plan.txt -o out --allow-gaps --native --viewer "$docview" 2>stderr &&
    [ -f out/NOV02.EXE ] || fail "--allow-gaps does not make the set: $(cat stderr)"
# --native adds each day's native build, the same build after the viewer.
"$docpack" extract out/NOV02 -o native2.txt && "$docpack" extract out/NOV02.EXE | cmp -s - native2.txt &&
    "$docpack" info out/NOV02 | grep -qx 'native: *yes' || fail "day 2's native build"

# A character that no build can hold, named at its line and column in the source.
printf '%s\n' 'Chapter 1' 'one' 'Chapter 2' 'a price in €' >euro.txt
header='source: euro.txt
chapters: ^Chapter
start: 2026-11-01'
plan_case "no byte" '1  Chapter 1\n2  Chapter 2' 1 \
    "euro.txt:4:12: U+20AC '€' has no code page 437 byte; replace it, or use --translit for the nearest spelling or --replace for a '?' (day NOV02)"
# A source in Latin-1: the first byte that is no UTF-8 says how to convert it (set has no --raw).
printf 'Chapter 1\ncaf\351\nna\357ve\n' >latin1.txt
header='source: latin1.txt
chapters: ^Chapter
start: 2026-11-01'
plan_case "Latin-1" '1  Chapter 1' 1 \
    "latin1.txt:2:4: invalid UTF-8 (byte 0xE9); if the file is Latin-1 or Windows-1252, convert it first: iconv -f CP1252 -t UTF-8; if it is code page 437: iconv -f CP437 -t UTF-8 (day NOV01)"
[ "$(sed -n 2p stderr)" = "docpack: latin1.txt:3:3: invalid UTF-8 (byte 0xEF) (day NOV01)" ] ||
    fail "Latin-1: the hint is repeated: $(cat stderr)"
# A made plan lives in the set's folder; its problems still name the source as it was given.
"$docpack" set euro.txt --days 2 --start 2026-11-01 --chapters '^Chapter' -o made-euro 2>stderr
grep -q "^docpack: euro.txt:4:12: U+20AC" stderr || fail "a made plan's problem: $(cat stderr)"
# The single-text build's options reach every day: an escape sequence is refused at its source
# line unless --strip-escapes drops it, and a long line is wrapped at 80 unless --no-wrap.
printf 'Chapter 1\n\033[1mBold\033[0m %s\n' "$(printf 'word %.0s' $(seq 1 20))end" >opts.txt
printf 'source: opts.txt\nchapters: ^Chapter\n2026-11-01  Chapter 1\n' >opts-plan.txt
"$docpack" set opts-plan.txt -o opts 2>stderr && fail "an escape sequence is built"
grep -q '^docpack: opts.txt:2:1: ' stderr || fail "the escape is not named at its line: $(cat stderr)"
# What the options changed in the days is said once, on the set's line, as build says it.
while IFS='|' read -r options lines changes; do
    rm -rf opts
    # shellcheck disable=SC2086
    "$docpack" set opts-plan.txt -o opts $options 2>stderr || fail "$options: $(cat stderr)"
    "$docpack" extract opts/NOV01.EXE | grep -c '^	.*word' >count.txt
    [ "$(cat count.txt)" = "$lines" ] || fail "$options: the line is $(cat count.txt) lines"
    "$docpack" extract opts/NOV01.EXE | grep -q '^	Bold word' || fail "$options: the escape stays"
    [ "$(tail -n 1 stderr)" = "docpack: 1 day, NOV01.EXE and index.html, in opts$changes" ] ||
        fail "$options: said $(cat stderr)"
done <<'OPTIONS'
--strip-escapes|2|; --strip-escapes: 2 escape sequences dropped, --wrap: 1 line wrapped at 80 columns (--no-wrap keeps them)
--strip-escapes --no-wrap|1|; --strip-escapes: 2 escape sequences dropped
OPTIONS
grep -q '^docpack: warning: opts.txt:2: 116 columns, wider than the screen' stderr ||
    fail "a line kept wider than the screen is not told: $(cat stderr)"
# A character replaced is a warning at its source line and column, and counted.
printf 'Chapter 1\nsmile \360\237\230\200 here\n' >emoji.txt
printf 'source: emoji.txt\nchapters: ^Chapter\n2026-11-01  Chapter 1\n' >emoji-plan.txt
LC_ALL=C.UTF-8 "$docpack" set emoji-plan.txt -o emoji --replace 2>stderr || fail "--replace: $(cat stderr)"
[ "$(cat stderr)" = "docpack: warning: emoji.txt:2:7: U+1F600 '😀' replaced by '?' (day NOV01)
docpack: 1 day, NOV01.EXE and index.html, in emoji; --replace: 1 character replaced by '?'" ] ||
    fail "--replace in a set: $(cat stderr)"

# The header's faults.
header='source: missing.txt
chapters: ^Chapter'
plan_case "missing source" '1  Chapter 1' 1 ""
grep -q '^docpack: plan.txt:1: .*missing.txt' stderr || fail "missing source: $(cat stderr)"
# A source, or a made plan's source, in UTF-16 is named as such, not as text without headings.
iconv -f UTF-8 -t UTF-16 euro.txt >wide16.txt
header='source: wide16.txt
chapters: ^Chapter'
plan_case "UTF-16 source" '1  Chapter 1' 1 \
    "plan.txt:1: wide16.txt: the text is UTF-16, not UTF-8; convert it first: iconv -f UTF-16 -t UTF-8"
"$docpack" set wide16.txt --days 2 --start 2026-11-01 --chapters '^Chapter' -o u16 2>stderr
[ "$(cat stderr)" = "docpack: wide16.txt: the text is UTF-16, not UTF-8; convert it first: iconv -f UTF-16 -t UTF-8" ] ||
    fail "UTF-16 made plan: $(cat stderr)"
header='source: euro.txt
chapters: ^Chapter
name: {MON}{day}'
plan_case "unknown field" '2026-11-01  Chapter 1' 1 \
    "plan.txt:3: name '{MON}{day}': {day} is none of {Month} {Mon} {MON} {mm} {d} {dd} {yyyy} {Weekday} {n}"
header='source: euro.txt
chapters: ^Chapter
name: DAY'
plan_case "one name for two days" '2026-11-01  Chapter 1\n2026-11-02  Chapter 2' 1 \
    "plan.txt:5: day 2026-11-02 is named DAY as the day on line 4 is; 'name:' needs a field that tells them apart"
header='source: euro.txt
chapters: ^Chapter'
plan_case "day without start" '1  Chapter 1' 1 \
    "plan.txt:3: day 1 is counted from a start date: add 'start: YYYY-MM-DD' to the header, or write the day as YYYY-MM-DD"

# A day larger than a build, by how much: 1,000 text lines of 70 bytes with their TAB.
awk 'BEGIN { print "Chapter 1"; for (i = 0; i < 1000; ++i) printf "%069d\n", i }' >big.txt
header='source: big.txt
chapters: ^Chapter
start: 2026-11-01'
plan_case "too large" '1  Chapter 1' 1 \
    "plan.txt:4: day NOV01 takes 71,039 bytes of text, 10,834 more than the 60,205 a build holds; move a section to another day"
# Every fault in one list: a day too large is named beside another day's fault, and a day
# planned again after a faulty line of the same day is still seen as twice.
plan_case "faults and size" '1  Chapter 9\n2  Chapter 1\n1  Chapter 1' 1 \
    "plan.txt:4: no heading 'Chapter 9' in big.txt"
[ "$(sed -n '2,3s/^docpack: //p' stderr)" = "plan.txt:6: day 1 is planned twice (also on line 4)
plan.txt:5: day NOV02 takes 71,039 bytes of text, 10,834 more than the 60,205 a build holds; move a section to another day" ] ||
    fail "faults and size: $(cat stderr)"

# --- a plan made for the author -------------------------------------------------------------
# 40 chapters: ten times a long one and two short ones, then ten long ones; each long chapter
# is one day's worth, two short ones another.
awk 'BEGIN {
    for (c = 1; c <= 40; ++c) {
        lines = (c <= 30 && c % 3 != 1) ? 10 : 20
        printf "Lesson %d\n", c
        for (i = 0; i < lines; ++i) print "Some words of text that fill a line of the part."
    }
}' >lessons.txt
"$docpack" set lessons.txt --days 30 --start 2026-11-01 --chapters '^Lesson [0-9]+$' -o made \
    2>stderr || fail "made plan: $(cat stderr)"
[ "$(grep -c '^[0-9]' made/PLAN.txt)" -eq 30 ] || fail "PLAN.txt has no 30 days"
"$docpack" info made >days.txt || fail "info of the made set"
[ "$(wc -l <days.txt)" -eq 30 ] || fail "info lists $(wc -l <days.txt) days"
# The fill figures stand in one column whatever the headings' width, counted in characters.
sed 's/^heading: .*/heading: Día {d} · {Weekday}, {d} {Month} {yyyy}/' made/PLAN.txt >made/long.txt
"$docpack" set made/long.txt -o long 2>stderr || fail "long headings: $(cat stderr)"
"$docpack" info long >long.txt || fail "info of long headings"
[ "$(while read -r row; do
    printf '%s\n' "${row%%%*}" | iconv -f UTF-8 -t UTF-32LE | wc -c
done <long.txt | sort -u | wc -l)" -eq 1 ] || fail "info's columns do not line up: $(cat long.txt)"
# Every chapter once, in order, each day in one build.
sed 's/.*%  //' days.txt | tr ';' '\n' | sed 's/^ *//' >chapters.txt
seq 1 40 | sed 's/^/Lesson /' | cmp -s - chapters.txt || fail "made days hold: $(cat chapters.txt)"
for build in made/*.EXE; do
    "$docpack" info "$build" | sed -n 's/^text bytes: *\([0-9]*\) .*/\1/p'
done | sort -n >sizes.txt
shortest=$(head -n 1 sizes.txt)
longest=$(tail -n 1 sizes.txt)
[ $((longest * 2)) -le $((shortest * 3)) ] || fail "made days of $shortest to $longest bytes"
# The plan that was written makes the same set again.
"$docpack" set made/PLAN.txt -o again 2>/dev/null || fail "the written plan"
for build in made/*.EXE; do
    cmp -s "$build" "again/${build#made/}" || fail "the written plan gives another $build"
done
# A made plan many chunks long, its day lines far longer than one (every blank line a chapter
# named by its lines), is read back from where it was written: its days and their labels on the
# index page are those of the same plan read as the author's.
awk 'BEGIN { for (i = 0; i < 12000; i++) print "" }' >empty-lines.txt
"$docpack" set empty-lines.txt --days 2 --start 2026-11-01 --chapters '^' -o chunked 2>stderr ||
    fail "a long made plan: $(cat stderr)"
[ "$(wc -c <chunked/PLAN.txt)" -gt 200000 ] || fail "the long plan is $(wc -c <chunked/PLAN.txt) bytes"
grep -q 'lines 11999-11999; lines 12000-12000$' chunked/PLAN.txt || fail "the long plan's last day"
"$docpack" set chunked/PLAN.txt -o chunked-again 2>/dev/null || fail "the long plan read back"
for file in chunked/*.EXE chunked/index.html; do
    cmp -s "$file" "chunked-again/${file#chunked/}" || fail "the long plan read back gives another $file"
done
grep -q 'lines 6000-6000' chunked/index.html || fail "the long plan's labels: $(head -c 300 chunked/index.html)"

# Days a year apart would share a name of month and day; a made plan counts them instead.
seq 1 366 | sed 's/^/Lesson /; a\
text' >year.txt
"$docpack" set year.txt --days 366 --start 2027-01-01 --chapters '^Lesson' -o year 2>stderr &&
    [ -f year/DAY1.EXE ] && [ -f year/DAY366.EXE ] && [ ! -e year/JAN01.EXE ] ||
    fail "a year and a day: $(cat stderr) $(ls year | head -3)"

# A chapter larger than a build is split at blank lines, and the plan says where.
awk 'BEGIN {
    print "Lesson 1"; print "short"
    print "Lesson 2"
    for (s = 0; s < 12; ++s) { for (i = 0; i < 100; ++i) printf "%060d\n", i; print "" }
    print "Lesson 3"; print "short"
}' >huge.txt
"$docpack" set huge.txt --days 3 --start 2026-11-01 --chapters '^Lesson' -o split 2>stderr ||
    fail "split plan: $(cat stderr)"
grep -q "^# 'Lesson 2' is larger than one build, so it is split at blank lines into lines 3-" \
    split/PLAN.txt || fail "the plan does not say Lesson 2 is split: $(cat split/PLAN.txt)"
[ "$(ls split/*.EXE | wc -l)" -eq 3 ] || fail "split set: $(ls split)"
# A chapter of 40,000 blank lines may be cut after any of them; the cut is found without
# converting the part again for each one.
{ echo "Lesson 1"; awk 'BEGIN { for (i = 0; i < 40000; i++) print "" }'; } >blanks.txt
"$docpack" set blanks.txt --days 2 --start 2026-11-01 --chapters '^Lesson' -o blanks 2>stderr ||
    fail "blank lines plan: $(cat stderr)"
grep -q "^# 'Lesson 1' is larger than one build, so it is split at blank lines into lines \
1-30053 and lines 30054-40001\.\$" blanks/PLAN.txt || fail "blank lines cut: $(grep '^#' blanks/PLAN.txt)"
# Headings that would read as other sections in the plan (a ';' in NAME of NAME N, NAME
# "lines") are named by their lines.
printf 'Chapter 1\na\nChapter 2; Part 1\nb\nlines 3\nc\n' >odd.txt
"$docpack" set odd.txt --days 3 --start 2026-11-01 --chapters '^(Chapter|lines)' -o odd 2>stderr ||
    fail "odd headings plan: $(cat stderr)"
[ "$(sed -n 's/^[23]   //p' odd/PLAN.txt | tr '\n' ,)" = "lines 3-4,lines 5-6," ] ||
    fail "odd headings named: $(grep '^[0-9]' odd/PLAN.txt)"
# A run of chapters Part 1-2 beside a heading titled so is named chapter by chapter.
printf 'Part 1\na\nPart 2\nb\nPart 1-2\nc\n' >runs.txt
"$docpack" set runs.txt --days 1 --start 2026-11-01 --chapters '^Part' -o runs 2>stderr ||
    fail "a run beside its title: $(cat stderr)"
grep -qx '1   Part 1; Part 2; Part 1-2' runs/PLAN.txt || fail "runs named: $(grep '^1' runs/PLAN.txt)"
# NAME N finds a heading whose number has leading zeros, the first in the source when two have
# it; a made plan names those by their titles.
printf '%s\n' 'Psalm 1' a 'Psalm 02' b 'Psalm 003' c 'Psalm 3' d 'Psalm 4' e >psalms.txt
header='source: psalms.txt
chapters: ^Psalm
start: 2026-11-01'
plan_case "numbers with zeros" '1  Psalm 1-3; Psalm 3; Psalm 4' 0 ""
[ "$("$docpack" extract out/NOV01.EXE | sed -n 's/^\t \xe2\x90\x80//p' | tr '\n' ,)" = \
    "Psalm 1,Psalm 02,Psalm 003,Psalm 3,Psalm 4," ] ||
    fail "numbers with zeros: $("$docpack" extract out/NOV01.EXE)"
"$docpack" set psalms.txt --days 2 --start 2026-11-01 --chapters '^Psalm' -o psalms 2>stderr ||
    fail "numbers with zeros made: $(cat stderr)"
[ "$(sed -n 's/^[12]   //p' psalms/PLAN.txt | tr '\n' ,)" = "Psalm 1-2,Psalm 003; Psalm 3; Psalm 4," ] ||
    fail "numbers with zeros named: $(grep '^[0-9]' psalms/PLAN.txt)"
"$docpack" set huge.txt --days 40 --start 2026-11-01 --chapters '^Lesson' -o few 2>stderr
[ "$(cat stderr)" = "docpack: huge.txt has 4 chapters, fewer than the 40 days; plan fewer days, or give --chapters a pattern that finds more headings" ] ||
    fail "too many days: $(cat stderr)"
# A source larger than the days hold is refused with what it takes: one whose bytes alone are
# past the builds, and one whose chapters fit no fewer days, each filled as far as it goes.
awk 'BEGIN { for (i = 0; i < 30000; i++) print "x" }' >xs.txt
awk 'BEGIN { for (c = 1; c <= 3; c++) { print "Lesson " c; for (i = 0; i < 6000; i++) print "line" } }' \
    >thirds.txt
while IFS='|' read -r source pattern days hold want; do
    "$docpack" set "$source" --days "$days" --start 2026-11-01 --chapters "$pattern" -o large 2>stderr &&
        fail "$source: made in too few days"
    [ "$(cat stderr)" = "docpack: $source takes $want bytes in builds of 60,116: more than $days $hold; it needs at least 3 days" ] ||
        fail "$source in too few days: $(cat stderr)"
    [ ! -e large ] || fail "$source in too few days: something written"
done <<'EOF_CASES'
xs.txt|^x|2|days hold|150,000
xs.txt|^x|1|day holds|150,000
thirds.txt|^Lesson|2|days hold|108,036
EOF_CASES

# A heading is named by its line with the blanks trimmed and each run of blanks made one; the
# day shows it trimmed, its runs kept.
printf '  Part   Two  \nText.\nChapter\t 4\nMore.\n' >spaced.txt
printf 'source: spaced.txt\nchapters: (Part|Chapter)\nstart: 2026-11-01\n\n1 Part Two\n2 Chapter 4\n' \
    >spaced_plan.txt
"$docpack" set spaced_plan.txt -o spaced 2>stderr || fail "headings with runs of blanks: $(cat stderr)"
printf '\t\t\t\t   November 1\n \n \n \n\t \342\220\200Part   Two\n\tText.\n \n' >want_spaced.txt
"$docpack" extract spaced/NOV01.EXE -o got_spaced.txt && cmp -s got_spaced.txt want_spaced.txt ||
    fail "a heading with runs of blanks: $(cat got_spaced.txt)"
"$docpack" extract spaced/NOV02.EXE | grep -q '^	More\.$' || fail "Chapter 4 by its number"

# Ranges of lines that follow one another are laid out and listed each as a section of its own.
printf '%s\n' 'source: book.txt' 'chapters: ^Chapter' 'start: 2026-11-01' \
    '1  lines 1-1; lines 2-2 ;; lines 3-4' >ranges_plan.txt
"$docpack" set ranges_plan.txt -o ranges --allow-gaps 2>/dev/null || fail "ranges one after another"
printf '\t\t\t\t   November 1\n \n \n \n\tA preface.\n \n \n \n\t \342\220\200Chapter 1\n\tAlpha.\n \n' \
    >want_ranges.txt
"$docpack" extract ranges/NOV01.EXE -o got_ranges.txt && cmp -s got_ranges.txt want_ranges.txt ||
    fail "ranges one after another: $(cat got_ranges.txt)"
grep -q 'title="November 1: lines 1-1; lines 2-2; lines 3-4"' ranges/index.html ||
    fail "ranges one after another in the index"

# Each day is written as it is built, out of sight, and the folder changes only when every day
# is made: a day found too big halfway, a folder where the index goes, or a signal leaves the
# folder as it was, with nothing staged left behind.
# folder_state DIR: every name in DIR, hidden ones too, with its content's checksum or its type.
folder_state() {
    (cd "$1" && for f in $(ls -A); do
        if [ -f "$f" ]; then echo "$f $(cksum <"$f")"; else echo "$f $(stat -c %F "$f")"; fi
    done)
}
awk 'BEGIN { for (c = 1; c <= 40; c++) { print "Lesson " c;
    for (i = 0; i < 800; i++) print "a line of lesson " c " to fill a good part of a day" } }' \
    >fill.txt
printf 'source: fill.txt\nchapters: ^Lesson\nstart: 2026-11-01\n\n1 Lesson 1\n2 Lesson 2\n' \
    >kept_plan.txt
"$docpack" set kept_plan.txt -o kept --allow-gaps 2>/dev/null || fail "the set to keep"
before=$(folder_state kept)
printf 'source: fill.txt\nchapters: ^Lesson\nstart: 2026-11-01\n\n1 Lesson 3\n2 Lesson 4-5\n' \
    >big_plan.txt
"$docpack" set big_plan.txt -o kept --allow-gaps 2>stderr && fail "a day too big is built"
grep -q '^docpack: big_plan.txt:6: day NOV02 takes .* bytes of text' stderr ||
    fail "a day too big: $(cat stderr)"
[ "$(folder_state kept)" = "$before" ] || fail "a day too big changed the folder: $(ls -A kept)"
"$docpack" set big_plan.txt -o fresh/set --allow-gaps 2>/dev/null
[ -e fresh ] && fail "a failed set leaves the folders it made: $(ls -AR fresh)"
mv kept/index.html kept_index.html && mkdir kept/index.html
before=$(folder_state kept)
"$docpack" set kept_plan.txt -o kept --allow-gaps --title Other 2>stderr && fail "an index over a folder"
[ "$(tail -n 1 stderr)" = "docpack: kept/index.html: Is a directory" ] ||
    fail "index over a folder: $(cat stderr)"
[ "$(folder_state kept)" = "$before" ] || fail "an index over a folder changed the builds"
rmdir kept/index.html && mv kept_index.html kept/index.html
# A build whose name is a link is written through it, as a single build is, and nothing
# staged is left.
mv kept/NOV02.EXE linked.EXE && ln -s ../linked.EXE kept/NOV02.EXE
"$docpack" set kept_plan.txt -o kept --allow-gaps --title Linked 2>/dev/null || fail "a set through a link"
[ -L kept/NOV02.EXE ] && "$docpack" info linked.EXE | grep -q '^source_name: *NOV02.TXT$' ||
    fail "the build through a link"
ls -A kept | grep -q '^\.docpack-' && fail "a set through a link leaves what it staged: $(ls -A kept)"
# A signal while the days are staged: here the set waits to write its first build through the
# FIFO at that build's name, every other output staged.
rm kept/NOV01.EXE && mkfifo kept/NOV01.EXE
before=$(folder_state kept)
term_while_staged kept "$docpack" set kept_plan.txt -o kept --allow-gaps --title Other
[ "$status" -eq 143 ] || fail "a set stopped by SIGTERM: exit $status"
[ "$(folder_state kept)" = "$before" ] || fail "SIGTERM changed the folder: $(ls -A kept)"
# A signal that the set was started ignoring (SIGHUP under nohup, SIGINT in a script's
# background job) stays ignored while its days are staged: the set goes on and is written.
for signal in HUP INT; do
    (trap '' "$signal" && exec "$docpack" set kept_plan.txt -o kept --allow-gaps --title "$signal") \
        2>/dev/null &
    pid=$!
    tries=0
    until ls kept/.docpack-*/index.html >/dev/null 2>&1 || [ "$tries" -ge 1000 ]; do
        sleep 0.01
        tries=$((tries + 1))
    done
    kill -"$signal" "$pid"
    timeout 20 cat kept/NOV01.EXE >/dev/null
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] && grep -q "<title>$signal</title>" kept/index.html ||
        fail "SIG$signal ignored by the set's caller: exit $status"
done

finish
