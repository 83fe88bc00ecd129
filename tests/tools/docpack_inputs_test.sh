#!/bin/sh
# docpack on ordinary texts: a table of inputs (small fixtures: a licence, Markdown, German and
# Greek text, word-processor punctuation, CR-only line ends, long lines) with the outcome each
# must give, then the round trips of marks and help boxes.
# Usage: docpack_inputs_test.sh DOCPACK FIXTURES_DIR HELP_BOX_TEMPLATE
docpack=$1
fixtures=$2
template=$3
. "$(dirname "$0")/script_support.sh"

# Fixtures made here, where a file of its own would only repeat a pattern.
i=0
while [ $i -lt 25 ]; do printf '\342\200\234quoted\342\200\235\n'; i=$((i + 1)); done > many.txt
printf 'a\356\203\240b \356\203\277\n' > notation.txt  # U+E0E0 and U+E0FF: marks on purpose
printf 'a\341b\377\n' > marks.raw
printf 'x\n' > chapter1.txt
i=0
while [ $i -lt 25 ]; do printf '%090d\n' 0; i=$((i + 1)); done > wide.txt
# A line too wide above a character without a byte: found in two passes, listed top down.
{ printf '%0140d\n' 0; printf 'ok\na\342\202\254b\n'; } > order.txt
cp "$fixtures"/* .

hex_of_line() { # BUILD N: the stored bytes of line N in hex
    "$docpack" extract "$1" --raw | sed -n "$2p" | tr -d '\n' | od -An -tx1 | tr -d ' \n'
}

# Each row: FIXTURE | ARGS | OUTCOME | EXPECTED
#   refuse  exit 1, EXPECTED on stderr, no build written
#   warn    exit 0, EXPECTED on stderr
#   bytes   exit 0, EXPECTED is "N:HEX", the stored bytes of line N
#   lines   exit 0, EXPECTED lines stored
#   usage   exit 2, EXPECTED on stderr
row=0
while IFS='|' read -r fixture args outcome expected; do
    [ -n "$fixture" ] || continue
    row=$((row + 1))
    rm -f out.exe
    # shellcheck disable=SC2086
    eval "\"\$docpack\" build \"\$fixture\" -o out.exe $args" 2> err.txt
    status=$?
    what="row $row ($fixture $args)"
    case $outcome in
    refuse | usage)
        want=1
        [ "$outcome" = refuse ] || want=2
        [ $status -eq $want ] || fail "$what: exit $status, expected $want"
        [ ! -e out.exe ] || fail "$what: a build was written"
        ;;
    *) [ $status -eq 0 ] || fail "$what: exit $status: $(cat err.txt)" ;;
    esac
    case $outcome in
    refuse | usage | warn) grep -qF -- "$expected" err.txt || fail "$what: no '$expected' in: $(cat err.txt)" ;;
    bytes)
        got=$(hex_of_line out.exe "${expected%%:*}")
        [ "$got" = "${expected#*:}" ] || fail "$what: line ${expected%%:*} is $got"
        ;;
    lines)
        got=$("$docpack" info out.exe | sed -n 's/^line_count: *//p')
        [ "$got" = "$expected" ] || fail "$what: $got lines"
        ;;
    esac
