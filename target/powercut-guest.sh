#!/bin/sh
# The power-cut run inside the emulated appliance (target/guest-init runs it
# with run=powercut; target/powercut.sh prepares and checks it).
#
#   powercut-guest.sh OUT
#
# Every run goes under cutsnap, which copies both flash partitions at random
# instants while it runs: each copy is the flash a power cut at that instant
# would leave. OUT/cuts.log gets the copies, OUT/<label>.table the live
# table each commit left.
#
#   A1..A12  single cuts: commits of six different fresh tables, twice over,
#            each on the flash the commit before left.
#   B<n>     cuts in a row: the flash as a cut during the second partition's
#            write in A3 or A4 left it (every such first cut taken), then
#            the next commit, cut again.
#   R<n>     the same first cut, then the boot script of tablecheck(8)
#            (itself cut at random instants) ...
#   C<n>     ... then the same next commit, cut again.
set -u
out=$1
log=$out/cuts.log
kept=/run/kept

# The tables of the A commits: configuration 1, plain disks, 9 (the
# longest), 2, 10, 3; each differs from the one before. The next commit
# of B and C writes a seventh.
tables="raid5 none 1 4 128 none xfs 0
normal none 1 2 64 none ext4 0
raid1 raid0 9 4 64 32 ext4 0
raid1 none 2 2 64 none ext4 0
raid1 raid1 10 4 64 none ext3 0
raid0 none 3 3 256 none xfs 0"
next_table="raid5 none 1 3 64 none ext4 0"

# The plain-disk table finds disks in bays a and c; no bay probe runs.
: > /tmp/web_format_dev
: > /tmp/web_format_dev_sda
: > /tmp/web_format_dev_sdc

seed=0
# sampled LABEL MEAN_US [--keep DIR] -- PROGRAM ARGS...: one run under
# cutsnap, copies MEAN_US apart on average.
sampled() {
  label=$1
  mean=$2
  shift 2
  seed=$((seed + 1))
  cutsnap "$log" "$label" "$mean" "$seed" "$@" > "$out/$label.out" 2>&1 ||
    { echo "cutsnap $label failed"; cat "$out/$label.out"; exit 1; }
  if [ -f /etc/raidtab2web ]; then cp /etc/raidtab2web "$out/$label.table"; fi
}

# What a power cut takes with it: everything but the flash, including what
# a commit whose mount failed copied into a bare mount point.
power_cut() {
  rm -f /tmp/write_mtd /tmp/raidtab2web /etc/raidtab2web \
    /sys/mtd1/raidtab2web /sys/mtd2/raidtab2web
}

# load IMAGE: both partitions as a cut left them (2 MiB: mtd0, then mtd1).
load() {
  dd if="$1" of=/dev/mtdblock0 bs=16384 count=64 2>/dev/null &&
    dd if="$1" of=/dev/mtdblock1 bs=16384 skip=64 count=64 2>/dev/null &&
    sync || { echo "cannot load $1"; exit 1; }
}

# The flash's starting point: a committed table, so that every cut below
# has an earlier table to keep.
volplan raid1 none 1 2 64 none ext4 0 > "$out/A0.out" 2>&1
cp /etc/raidtab2web "$out/A0.table"

number=0
for pass in 1 2; do
  for row in 1 2 3 4 5 6; do
    number=$((number + 1))
    args=$(echo "$tables" | sed -n "${row}p")
    keep=
    if [ "$number" -eq 3 ] || [ "$number" -eq 4 ]; then
      mkdir -p "$kept/A$number"
      keep="--keep $kept/A$number"
    fi
    # shellcheck disable=SC2086 # the table's arguments are words
    sampled "A$number" 5000 $keep -- volplan $args
  done
done
echo "guest: single cuts done"

number=0
for image in "$kept"/A3/*.img "$kept"/A4/*.img; do
  [ -f "$image" ] || continue
  number=$((number + 1))
  load "$image"
  power_cut
  # shellcheck disable=SC2086
  sampled "B$number" 5000 -- volplan $next_table
  load "$image"
  power_cut
  sampled "R$number" 10000 -- sh /target/boot-restore.sh
  # shellcheck disable=SC2086
  sampled "C$number" 5000 -- volplan $next_table
done
echo "guest: cuts in a row done ($number first cuts)"
