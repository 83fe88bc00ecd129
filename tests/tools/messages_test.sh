#!/bin/sh
# What both programs write to stderr carries no byte that a terminal would act on: file names,
# TERM, DOCVIEW_PRINTER, what a printer command writes to its stderr, --name, a --chapters
# expression and a C1 control in the input all come out as \xNN.
# Usage: messages_test.sh DOCPACK DOCVIEW SAMPLE_TXT
docpack=$1
docview=$2
sample=$3
. "$(dirname "$0")/script_support.sh"

esc=$(printf '\033')
bel=$(printf '\007')
csi=$(printf '\302\233') # U+009B, the one-character CSI
# check_clean WHAT EXPECTED: err.txt holds the escaped text and no control byte but line ends.
check_clean() {
    grep -qF -- "$2" err.txt || fail "$1: $(od -c err.txt | head -n 5)"
    if grep -q "$(printf '[\001-\011\013-\037\177]')" err.txt ||
        grep -q "$(printf '\302[\200-\237]')" err.txt; then
        fail "$1: a control byte reached stderr: $(od -c err.txt | head -n 5)"
    fi
}

"$docpack" build "$sample" -o SAMPLE.EXE 2>/dev/null || fail "docpack could not build the sample"

# docview: a build name, the printer's path, a printer command and what it says.
setsid -w "$docview" "x${esc}]0;owned${bel}.EXE" </dev/null 2>err.txt
check_clean "build name" 'docview: x\x1B]0;owned\x07.EXE: cannot open: No such file or directory'
alt_h_yes_esc='\000\043y\033'
printf "$alt_h_yes_esc" | DOCVIEW_PRINTER="/no/such/${esc}[2J" setsid -w "$docview" SAMPLE.EXE \
    >/dev/null 2>err.txt
check_clean "printer path" 'printer /no/such/\x1B[2J: '
printf "$alt_h_yes_esc" | DOCVIEW_PRINTER="|printf '\\033]52;c;eA==\\007\\n\\302\\233x' >&2; exit 3" \
    setsid -w "$docview" SAMPLE.EXE >/dev/null 2>err.txt
check_clean "printer command's stderr" 'exited with status 3: \x1B]52;c;eA==\x07\x0A\xC2\x9Bx'

# docpack: an input name, --name, --chapters, and a C1 control in the text.
"$docpack" build "no${esc}[2J.txt" 2>err.txt
check_clean "input name" 'no\x1B[2J.txt: '
"$docpack" build "$sample" --name "A${esc}[2J.TXT" -o N.EXE 2>err.txt
check_clean "--name" 'A\x1B[2J.TXT'
"$docpack" build "$sample" --chapters "(${esc}[2J" -o C.EXE 2>err.txt
check_clean "--chapters" "'(\\x1B[2J'"
printf 'a line\nwith %s in it\n' "$csi" >c1.txt
"$docpack" build c1.txt -o C1.EXE 2>err.txt
check_clean "C1 in the text" 'U+009B'

# A name outside ASCII is shown as it is in a UTF-8 locale only; in any other its bytes are \xNN,
# since a terminal of an 8-bit character set takes the second byte of U+00DB as CSI.
name=$(printf 'caf\303\233')
while IFS='|' read -r locale shown; do
    LC_ALL=$locale "$docpack" build "$name.txt" 2>err.txt
    check_clean "docpack, $locale" "docpack: $shown.txt: "
    LC_ALL=$locale setsid -w "$docview" "$name.EXE" </dev/null 2>err.txt
    check_clean "docview, $locale" "docview: $shown.EXE: cannot open"
done <<LOCALES
C.UTF-8|$name
C|caf\xC3\x9B
POSIX|caf\xC3\x9B
LOCALES

finish