done <<'TABLE'
licence.txt||refuse|licence.txt:1:11: U+00A9 '©' has no code page 437 byte
licence.txt||refuse|licence.txt:5:26: U+201C '“' has no code page 437 byte
licence.txt|--translit|bytes|1:436f707972696768742028432920323032362054686520417574686f7273
licence.txt|--translit|warn|3 characters transliterated
licence.txt|--translit|warn|warning: licence.txt:3: 94 columns, wider than the screen's 80
readme.md|--chapters '^#{1,3} '|bytes|1:002320646f6376696577
readme.md|--chapters '^#{1,3} '|bytes|9:002323232046726f6d20746865206275696c6420666f6c646572
readme.md|--chapters '^#{1,3} '|bytes|11:23232323204e6f7420612063686170746572
german.txt||refuse|german.txt:1:4: U+00DF 'ß' is byte 0xE1, an emphasis mark
german.txt||refuse|german.txt:2:1: U+201E '„' has no code page 437 byte
german.txt|--translit|bytes|1:47728173736520617573204d816e6368656e3a
german.txt|--translit|bytes|2:2c2c4469652053747261737365206973742067726f7373222c20736167746520646572204284636b65722e
greek.txt||refuse|greek.txt:1:9: U+03B1 'α' is byte 0xE0, an emphasis mark
greek.txt|--translit|refuse|greek.txt:2:1: U+039A 'Κ' has no code page 437 byte and no transliteration
greek-math.txt|--translit|bytes|1:e420e320ea20eb2061
wordproc.txt||refuse|wordproc.txt:1:24: U+00A0
wordproc.txt|--translit|bytes|1:48652073616964202279657322202d2d2069742773203130206b6d202d20776169742e2e2e
wordproc.txt|--translit|warn|7 characters transliterated
mac.txt||lines|4
mac.txt||bytes|3:
mac.txt||warn|4 lines end in a lone CR (classic Mac text)
long.txt||refuse|long.txt:3: 134 columns (TAB as 8), more than the 128 a line can hold; --wrap
long.txt|--wrap|lines|5
long.txt|--wrap|bytes|3:776f726420776f726420776f726420776f726420
long.txt|--wrap|bytes|5:09766572736520766572736520766572736520766572736520766572736520766572736520766572736520766572736520766572736520
long.txt|--wrap=40|bytes|6:09766572736520766572736520766572736520766572736520766572736520
long.txt|--wrap|warn|2 lines wrapped at 80 columns
long.txt|--wrap=7|usage|--wrap wants a width of 8 to 128 columns
long.txt|--wrap 40|usage|a value of --wrap goes after '=': --wrap=40
wide.txt||warn|and 5 more lines wider than 80 columns
many.txt||refuse|and 30 more problems
notation.txt||bytes|1:61e06220ff
marks.raw|--raw|bytes|1:61e162ff
readme.md|--chapters '^#{1,3} '|warn|docpack: out.exe: 96 of 60,205 bytes, 11 lines, 1 page of 24, 3 chapters marked
readme.md|--chapters '^CHAPTER '|warn|1 page of 24, no line matched --chapters '^CHAPTER '
wide.txt||warn|25 lines, 2 pages of 24, 0 chapters marked
licence.txt|--translit --wrap|warn|chapters marked; --translit: 3 characters transliterated, --wrap: 1 line wrapped at 80 columns
chapter1.txt||warn|the clone will be written as CHAPT1.TXT
chapter1.txt|--title 12345678901234567890123456789012345678|usage|--title has 38 characters; the help box's title line holds 37
chapter1.txt|--title 'Smile 😀'|usage|--title: U+1F600 '😀' cannot be shown in the help box
chapter1.txt|--title 'a • b'|usage|--title: U+2022 '•' cannot be shown in the help box
chapter1.txt|--title "$(printf 'a\tb')"|usage|--title: U+0009, a control character, cannot be shown
chapter1.txt|--name chapter1.txt|refuse|--name "chapter1.txt" has 12 characters
TABLE

# The listing stops at 20 problems.
"$docpack" build many.txt -o out.exe 2> err.txt
[ "$(grep -c 'many.txt:[0-9]*:[0-9]*: U+201' err.txt)" -eq 20 ] || fail "listing is not cut at 20"

# Problems are listed by line, whichever check found them.
"$docpack" build order.txt -o out.exe 2> err.txt
[ "$(sed -n 's/^docpack: order\.txt:\([0-9]*\):.*/\1/p' err.txt | tr '\n' ' ')" = "1 3 " ] ||
    fail "problems not listed by line: $(cat err.txt)"

# A build's marks come back in the U+E000 notation, so extracting and building again is
# byte-identical.
"$docpack" build marks.raw --raw --name M.TXT -o marks.exe || fail "raw build with marks"
"$docpack" extract marks.exe -o marks.txt || fail "extract of marks"
[ "$(od -An -tx1 marks.txt | tr -d ' \n')" = "61ee83a162ee83bf0a" ] ||
    fail "marks not extracted in the notation: $(od -An -tx1 marks.txt)"
