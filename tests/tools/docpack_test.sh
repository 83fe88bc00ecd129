#!/bin/sh
# docpack from the command line: build -> extract -> build gives the same build, line ends and
# native builds, and every refusal says why, exits 1 and leaves no output behind.
# Usage: docpack_test.sh DOCPACK SAMPLE_TXT
docpack=$1
sample=$2
. "$(dirname "$0")/script_support.sh"

# --- round trip ---------------------------------------------------------------------------
# The text, the clone name and the help box (whose title comes from the source's file name)
# make the build.
cp "$sample" sample.txt
"$docpack" build sample.txt || fail "build of the sample"
[ -f SAMPLE.EXE ] || fail "default output SAMPLE.EXE missing"
"$docpack" extract SAMPLE.EXE -o back.txt || fail "extract"
cmp -s back.txt sample.txt || fail "extracted text differs from the source"
"$docpack" extract --help-box SAMPLE.EXE -o box.txt || fail "extract --help-box"
same="--name SAMPLE.TXT --help-box box.txt"
"$docpack" build back.txt $same -o again.exe || fail "build of the extracted text"
cmp -s again.exe SAMPLE.EXE || fail "build of the extracted text differs"
"$docpack" extract SAMPLE.EXE | cmp -s - sample.txt || fail "extract to stdout differs"

# CR LF line ends and a last line without LF make the same build.
sed 's/$/\r/' sample.txt > crlf.txt
"$docpack" build crlf.txt $same -o crlf.exe && cmp -s crlf.exe SAMPLE.EXE ||
    fail "CR LF source gives another build"
head -c -1 sample.txt > nolf.txt
"$docpack" build nolf.txt $same -o nolf.exe && cmp -s nolf.exe SAMPLE.EXE ||
    fail "source without final LF gives another build"

# Raw bytes in and out.
"$docpack" extract SAMPLE.EXE --raw -o raw.txt || fail "raw extract"
"$docpack" build raw.txt --raw $same -o raw.exe && cmp -s raw.exe SAMPLE.EXE ||
    fail "raw round trip gives another build"
printf 'caf\202\tx\n' > latin.raw
"$docpack" build latin.raw --raw --name L.TXT -o latin.exe || fail "raw build of byte 0x82"
# The TAB stands off a tab stop, so it comes back in the U+E000 notation (U+E009) that keeps it.
[ "$("$docpack" extract latin.exe)" = "$(printf 'caf\303\251\356\200\211x')" ] ||
    fail "byte 0x82 does not come back as U+00E9, or the TAB not as U+E009"

# Attributes and the help box reach the build.
"$docpack" build sample.txt --text-attr 0x17 --status-attr 112 -o attrs.exe || fail "attrs"
"$docpack" info attrs.exe > info.txt || fail "info"
grep -q '^text_attr: *0x17$' info.txt || fail "text_attr not 0x17"
grep -q '^status_attr: *0x70$' info.txt || fail "status_attr not 0x70"
grep -q '^total paragraphs: *4096$' info.txt || fail "info total paragraphs"
# How full the build is: its records (each line's bytes and one length byte) of the 60,205 bytes
# that fit.
used=$("$docpack" extract attrs.exe --raw | wc -c)
grep -q "^text bytes: *$used of the 60205 that fit" info.txt || fail "info text bytes: $(grep text info.txt)"
grep -q '^source_name: *SAMPLE.TXT$' info.txt || fail "info source_name"
i=0
: > help.txt
while [ $i -lt 16 ]; do
    printf '%-38s\342\224\202\n' "line $i" >> help.txt
    i=$((i + 1))
done
"$docpack" build sample.txt --help-box help.txt -o help.exe || fail "build with --help-box"
[ "$(od -An -tx1 -j $((64 + 0x2A + 38)) -N 3 help.exe | tr -d ' ')" = "b30d0a" ] ||
    fail "help box line does not end in 0xB3 CR LF"

# --- native build -------------------------------------------------------------------------
printf 'not really a viewer' > viewer
"$docpack" build sample.txt --native --viewer viewer -o native || fail "native build"
[ -x native ] || fail "native build is not executable"
"$docpack" extract native | cmp -s - sample.txt || fail "native build does not give the text"
"$docpack" info native | grep -q '^native: *yes$' || fail "info does not see a native build"
"$docpack" build sample.txt --native --viewer native -o native2 || fail "native as viewer"
cmp -s native native2 || fail "repacking a native build does not replace its build"

