#!/bin/sh
# A power cut at any moment after a run that replaced a pair leaves the whole
# old pair or the whole new pair. The disk is an ext4 image mounted through a
# loop device; a copy of the image taken while it is mounted, without sync,
# is what the disk would hold if the power went then, and e2fsck replays its
# journal as a boot would. Cuts are taken at once and after the file system's
# journal has committed the new names (it does every 5 s), which is where a
# commit that renames before the data are on the disk leaves empty files.
#
# Usage: power_cut_test.sh MIFROTATE MAP (MAP without its extension).
# Needs root and loop devices; skips (status 77) otherwise.
set -eu
mifrotate=$1
map=$2

skip() {
    echo "skipped: $1"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "a loop mount needs root"
for tool in mkfs.ext4 e2fsck mount umount; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
cleanup() {
    for folder in "$work"/disk "$work"/cut; do
        mountpoint -q "$folder" 2>/dev/null && umount "$folder"
    done
    rm -rf "$work"
}
trap cleanup EXIT

truncate -s 64M "$work/disk.img"
mkfs.ext4 -q -F "$work/disk.img"
mkdir "$work/disk" "$work/cut"
mount -o loop "$work/disk.img" "$work/disk" 2>/dev/null || skip "no loop device can be mounted here"

cp "$map.MIF" "$work/disk/map.MIF"
cp "$map.MID" "$work/disk/map.MID"
"$mifrotate" -q --exact-shapes -x 0 -y 0 --degrees 10 "$work/disk/map" "$work/disk/out"
sync
cp "$work/disk/out.MIF" "$work/old.MIF"
cp "$work/disk/out.MID" "$work/old.MID"

"$mifrotate" -q --exact-shapes -x 0 -y 0 --degrees 20 "$work/disk/map" "$work/disk/out"
cp "$work/disk/out.MIF" "$work/new.MIF"
cp "$work/disk/out.MID" "$work/new.MID"
cmp -s "$work/old.MIF" "$work/new.MIF" && { echo "the two runs wrote the same map"; exit 1; }

failed=0
waited=0
for delay in 0 7; do
    sleep $((delay - waited))
    waited=$delay
    cp "$work/disk.img" "$work/cut.img"
    # 0: clean, 1: errors corrected (the journal replayed) are both a disk
    # that boots.
    status=0
    e2fsck -fy "$work/cut.img" >"$work/fsck.log" 2>&1 || status=$?
    if [ "$status" -gt 1 ]; then
        echo "cut after ${delay} s: e2fsck status $status"
        cat "$work/fsck.log"
        failed=1
        continue
    fi
    mount -o loop "$work/cut.img" "$work/cut"
    pair=none
    if cmp -s "$work/cut/out.MIF" "$work/old.MIF" && cmp -s "$work/cut/out.MID" "$work/old.MID"; then
        pair=old
    elif cmp -s "$work/cut/out.MIF" "$work/new.MIF" && cmp -s "$work/cut/out.MID" "$work/new.MID"; then
        pair=new
    fi
    echo "cut after ${delay} s: the $pair pair"
    if [ "$pair" = none ]; then
        ls -la "$work/cut"
        failed=1
    else
        # The next run in the folder finishes or undoes what the cut left:
        # a whole pair and no hidden files.
        "$mifrotate" -q --exact-shapes -x 0 -y 0 --degrees 30 "$work/cut/map" "$work/cut/other"
        hidden=$(find "$work/cut" -maxdepth 1 -name '.*' ! -name '.' | grep -v lost+found || true)
        if [ -n "$hidden" ]; then
            echo "left after the next run: $hidden"
            failed=1
        fi
    fi
    umount "$work/cut"
done
exit $failed
