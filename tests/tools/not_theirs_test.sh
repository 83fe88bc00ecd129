#!/bin/sh
# The viewer's clone and docpack's outputs never destroy what is not theirs: a FIFO at the clone
# name, or where the old file is kept (NAME~), is refused without a wait, a build's lower-case
# name is written in upper case as DOS writes it and passes no execute bits on, and a file that
# the user may not write, at either name, is kept (docpack replaces it with --force), run as a
# user without the write bit, since root has it.
# Usage: not_theirs_test.sh DOCPACK DOCVIEW SAMPLE_TXT
docpack=$1
docview=$2
sample=$3
. "$(dirname "$0")/script_support.sh"

alt_f_yes_esc='\000\041y\033'
# clone BUILD: the viewer writes its clone with no terminal, keys from a pipe, as the user $as
# (the current one when empty); a viewer that hangs is killed.
as=""
clone() {
    printf "$alt_f_yes_esc" | setsid -w $as timeout -k 2 20 "$docview" "$1" >/dev/null 2>err.txt
}

"$docpack" build "$sample" -o SAMPLE.EXE 2>/dev/null || fail "docpack could not build the sample"

# A FIFO at the clone name: one line, no wait for a writer, the FIFO left as it was.
mkfifo SAMPLE.TXT
clone SAMPLE.EXE
rc=$?
[ "$rc" -eq 0 ] || fail "FIFO: exit code $rc"
[ "$(cat err.txt)" = "docview: SAMPLE.TXT: not written: cannot replace: it is a FIFO, not a regular file" ] ||
    fail "FIFO: stderr: $(cat err.txt)"
[ -p SAMPLE.TXT ] || fail "FIFO: the FIFO is gone"
[ "$(ls -A | grep -c docview)" -eq 0 ] || fail "FIFO: files left: $(ls -A)"
rm SAMPLE.TXT

# A FIFO where the old file would be kept, SAMPLE.TXT~: it is the user's as it would be at the
# name, so the clone is refused, and both are left as they were.
printf 'mine\n' >SAMPLE.TXT
mkfifo SAMPLE.TXT~
clone SAMPLE.EXE
[ "$(cat err.txt)" = "docview: SAMPLE.TXT: not written: cannot keep the old file as SAMPLE.TXT~: cannot replace: it is a FIFO, not a regular file" ] ||
    fail "FIFO at SAMPLE.TXT~: stderr: $(cat err.txt)"
[ -p SAMPLE.TXT~ ] && [ "$(cat SAMPLE.TXT)" = mine ] || fail "FIFO at SAMPLE.TXT~: replaced"
[ "$(ls -A | grep -c docview)" -eq 0 ] || fail "FIFO at SAMPLE.TXT~: files left: $(ls -A)"
rm SAMPLE.TXT SAMPLE.TXT~

# A build whose stored clone name is lower case: BUILD.SH is written, build.sh not touched, and
# the executable BUILD.SH that it replaces passes on no execute bit.
"$docpack" build "$sample" --name BUILD.SH -o LOWER.EXE 2>/dev/null || fail "build of BUILD.SH"
offset=$(grep -obUa 'BUILD\.SH' LOWER.EXE | head -n 1 | cut -d: -f1)
printf 'build.sh' | dd of=LOWER.EXE bs=1 seek="$offset" conv=notrunc status=none
printf 'echo owned\n' >build.sh
cp build.sh BUILD.SH
chmod 755 build.sh BUILD.SH
clone LOWER.EXE
[ "$(cat build.sh)" = "echo owned" ] || fail "build.sh was replaced"
[ "$(stat -c %a build.sh)" = 755 ] || fail "build.sh lost its mode"
grep -q 'Lanterns' BUILD.SH || fail "BUILD.SH is not the clone: $(cat err.txt)"
[ "$(stat -c %a BUILD.SH)" = 644 ] || fail "the clone has mode $(stat -c %a BUILD.SH)"
[ "$(cat BUILD.SH~)" = "echo owned" ] || fail "the old BUILD.SH is not kept"

# Files that the user may not write, as a user without the write bit for them.
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
    [ "${CI:-}" = true ] && fail "the read-only cases need root and setpriv"
    finish
    exit 0
fi
as="setpriv --reuid=$(id -u nobody) --regid=$(id -g nobody) --clear-groups"
mkdir theirs
cp SAMPLE.EXE theirs/
printf 'mine\n' >theirs/SAMPLE.TXT
printf 'mine\n' >theirs/OUT.EXE
chmod 444 theirs/SAMPLE.TXT theirs/OUT.EXE
chown -R nobody theirs
cd theirs || exit 1
clone SAMPLE.EXE
[ "$(cat SAMPLE.TXT)" = mine ] || fail "the read-only clone target was replaced"
[ "$(cat err.txt)" = "docview: SAMPLE.TXT: not written: cannot replace: Permission denied" ] ||
    fail "read-only clone target: stderr: $(cat err.txt)"
# The same at SAMPLE.TXT~, the name writable: the clone is refused, the read-only file kept.
mv SAMPLE.TXT SAMPLE.TXT~
printf 'mine too\n' >SAMPLE.TXT
chown nobody SAMPLE.TXT
clone SAMPLE.EXE
[ "$(cat SAMPLE.TXT~)" = mine ] && [ "$(cat SAMPLE.TXT)" = "mine too" ] ||
    fail "a read-only SAMPLE.TXT~ was replaced"
[ "$(cat err.txt)" = "docview: SAMPLE.TXT: not written: cannot keep the old file as SAMPLE.TXT~: cannot replace: Permission denied" ] ||
    fail "read-only SAMPLE.TXT~: stderr: $(cat err.txt)"
[ "$(ls -A | grep -c docview)" -eq 0 ] || fail "read-only SAMPLE.TXT~: files left: $(ls -A)"
$as "$docpack" build "$sample" -o OUT.EXE 2>err.txt
rc=$?
[ "$rc" -eq 1 ] && [ "$(cat OUT.EXE)" = mine ] || fail "docpack replaced a read-only output ($rc)"
[ "$(cat err.txt)" = "docpack: OUT.EXE: cannot replace: Permission denied (read-only; --force replaces it)" ] ||
    fail "read-only output: stderr: $(cat err.txt)"
$as "$docpack" build "$sample" -o OUT.EXE --force 2>/dev/null || fail "--force did not replace it"
cmp -s OUT.EXE SAMPLE.EXE || fail "--force: OUT.EXE is not the build"
[ "$(stat -c %a OUT.EXE)" = 444 ] || fail "--force: the mode is $(stat -c %a OUT.EXE)"
cd .. || exit 1

finish