"$docpack" build marks.txt --name M.TXT -o again.exe && cmp -s marks.exe again.exe ||
    fail "extract and build of marks is not byte-identical"

# Help boxes: the template is the box a build carries; a box written out and read back is
# identical both ways; faults name line and column.
"$docpack" build chapter1.txt --title 'Your title' --name C.TXT -o plain.exe 2> /dev/null ||
    fail "plain build"
"$docpack" extract --help-box plain.exe | cmp -s - "$template" ||
    fail "the template is not the box of a build titled 'Your title'"
grep -q 'Lumenday\|Scriptures' "$template" && fail "the template names the November set"
# The title line: by default the file name without its extension, centred; '?' for what the
# box cannot show; a name too long for the 37 columns cut with "...". --title as given.
while IFS='|' read -r file title line; do
    printf 'x\n' > "$file"
    "$docpack" build "$file" ${title:+--title "$title"} --name C.TXT -o title.exe 2> /dev/null ||
        fail "title: build of $file"
    got=$("$docpack" extract --help-box title.exe | sed -n 2p)
    [ "$got" = "$line" ] || fail "title of $file $title: '$got'"
done <<'TITLES'
notes.txt||│                notes                │
archive.tar.gz||│             archive.tar             │
日本.txt||│                 ??                  │
an-uncommonly-long-name-for-a-text-file.txt||│an-uncommonly-long-name-for-a-text...│
notes.txt|Ünïcödé Notes|│            Ünïcödé Notes            │
notes.txt|1234567890123456789012345678901234567|│1234567890123456789012345678901234567│
TITLES
# A web document takes the title too, as HTML text.
if "$docpack" build --html notes.txt --title 'a & <b>' --name C.TXT -o title.html 2> err.txt; then
    grep -q '^<title>a &amp; &lt;b&gt;</title>$' title.html ||
        fail "web document title: $(grep '<title>' title.html)"
else
    grep -q 'without the web viewer' err.txt || fail "web document: $(cat err.txt)"
fi
sed 's/Your title/Our titles/; 3s/─/═/g' "$template" > mine.txt
"$docpack" build chapter1.txt --name C.TXT --help-box mine.txt -o mine.exe || fail "own help box"
"$docpack" extract --help-box mine.exe -o back.txt && cmp -s back.txt mine.txt ||
    fail "help box text does not come back byte-identical"
"$docpack" build chapter1.txt --name C.TXT --help-box back.txt -o mine2.exe &&
    cmp -s mine.exe mine2.exe || fail "help box text read back gives another build"
[ "$(od -An -tx1 -j $((64 + 0x2A + 2 * 41 + 1)) -N 1 mine.exe | tr -d ' ')" = "cd" ] ||
    fail "line 3 of the own help box is not drawn in double lines (0xCD)"
help_fault() { # NAME EXPECTED: builds with help box NAME.txt and expects EXPECTED on stderr
    "$docpack" build chapter1.txt --name C.TXT --help-box "$1.txt" -o hf.exe 2> err.txt
    [ $? -eq 1 ] && grep -qF -- "$2" err.txt || fail "help box $1: $(cat err.txt)"
}
sed '3s/$/x/' "$template" > wide.txt
help_fault wide "wide.txt:3:40: a help box line holds 39 characters"
sed '2s/ \(.*\)$/\1/' "$template" > narrow.txt
help_fault narrow "narrow.txt:2:39: the line ends after 38 characters"
head -n 15 "$template" > short.txt
help_fault short "short.txt:16:1: the help box ends after 15 lines"
sed "5s/ F/$(printf '\344\270\255')F/" "$template" > cjk.txt
help_fault cjk "cjk.txt:5:2: U+4E2D"
sed "4s/ F/$(printf '\342\200\242')F/" "$template" > bell.txt  # U+2022, the glyph of 0x07
help_fault bell "bell.txt:4:2: U+2022 '$(printf '\342\200\242')' is byte 0x07, which the console acts on"

finish
echo "docpack inputs: all checks passed"