# --- refusals -----------------------------------------------------------------------------
# Each case runs in a directory of its own holding only its source; afterwards that directory
# must hold nothing else, and an existing output must be untouched.
refuse() { # NAME EXPECTED_TEXT ARGS... (SOURCE content comes from $content)
    name=$1
    expected=$2
    shift 2
    mkdir "$name"
    printf "$content" > "$name/src.txt"
    printf 'old' > "$name/OLD.EXE"
    (cd "$name" && "$docpack" "$@" 2> err.txt)
    status=$?
    [ $status -eq 1 ] || fail "$name: exit $status, expected 1"
    grep -qF -- "$expected" "$name/err.txt" || fail "$name: message '$(cat "$name/err.txt")'"
    [ -z "$(grep -v '^docpack: ' "$name/err.txt")" ] || fail "$name: a stderr line not from docpack"
    [ "$(ls -A "$name" | tr '\n' ' ')" = "OLD.EXE err.txt src.txt " ] ||
        fail "$name: left $(ls -A "$name")"
    [ "$(cat "$name/OLD.EXE")" = "old" ] || fail "$name: existing output changed"
}
long=$(printf '%0255d' 0)
content='ok\n\tab\344\270\255c\n' refuse unmappable "src.txt:2:4: U+4E2D" build src.txt -o OLD.EXE
content='a\377b\n' refuse bad_utf8 "src.txt:1:2: invalid UTF-8 (byte 0xFF)" build src.txt -o OLD.EXE
content="a\n$long\n" refuse too_long "src.txt:2: 255 columns" build src.txt --no-wrap -o OLD.EXE
content='' refuse empty "src.txt: the document has no lines" build src.txt -o OLD.EXE
content='\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tx\n' refuse too_wide "src.txt:1: 129 columns" build src.txt --no-wrap -o OLD.EXE
content='a\n' refuse bad_name '--name "A B.TXT" holds a blank' build src.txt --name "A B.TXT" -o OLD.EXE
content='a\n' refuse no_viewer "missing: cannot open" build src.txt --native --viewer missing -o OLD.EXE
content='a\n' refuse no_help_box "help.txt: cannot open" build src.txt --help-box help.txt -o OLD.EXE
content='a\n' refuse not_a_build "src.txt: file is 2 bytes" extract src.txt -o OLD.EXE

# A source file name that is no DOS name gives a derived clone name, which is said, and the
# default output is named after it.
mkdir long_name && printf 'a\n' > long_name/notes.text
(cd long_name && "$docpack" build notes.text 2> err.txt) || fail "long_name: $(cat long_name/err.txt)"
grep -q 'the clone will be written as NOTES.TEX; --name chooses another' long_name/err.txt ||
    grep -q 'the clone will be written as NOTES.TEX (' long_name/err.txt ||
    fail "long_name: $(cat long_name/err.txt)"
"$docpack" info long_name/NOTES.EXE | grep -q '^source_name: *NOTES.TEX$' || fail "long_name: name"

# Derived clone names: a name part too long keeps the digits it ends in, else ends in ~1.
mkdir names
while read -r file clone; do
    printf 'a\n' > "names/$file"
    (cd names && "$docpack" build "$file" -o out.exe 2> /dev/null) || fail "names: build of $file"
    got=$("$docpack" info names/out.exe | sed -n 's/^source_name: *//p')
    [ "$got" = "$clone" ] || fail "names: $file gives the clone name $got, not $clone"
done <<'NAMES'
chapter1.txt CHAPT1.TXT
chapter12.txt CHAP12.TXT
introduction.txt INTR~1.TXT
20261225.txt 261225.TXT
longbook2023 LONG2023
notes.text NOTES.TEX
part2 PART2
NAMES

mkdir help_lines && head -n 15 help.txt > help_lines/help.txt
(cd help_lines && "$docpack" build ../sample.txt --help-box help.txt -o H.EXE 2> err.txt)
grep -q 'help.txt:16:1: the help box ends after 15 lines' help_lines/err.txt ||
    fail "short help box: $(cat help_lines/err.txt)"
[ ! -e help_lines/H.EXE ] || fail "short help box left output"

"$docpack" --version | grep -q '^docpack [0-9][0-9.]*$' || fail "--version"

# --- usage errors: one line naming the fault, exit 2 ---------------------------------------
for args in "" "frob" "build" "build a b -o c" "build a b --name C" "extract a b" "build a --bogus" "build a --text-attr 256" \
    "build a --status-attr 0xZZ" "build a -o" "build a --viewer v" "extract a --name X" \
    "info" "build a --raw --translit" "build a --wrap=0" "build a --chapters (" \
    "extract a --raw --help-box" "build a --raw=1"; do
    # shellcheck disable=SC2086
    "$docpack" $args > /dev/null 2> err.txt
    status=$?
    [ $status -eq 2 ] || fail "'docpack $args' exits $status, expected 2"
    [ "$(wc -l < err.txt)" -eq 1 ] && grep -q "^docpack: .*; try 'docpack --help'\$" err.txt ||
        fail "'docpack $args' does not say its fault in one line: $(cat err.txt)"
done
while IFS='|' read -r args message; do
    # shellcheck disable=SC2086
    "$docpack" $args 2> err.txt
    [ "$(cat err.txt)" = "docpack: $message; try 'docpack --help'" ] || fail "'docpack $args': $(cat err.txt)"
done <<'USAGE'
build a --bogus|build: unknown option --bogus
frob|unknown command 'frob' (build, extract, set or info)
-o x build a|an option before the command: -o; the command (build, extract, set or info) goes first
USAGE

finish
echo "docpack: all checks passed"
