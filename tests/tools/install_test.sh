#!/bin/sh
# cmake --install into a scratch prefix: the programs, their manual pages, and the help box
# template at the path that docpack(1) gives.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
build=$1
source=$2
. "$(dirname "$0")/script_support.sh"

cmake --install "$build" --prefix "$work/prefix" > install.log 2>&1 || fail "cmake --install: $(cat install.log)"
for program in docview docpack; do
    [ -x "prefix/bin/$program" ] || fail "no program bin/$program"
    [ -f "prefix/share/man/man1/$program.1" ] || fail "no manual page for $program"
done
cmp -s prefix/share/docview/help-box.txt "$source/samples/help-box.txt" ||
    fail "share/docview/help-box.txt is not the template"
grep -q 'share/docview/help-box.txt' "$source/man/docpack.1" ||
    fail "docpack(1) does not name share/docview/help-box.txt"

finish
echo "install: all checks passed"
