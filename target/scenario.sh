#!/bin/sh
# The appliance's sequences that the full-system test runs twice: inside the
# emulated ARM appliance (mode "guest": real fixed paths, busybox's mount,
# umount, sync, cp, mv, rm, touch, real minix flash partitions) and on this
# workstation (mode "host": programs built for a sandbox root, the sim/
# stand-ins on PATH). Both runs leave the same tree of results, which the
# test then compares file by file.
#
#   scenario.sh MODE BIN ROOT OUT
#
# BIN holds volplan, mdqueue and diskledger; ROOT is the directory standing
# for "/" (empty in the guest); OUT receives, per stage, every run's
# stdout, stderr and exit status, the state files, listings of /etc, /tmp
# and /web, and the flash partitions (guest: images of /dev/mtdblock0 and 1;
# host: the simulated partitions' files).
set -u
mode=$1
bin=$2
root=$3
out=$4

stage=
step=0

begin() {
  stage=$out/$1
  step=0
  mkdir -p "$stage"
}

# run PROGRAM ARGS...: one program run, its output and exit status kept.
run() {
  step=$((step + 1))
  name=$step-$1
  program=$1
  shift
  "$bin/$program" "$@" > "$stage/$name.out" 2> "$stage/$name.err"
  echo $? > "$stage/$name.status"
}

# The bays that hold a disk, for probe_bays ("ac": bays a and c).
set_bays() {
  if [ "$mode" = host ]; then
    printf '%s\n' "$1" > "$root/.sim/bays"
  else
    printf '%s\n' "$1" > /run/bays
  fi
}

# Uptime in hundredths of a second.
centiseconds() {
  read -r up rest < /proc/uptime
  echo "${up%.*}${up#*.}"
}

snapshot() {
  mkdir -p "$stage/files" "$stage/flash"
  for file in etc/raidtab2web tmp/create_raid tmp/web_diskledger; do
    if [ -f "$root/$file" ]; then cp "$root/$file" "$stage/files/"; fi
  done
  for dir in etc tmp web; do
    ls -A "$root/$dir" > "$stage/ls-$dir"
  done
  if [ "$mode" = host ]; then
    cp -R "$root/.sim/flash/mtdblock0" "$stage/flash/mtd0"
    cp -R "$root/.sim/flash/mtdblock1" "$stage/flash/mtd1"
  else
    dd if=/dev/mtdblock0 of="$stage/flash/mtd0.img" bs=16384 2>/dev/null
    dd if=/dev/mtdblock1 of="$stage/flash/mtd1.img" bs=16384 2>/dev/null
  fi
}

# 1. The typical sequence: a fresh table (configuration 2, two disks: a
#    raid1 md0 and its linear companion md1), the creation list for every
#    selected array, the format results per bay.
begin 1-typical
run volplan raid1 none 2 2 64 none ext4 0
printf 'md0,raid1,/dev/sda2,ok,64,0,1\n' > "$root/tmp/web_wait_format_list"
run mdqueue all
printf 'md0\nmd1\n' > "$root/tmp/dsk_mapping"
run diskledger none unused ext4
snapshot

# 2. Plain disks, no general format marker: volplan runs probe_bays, which
#    finds disks in bays a and c.
begin 2-plain
set_bays ac
run volplan normal none 1 2 64 none ext4 0
snapshot

# 3. The flash write lock held for about a second: the commit probes, waits
#    one second, finds the lock gone and writes both partitions.
begin 3-lock
touch "$root/tmp/write_mtd"
(sleep 0.5; /bin/rm -f "$root/tmp/write_mtd") &
start=$(centiseconds)
run volplan raid5 none 1 4 128 none xfs 0
end=$(centiseconds)
wait
echo $((end - start)) > "$out/3-lock-centiseconds"
snapshot
