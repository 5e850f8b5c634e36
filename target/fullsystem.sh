#!/usr/bin/env bash
# Full-system test on an emulated ARM appliance with real minix flash
# partitions.
#
#   target/fullsystem.sh DEBDIR
#
# DEBDIR holds Debian's armhf kernel package (linux-image-*-armmp) and
# busybox-static for armhf, as `apt-get download` leaves them (target/ci.sh
# fetches them). Needs qemu-system-arm, the armhf cross compiler, kmod
# (depmod), cpio and util-linux's mkfs.minix/fsck.minix.
#
# 1. Builds the programs for armhf, fully static, with the device's fixed
#    paths, and installs them into the initramfs tree as into a firmware
#    image (cmake --install, DESTDIR, prefix /usr).
# 2. Runs target/scenario.sh on this machine with programs built for a
#    sandbox root and the sim/ stand-ins: that gives the expected results.
# 3. Boots Debian's armhf kernel under qemu-system-arm with a busybox
#    initramfs (target/guest-init): nandsim provides /dev/mtdblock0 and
#    /dev/mtdblock1, loaded with minix images made here; the same scenario
#    runs there with busybox's mount, umount, sync, cp, mv, rm, touch.
# 4. Compares: every run's stdout, stderr and exit status, the state files,
#    the listings of /etc, /tmp and /web, and the flash partitions after
#    each stage (fsck.minix, clean state, the files they hold). The flash
#    images the guest stored back at power-off must match the last stage.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

debdir=$(cd "${1:?usage: target/fullsystem.sh DEBDIR}" && pwd)
work=$repo/build/fullsystem
jobs=$(nproc 2>/dev/null || echo 2)
boot_timeout=${BOOT_TIMEOUT:-600}

. target/guest.sh

failures=0
passes=0
check() {  # check DESCRIPTION COMMAND...: one comparison, reported
  local description=$1
  shift
  if "$@"; then
    echo "ok: $description"
    passes=$((passes + 1))
  else
    echo "FAIL: $description"
    failures=$((failures + 1))
  fi
}

rm -rf "$work"
mkdir -p "$work"

echo "== armhf programs, static, fixed paths"
initramfs=$work/initramfs
guest_programs "$repo/build/armhf-static" "$initramfs"

echo "== expected results: sandboxed host build, simulated appliance"
host_build=$repo/build/fullsystem-host
host_root=$work/host-root
cmake -S . -B "$host_build" -DSTATE_ROOT="$host_root" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$host_build" -j "$jobs" >/dev/null
mkdir -p "$host_root"/{etc,tmp,web,dev,sys/mtd1,sys/mtd2,.sim/flash/mtdblock0,.sim/flash/mtdblock1}
: > "$host_root/dev/mtdblock0"
: > "$host_root/dev/mtdblock1"
SIM_ROOT=$host_root PATH=$repo/sim:$PATH \
  timeout 300 sh target/scenario.sh host "$host_build" "$host_root" "$work/expected"
