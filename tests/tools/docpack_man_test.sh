#!/bin/sh
# Every option that docpack --help lists (the help is made from docpack's option table) has an
# entry of its own in the OPTIONS section of docpack(1): a tagged paragraph that starts with it.
# Usage: docpack_man_test.sh DOCPACK MAN_PAGE
docpack=$1
page=$2
. "$(dirname "$0")/script_support.sh"

"$docpack" --help > help.txt || fail "docpack --help exits non-zero"
sed -n 's/^  \(-[-a-z0-9]*\).*/\1/p' help.txt | sort -u > options.txt
[ -s options.txt ] || fail "no option lines found in docpack --help"
# Each option line starts with the option as the usage spells it, apart from its text, and no
# line of the help is wider than a terminal of 80 columns.
sed -n '1,/^$/p' help.txt > usage.txt
sed -n 's/^  \(-[^ ]*\).*/\1/p' help.txt > spelled.txt
while read -r option; do
    grep -qF -- "[$option]" usage.txt || grep -qF -- "[$option " usage.txt ||
        fail "docpack --help: '$option' is not an option of the usage, or runs into its text"
done < spelled.txt
[ "$(awk 'length > 79' help.txt)" = "" ] || fail "docpack --help: lines wider than 79 columns"
# The tags of the OPTIONS section, each option as it reads with roff's \- made plain.
awk '/^\.SH/ { in_options = ($2 == "OPTIONS") }
     in_options && tag { print $2; tag = 0 }
     in_options && /^\.TP/ { tag = 1 }' "$page" | sed 's/\\-/-/g; s/\\c$//' | sort -u > tags.txt
while read -r option; do
    grep -qx -- "$option" tags.txt || fail "docpack(1) has no entry for $option"
done < options.txt

finish
echo "docpack options in the manual: all $(wc -l < options.txt) found"
