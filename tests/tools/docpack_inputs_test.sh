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
# A text six times what a build holds: 8,210 lines of 44 bytes each with its line end.
yes 'A line of the text, forty-four bytes long..' | head -n 8210 > big.txt
# A text of one line of 100,000 columns, which wrapping makes 1,250 rows.
yes word | head -n 20000 | tr '\n' ' ' > oneline.txt
# A TAB on a stop of its line, that wrapping leaves off a stop of its row (at column 9).
printf '%s\tZZZZ\n' "$(printf 'word %.0s' $(seq 1 15))wor abcdefghi" > tabwrap.txt
# Form feeds inside one line and in a row: a page break each, the empty ones making none.
printf 'a\f\f\fb\fc\f\n' > ffline.txt
printf 'ding\007\n' > bell.txt
printf 'caf\351\nna\357ve\n' > latin1.txt
printf 'h\000i\000\n\000' > utf16.txt
printf '\377\376h\000\n\000' > utf16bom.txt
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
    # Messages that name a character show it as a UTF-8 terminal does.
    # shellcheck disable=SC2086
    eval "LC_ALL=C.UTF-8 \"\$docpack\" build \"\$fixture\" -o out.exe $args" 2> err.txt
    status=$?
    what="row $row ($fixture $args)"
    case $outcome in
    refuse | usage)
        want=1
        [ "$outcome" = refuse ] || want=2
        [ $status -eq $want ] || fail "$what: exit $status, expected $want"
        [ ! -e out.exe ] || fail "$what: a build was written"
        ;;
    *)
        [ $status -eq 0 ] || fail "$what: exit $status: $(cat err.txt)"
        # Every build comes back byte for byte from its extracted text, clone name and help box.
        name=$("$docpack" info out.exe | sed -n 's/^source_name: *//p')
        "$docpack" extract out.exe -o back.txt && "$docpack" extract --help-box out.exe -o box.txt &&
            "$docpack" build back.txt --no-wrap --name "$name" --help-box box.txt -o again.exe \
                2> /dev/null &&
            cmp -s out.exe again.exe || fail "$what: extract and build again is not identical"
        ;;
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
licence.txt|--translit|warn|--wrap: 1 line wrapped at 80 columns (--no-wrap keeps them)
licence.txt|--translit --no-wrap|warn|warning: licence.txt:3: 94 columns, wider than the screen's 80: the viewer draws the columns past 80 at the start of the next row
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
long.txt|--no-wrap|refuse|long.txt:3: 134 columns (TAB as 8), more than the 128 a line can hold; without --no-wrap it is wrapped at 80
long.txt|--raw|refuse|long.txt:3: 134 columns (TAB as 8), more than the 128 a line can hold; --wrap wraps it at 80
long.txt|--wrap|lines|5
long.txt|--wrap|bytes|3:776f726420776f726420776f726420776f726420
long.txt|--wrap|bytes|5:09766572736520766572736520766572736520766572736520766572736520766572736520766572736520766572736520766572736520
long.txt|--wrap=40|bytes|6:09766572736520766572736520766572736520766572736520766572736520
long.txt|--wrap|warn|2 lines wrapped at 80 columns
long.txt|--wrap=7|usage|--wrap wants a width of 8 to 128 columns
long.txt|--wrap 40|usage|a value of --wrap goes after '=': --wrap=40
wide.txt|--no-wrap|warn|and 5 more lines wider than 80 columns
many.txt||refuse|and 30 more problems
notation.txt||bytes|1:61e06220ff
marks.raw|--raw|bytes|1:61e162ff
readme.md|--chapters '^#{1,3} '|warn|docpack: out.exe: 96 of 60,205 bytes, 11 lines, 1 page of 24, 3 chapters marked
readme.md|--chapters '^CHAPTER '|warn|1 page of 24, no line matched --chapters '^CHAPTER '
wide.txt|--no-wrap|warn|25 lines, 2 pages of 24, 0 chapters marked
licence.txt|--translit --wrap|warn|chapters marked; --translit: 3 characters transliterated, --wrap: 1 line wrapped at 80 columns
chapter1.txt||warn|the clone will be written as CHAPT1.TXT
chapter1.txt|--title 12345678901234567890123456789012345678|usage|--title has 38 characters; the help box's title line holds 37
chapter1.txt|--title 'Smile 😀'|usage|--title: U+1F600 '😀' cannot be shown in the help box
chapter1.txt|--title 'a • b'|usage|--title: U+2022 '•' cannot be shown in the help box
chapter1.txt|--title "$(printf 'a\tb')"|usage|--title: U+0009, a control character, cannot be shown
chapter1.txt|--name chapter1.txt|refuse|--name "chapter1.txt" has 12 characters
tabs.txt||bytes|1:4e616d652020202053697a652020202044617465
tabs.txt||bytes|3:6c6962646f63766965772e61202020203230343820202020323032362d31322d3032
tabs.txt||bytes|4:09696e64656e74656409636f6c756d6e
tabs.txt||warn|tab stops: 6 TABs set as blanks to the next stop
tabwrap.txt||bytes|2:616263646566676869202020202020205a5a5a5a
docpack.1.txt||refuse|docpack.1.txt:7:73: U+2010 '‐' has no code page 437 byte
docpack.1.txt|--translit|warn|tab stops: 35 TABs set as blanks to the next stop, --translit: 10 characters transliterated
docpack.1.txt|--translit|lines|60
wrapped.md||lines|17
wrapped.md|--reflow|lines|16
wrapped.md|--reflow|warn|--reflow: 3 lines joined to the line before, --wrap: 1 line wrapped at 80 columns
wrapped.md|--reflow|bytes|16:546865206c61737420706172616772617068206973206a6f696e65642061732077656c6c2e
wrapped.md|--reflow|bytes|13:66656e63656420636f6465
wrapped.md|--reflow --no-wrap|usage|--reflow wraps the paragraphs it joins; --no-wrap keeps lines whole
nfd.txt||bytes|1:4d816c6c657220756e64204a6f7382
nfd.txt||warn|NFC: 2 characters composed
emoji.txt||refuse|emoji.txt:1:12: U+1F680 '🚀' has no code page 437 byte; replace it, or use --translit for the nearest spelling or --replace for a '?'
emoji.txt|--replace|bytes|1:4275696c6420646f6e65203f
emoji.txt|--translit --replace|warn|warning: emoji.txt:1:12: U+1F680 '🚀' replaced by '?'
fffd.txt||refuse|fffd.txt:1:4: U+FFFD
fffd.txt|--replace=·|bytes|1:436166fa206175206c616974
fffd.txt|--replace=xy|usage|--replace wants one character that code page 437 shows, not 'xy'
formfeed.txt||lines|49
formfeed.txt||bytes|25:706167652074776f
formfeed.txt||bytes|49:70616765207468726565
formfeed.txt||warn|--form-feed: 2 form feeds made page breaks
formfeed.txt|--form-feed=drop|lines|4
ffline.txt||lines|72
ffline.txt||bytes|49:63
ffline.txt|--reflow|bytes|25:62
formfeed.txt|--form-feed=keep|bytes|2:0c706167652074776f
formfeed.txt|--form-feed=fold|usage|--form-feed wants page, keep or drop, not 'fold'
chapter1.txt|--chapters 'x++++++++++++++++++++'|usage|--chapters 'x++++++++++++++++++++': too large to compile
chapter1.txt|--chapters '(x{1000}){1000}'|usage|too large to compile
chapter1.txt|--chapters "$(printf '(%.0s' $(seq 1 1001))x"|usage|too large to compile
chapter1.txt|--chapters 'x+*++++++++++++'|usage|too large to compile
chapter1.txt|--chapters '^x{1,999}$'|bytes|1:0078
ansi.log||refuse|ansi.log:2:1: a terminal escape sequence, ESC[1;31m (colour or cursor control); --strip-escapes drops them
ansi.log|--strip-escapes|bytes|2:4552524f52206469736b2066756c6c
ansi.log|--strip-escapes|warn|--strip-escapes: 4 escape sequences dropped
ansi.log|--raw --strip-escapes|usage|--strip-escapes reads UTF-8 text; --raw takes bytes as they are
bell.txt||refuse|bell.txt:1:5: control byte 0x07 (BEL); remove it, or write U+E007 for the byte as it is
latin1.txt||refuse|latin1.txt:1:4: invalid UTF-8 (byte 0xE9); if the file is Latin-1 or Windows-1252, convert it first: iconv -f CP1252 -t UTF-8; if it is code page 437, build it with --raw
utf16.txt||refuse|utf16.txt: the text is UTF-16, not UTF-8; convert it first: iconv -f UTF-16 -t UTF-8
utf16bom.txt||refuse|utf16bom.txt: the text is UTF-16, not UTF-8
big.txt||refuse|big.txt: the text takes 361,240 bytes in a build, 6.0 times the 60,205 that fit (301,035 too many): a build would end at line 1,368 of 8,210; make the text shorter, or use --split for several builds
oneline.txt||refuse|oneline.txt: the text takes 101,250 bytes in a build, 1.7 times the 60,205 that fit (41,045 too many): a build would end inside line 1 of 1, near column 59,440; make
oneline.txt|--no-wrap|refuse|oneline.txt:1: 100,000 columns (TAB as 8), more than the 128 a line can hold
oneline.txt|--reflow|refuse|(41,045 too many): a build would end inside the paragraph at line 1 of 1; make
TABLE

# The listing stops at 20 problems.
"$docpack" build many.txt -o out.exe 2> err.txt
[ "$(grep -c 'many.txt:[0-9]*:[0-9]*: U+201' err.txt)" -eq 20 ] || fail "listing is not cut at 20"

# Problems are listed by line, whichever check found them.
"$docpack" build order.txt --no-wrap -o out.exe 2> err.txt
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
    LC_ALL=C.UTF-8 "$docpack" build chapter1.txt --name C.TXT --help-box "$1.txt" -o hf.exe \
        2> err.txt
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