# Messages name the sandbox root; on the device they name the real paths.
root_pattern=${host_root//./\\.}
find "$work/expected" -name '*.out' -o -name '*.err' | while read -r file; do
  sed -i "s|$root_pattern||g" "$file"
done

echo "== kernel, modules, initramfs"
# Two partitions of 64 erase blocks (16 KiB each): 1 MiB each.
guest_kernel "$debdir" "$work" "$initramfs" "parts=64,64"
cp target/probe_bays "$initramfs/usr/sbin/probe_bays"
cp target/scenario.sh "$initramfs/target/scenario.sh"
chmod 755 "$initramfs/usr/sbin/probe_bays"

images=$work/images
guest_images "$images" 16M
guest=$work/guest
guest_run "$initramfs" "$images" "$work/console.log" "$boot_timeout" scenario "$guest"

echo "== compare"
minix_read=$work/minix_read
g++ -std=c++17 -O2 -Wall -Wextra -Werror target/minix_read.cpp -o "$minix_read"

# Standard error also carries what the shell utilities say, and busybox
# words its messages differently from the workstation's utilities: compare
# only the programs' own diagnostics ("program: ..."), keep the rest aside.
for tree in "$work/expected" "$guest"; do
  find "$tree" -name '*.err' | while read -r file; do
    mv "$file" "$file.all"
    grep -E '^(volplan|mdqueue|diskledger): ' "$file.all" > "$file" || true
  done
done

# Everything but the flash partitions, file by file.
check "results inside the appliance match the sandboxed host run" \
  diff -r --exclude=flash --exclude=finished --exclude=mounts-after \
  --exclude=3-lock-centiseconds --exclude='*.err.all' "$work/expected" "$guest"
check "no flash partition left mounted" bash -c "! grep -q mtdblock '$guest/mounts-after'"

for who in expected guest; do
  centis=$(cat "$work/$who/3-lock-centiseconds" 2>/dev/null || echo 0)
  # At least one second of waiting, and a commit well before the five
  # probes run out (which would leave the flash partitions unwritten).
  check "$who: the commit waited for the held lock, then ran (${centis}0 ms)" \
    test "$centis" -ge 100 -a "$centis" -lt 500
done

# A flash image holds exactly the files, and the file contents, that the
# simulated partition holds, and is a clean minix filesystem.
flash_matches() {  # flash_matches IMAGE EXPECTED-DIR
  local image=$1 expected=$2 copy name
  copy=$(mktemp)
  cp "$image" "$copy"
  fsck.minix -f "$copy" >/dev/null || { echo "fsck.minix: $image"; rm -f "$copy"; return 1; }
  rm -f "$copy"
  "$minix_read" "$image" state >/dev/null || { echo "not clean: $image"; return 1; }
  diff <("$minix_read" "$image" ls | sort) <(ls -A "$expected" | sort) || return 1
  for name in $(ls -A "$expected"); do
    cmp -s <("$minix_read" "$image" cat "$name") "$expected/$name" || { echo "differs: $image $name"; return 1; }
  done
}
for stage in 1-typical 2-plain 3-lock; do
  for n in 0 1; do
    check "$stage: /dev/mtdblock$n holds the expected files, clean" \
      flash_matches "$guest/$stage/flash/mtd$n.img" "$work/expected/$stage/flash/mtd$n"
  done
done
for n in 0 1; do
  check "flash image mtd$n stored at power-off holds the last table, clean" \
    flash_matches "$images/mtd$n.img" "$work/expected/3-lock/flash/mtd$n"
done

# The comparisons above would also pass if both sides wrote nothing: every
# stage must have committed a table to /etc and to both partitions, the
# typical sequence must have left its creation list and result list, and the
# run with the held lock must have replaced the table of the stage before.
for stage in 1-typical 2-plain 3-lock; do
  expected=$work/expected/$stage
  check "$stage: /etc/raidtab2web written and mirrored to both partitions" \
    bash -c "test -s '$expected/files/raidtab2web' &&
      cmp -s '$expected/files/raidtab2web' '$expected/flash/mtd0/raidtab2web' &&
      cmp -s '$expected/files/raidtab2web' '$expected/flash/mtd1/raidtab2web'"
done
check "1-typical: /tmp/create_raid and /tmp/web_diskledger written" \
  test -s "$work/expected/1-typical/files/create_raid" -a -s "$work/expected/1-typical/files/web_diskledger"
check "3-lock: the commit replaced the table of stage 2" \
  bash -c "! cmp -s '$work/expected/2-plain/files/raidtab2web' '$work/expected/3-lock/files/raidtab2web'"

# What the sequences produced (the same on both sides once the checks above
# pass).
describe() {  # describe FILE LABEL
  if [ -f "$1" ]; then
    printf '  %-28s %s lines\n' "$2" "$(wc -l < "$1")"
  else
    printf '  %-28s missing\n' "$2"
  fi
}
for stage in 1-typical 2-plain 3-lock; do
  echo "$stage:"
  describe "$work/expected/$stage/files/raidtab2web" /etc/raidtab2web
  describe "$work/expected/$stage/files/create_raid" /tmp/create_raid
  describe "$work/expected/$stage/files/web_diskledger" /tmp/web_diskledger
  for n in 0 1; do
    describe "$work/expected/$stage/flash/mtd$n/raidtab2web" "mtdblock$n: raidtab2web"
  done
done

echo "full-system step: appliance run ${boot_seconds}s"
echo "fullsystem: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
