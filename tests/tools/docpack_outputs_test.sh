#!/bin/sh
# Where docpack's outputs go: a regular file replaced whole and keeping its permissions, devices,
# FIFOs and sockets written through, links kept, "-" for standard output, the input never
# overwritten, native programs named apart from DOS builds and always runnable, and failed writes
# (standard output, read-only and full file systems) reported.
# Usage: docpack_outputs_test.sh DOCPACK DOCVIEW
docpack=$1
docview=$2
. "$(dirname "$0")/script_support.sh"
# The tmpfs mounts made below come off before the scratch directory goes.
mounts=""
on_exit() {
    for m in $mounts; do umount "$m" 2>/dev/null; done
    rm -rf "$work"
}
mode_of() { stat -c %a "$1"; }
type_of() { stat -c %F "$1"; }

printf 'first line\n\tsecond line\n' > doc.txt
"$docpack" build doc.txt -o DOC.EXE || fail "build of the fixture"
printf 'new text\n' > new.txt
"$docpack" build new.txt --name DOC.TXT -o NEW.EXE || fail "build of the second fixture"

# --- standard output ----------------------------------------------------------------------
"$docpack" build doc.txt -o - > stdout.exe || fail "build -o - exits non-zero"
cmp -s stdout.exe DOC.EXE || fail "build -o - does not write the build to stdout"
[ ! -e ./- ] || fail "build -o - made a file named -"
"$docpack" extract DOC.EXE -o - | cmp -s - doc.txt || fail "extract -o - differs from the text"

# Every command that writes to stdout notices a write that fails.
for args in "info DOC.EXE" "extract DOC.EXE" "extract DOC.EXE -o -" "build doc.txt -o -" \
    "--help"; do
    # shellcheck disable=SC2086
    "$docpack" $args > /dev/full 2> err.txt
    status=$?
    [ $status -eq 1 ] || fail "'docpack $args > /dev/full' exits $status, expected 1"
    grep -q 'standard output: cannot write: No space left on device' err.txt ||
        fail "'docpack $args > /dev/full' says '$(cat err.txt)'"
done

# --- regular files and links --------------------------------------------------------------
cp DOC.EXE kept.exe && chmod 0604 kept.exe
"$docpack" build new.txt --name DOC.TXT -o kept.exe || fail "replacing kept.exe"
cmp -s kept.exe NEW.EXE || fail "kept.exe does not hold the new build"
[ "$(mode_of kept.exe)" = 604 ] || fail "replaced file has mode $(mode_of kept.exe), not 604"

umask 022
"$docpack" build doc.txt -o fresh.exe && [ "$(mode_of fresh.exe)" = 644 ] ||
    fail "a new file does not get 0666 less the umask"

mkdir linked
cp DOC.EXE linked/target.exe && chmod 0640 linked/target.exe
ln -s linked/target.exe link.exe
ln -s linked/missing.exe dangling.exe
"$docpack" build new.txt --name DOC.TXT -o link.exe || fail "writing through a link"
[ -L link.exe ] || fail "the link was replaced by a file"
cmp -s linked/target.exe NEW.EXE || fail "the link's target does not hold the new build"
[ "$(mode_of linked/target.exe)" = 640 ] || fail "the link's target lost its mode"
"$docpack" build doc.txt -o dangling.exe || fail "writing through a dangling link"
[ -L dangling.exe ] && cmp -s linked/missing.exe DOC.EXE ||
    fail "a dangling link does not lead to the new file"
[ "$(ls -A linked | tr '\n' ' ')" = "missing.exe target.exe " ] ||
    fail "temporary files left beside the targets: $(ls -A linked)"

# --- native programs -----------------------------------------------------------------------
# Without -o a native program is named after the clone without an extension, beside the DOS
# build of the same text, which it leaves alone.
"$docpack" build doc.txt 2> /dev/null && cp DOC.EXE dos.orig || fail "DOS build of doc.txt"
# A docpack with no viewer beside it, so that only the one given with --viewer can be used.
mkdir lone && cp "$docpack" lone/docpack
lone/docpack build doc.txt --native -o lone.exe 2> err.txt
[ "$(cat err.txt)" = "docpack: no docview beside docpack in $(pwd -P)/lone; give the viewer with --viewer PATH" ] ||
    fail "no viewer: $(cat err.txt)"
[ ! -e lone.exe ] || fail "a native build without a viewer left output"
lone/docpack build doc.txt --native --viewer "$docview" || fail "native build without -o"
[ -x DOC ] && "$docpack" info DOC | grep -q '^native: *yes$' || fail "no native program DOC"
cmp -s DOC.EXE dos.orig || fail "the native build replaced the DOS build DOC.EXE"
# Written over a file of any mode, a native program's execute bits are its read bits.
while read -r before after; do
    printf 'old' > prog && chmod "$before" prog
    "$docpack" build doc.txt --native --viewer "$docview" -o prog || fail "native over $before"
    [ "$(mode_of prog)" = "$after" ] || fail "native over $before has mode $(mode_of prog), not $after"
