#!/bin/sh
# Inputs that no build can hold, from the command line: endless devices and FIFOs and huge
# files are refused without being read whole, and a text of 32,768 lines or a build that says
# it holds them is refused naming the limit. Each refusal of an input is one line on stderr and
# exit 1.
# Usage: docpack_limits_test.sh DOCPACK DOCVIEW
docpack=$1
docview=$2
. "$(dirname "$0")/script_support.sh"
# refuse EXPECTED_TEXT COMMAND...: exit 1, exactly one line on stderr holding the text.
refuse() {
    expected=$1
    shift
    "$@" < /dev/null > out.txt 2> err.txt
    status=$?
    [ $status -eq 1 ] || fail "'$*' exits $status, expected 1"
    grep -qF -- "$expected" err.txt || fail "'$*' says '$(cat err.txt)'"
    [ "$(wc -l < err.txt)" -eq 1 ] || fail "'$*' writes more than one line on stderr"
}

build_limit="larger than any build (64320 bytes at most)"
text_limit="larger than 16777216 bytes, the most docpack reads of this input"

# --- endless and huge inputs --------------------------------------------------------------
refuse "/dev/zero: $build_limit" "$docpack" info /dev/zero
refuse "/dev/zero: $build_limit" "$docpack" extract /dev/zero
refuse "/dev/zero: $text_limit" "$docpack" build /dev/zero -o OUT.EXE
refuse "/dev/zero: $build_limit" "$docview" /dev/zero /s
printf "a\n" > small.txt
refuse "/dev/zero: $text_limit" "$docpack" build small.txt --help-box /dev/zero -o OUT.EXE
[ ! -e OUT.EXE ] || fail "a refused build left OUT.EXE"

truncate -s 2G huge.txt
refuse "huge.txt: $text_limit" "$docpack" build huge.txt -o OUT.EXE
refuse "huge.txt: 2147483648 bytes, $build_limit, and no native build at its end" \
    "$docview" huge.txt /s

mkfifo endless
yes 'an endless line' > endless 2> /dev/null &
refuse "endless: $text_limit" "$docpack" build endless -o OUT.EXE
wait
yes 'an endless line' > endless 2> /dev/null &
refuse "endless: $build_limit" "$docview" endless /s
wait

# One line of a mebibyte without a blank, wrapped at 80 columns into 13,108 pieces, is
# refused by its size like any other text too big.
head -c 1048576 /dev/zero | tr '\0' x > one_line.txt
"$docpack" build one_line.txt -o OUT.EXE 2> err.txt
[ $? -eq 1 ] || fail "a line of a mebibyte is not refused"
grep -qF "one_line.txt: the text takes 1,061,684 bytes in a build, 17.6 times the 60,205 that \
fit" err.txt || fail "a line of a mebibyte refused with '$(cat err.txt)'"
[ ! -e OUT.EXE ] || fail "a line of a mebibyte left a build"

# --- no more lines than the viewer can page -----------------------------------------------
awk 'BEGIN { for (i = 0; i < 32767; i++) print "" }' > most.txt
"$docpack" build most.txt -o MOST.EXE 2> err.txt || fail "32,767 lines refused: $(cat err.txt)"
"$docpack" info MOST.EXE | grep -q '^line_count: *32767$' || fail "MOST.EXE does not hold 32,767 lines"
echo >> most.txt
# A text of too many lines is refused in the list of the text's problems, which ends in what
# docpack did about it.
"$docpack" build most.txt -o TOO_MANY.EXE 2> err.txt
[ $? -eq 1 ] || fail "a text of 32,768 lines is not refused"
[ "$(cat err.txt)" = "docpack: most.txt: the document has 32768 lines, more than the 32767 that \
the viewer can page; make the text shorter, or use --split for several builds
docpack: most.txt: nothing written" ] || fail "32,768 lines refused with '$(cat err.txt)'"
[ ! -e TOO_MANY.EXE ] || fail "a text of 32,768 lines left a build"

# The same build with one more empty record, as another tool could make it.
python3 - MOST.EXE TOO_MANY.EXE <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read()) + b"\0"
size = len(data)
struct.pack_into("<HH", data, 2, size % 512, (size + 511) // 512)
struct.pack_into("<H", data, 0x0A, 4096 - (size - 64 + 15) // 16)
struct.pack_into("<H", data, 64 + 3, 32768)
open(sys.argv[2], "wb").write(data)
PY
limit="line_count is 32768, more than the 32767 lines that the viewer can page"
refuse "TOO_MANY.EXE: $limit" "$docview" TOO_MANY.EXE /s
refuse "TOO_MANY.EXE: $limit" "$docpack" info TOO_MANY.EXE

finish
echo "docpack limits: all checks passed"