done <<'MODES'
644 755
600 700
640 750
711 700
MODES
printf 'old' > prog && chmod 0644 prog
"$docpack" build doc.txt --native --viewer "$docview" -o prog || fail "native over 0644"
# The viewer answers a switch it does not know with its usage text: the program ran.
./prog /x < /dev/null 2>&1 | grep -q 'Unknown Parameter' || fail "a native build written over 0644 does not run"

# --- the input is never the output --------------------------------------------------------
cp DOC.EXE same.exe && cp DOC.EXE same.orig
ln same.exe hard.exe
ln -s same.exe soft.exe
cp doc.txt same.txt
i=0
while [ $i -lt 16 ]; do printf '%-39s\n' "help line $i" >> help.txt; i=$((i + 1)); done
cp help.txt help.orig
for args in "extract same.exe -o same.exe" "extract same.exe -o hard.exe" \
    "extract soft.exe -o same.exe" "build same.txt -o same.txt" \
    "build doc.txt --help-box help.txt -o help.txt" \
    "build doc.txt --native --viewer same.exe -o soft.exe"; do
    # shellcheck disable=SC2086
    "$docpack" $args 2> err.txt
    status=$?
    [ $status -eq 1 ] || fail "'docpack $args' exits $status, expected 1"
    grep -q 'is the input .*; nothing written' err.txt || fail "'docpack $args' says '$(cat err.txt)'"
    cmp -s same.exe same.orig && cmp -s same.txt doc.txt && cmp -s help.txt help.orig ||
        fail "'docpack $args' changed its input"
done

# --- FIFOs and sockets --------------------------------------------------------------------
mkfifo pipe
cat pipe > from_pipe &
reader=$!
"$docpack" build doc.txt -o pipe || fail "writing into a FIFO"
wait $reader
[ -p pipe ] || fail "the FIFO was replaced"
cmp -s from_pipe DOC.EXE || fail "the FIFO's reader did not get the build"

python3 - "$work/sock" "$work/from_sock" <<'PY' &
import os, socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(1)
server.settimeout(20)
conn, _ = server.accept()
with open(sys.argv[2], "wb") as out:
    while data := conn.recv(65536):
        out.write(data)
PY
listener=$!
tries=0
while [ ! -S sock ] && [ $tries -lt 100 ]; do sleep 0.05; tries=$((tries + 1)); done
"$docpack" extract DOC.EXE -o sock || fail "writing into a socket"
wait $listener
[ -S sock ] || fail "the socket was replaced"
cmp -s from_sock doc.txt || fail "the socket's listener did not get the text"

# --- device nodes and file systems that refuse writes (root only) -------------------------
if [ "$(id -u)" -ne 0 ]; then
    echo "docpack outputs: device nodes and mounts skipped, not root"
else
    mknod full c 1 7 && mknod null c 1 3 || fail "mknod"
    "$docpack" extract DOC.EXE -o full 2> err.txt
    [ $? -eq 1 ] || fail "writing to a full device does not exit 1"
    grep -q '^docpack: full: cannot write: No space left on device$' err.txt ||
        fail "full device: '$(cat err.txt)'"
    [ "$(type_of full)" = "character special file" ] || fail "the full device was replaced"
    "$docpack" build doc.txt -o null || fail "writing to the null device"
    [ "$(type_of null)" = "character special file" ] || fail "the null device was replaced"
    [ "$(ls -A | grep -c tmp-)" -eq 0 ] || fail "temporary files left: $(ls -A)"

    mkdir ro nearly_full
    if mount -t tmpfs -o size=64k tmpfs nearly_full && mounts="$mounts $work/nearly_full" &&
        cp DOC.EXE nearly_full/OLD.EXE && mount -t tmpfs -o ro tmpfs ro &&
        mounts="$mounts $work/ro"; then
        head -c 1M /dev/zero > nearly_full/filler 2> /dev/null
        "$docpack" build doc.txt -o ro/OUT.EXE 2> err.txt
        [ $? -eq 1 ] && grep -q 'ro/OUT.EXE: cannot create: Read-only file system' err.txt ||
            fail "read-only file system: '$(cat err.txt)'"
        [ -z "$(ls -A ro)" ] || fail "read-only file system holds $(ls -A ro)"
        "$docpack" build new.txt --name DOC.TXT -o nearly_full/OLD.EXE 2> err.txt
        [ $? -eq 1 ] && grep -q 'nearly_full/OLD.EXE: cannot write: No space left on device' err.txt ||
            fail "full file system: '$(cat err.txt)'"
        cmp -s nearly_full/OLD.EXE DOC.EXE || fail "full file system: the old build was damaged"
        [ "$(ls -A nearly_full | tr '\n' ' ')" = "OLD.EXE filler " ] ||
            fail "full file system holds $(ls -A nearly_full)"
    else
        fail "cannot mount a tmpfs as root"
    fi
fi

finish
echo "docpack outputs: all checks passed"
