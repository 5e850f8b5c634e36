#!/usr/bin/env bash
# Power cuts on the emulated ARM appliance: what a cut during a commit
# leaves on the two flash partitions, whether one of them always holds a
# complete table, and whether tablecheck judges every copy right.
#
#   target/powercut.sh DEBDIR
#
# DEBDIR as for target/fullsystem.sh. Boots the appliance once
# (target/guest-init, run=powercut): target/powercut-guest.sh runs commits
# under target/cutsnap, which copies both partitions from the MTD character
# devices at random instants while each commit runs; every copy is what a
# power cut at that instant leaves (see target/cutsnap.cpp for why). On
# this machine target/cut_report.cpp judges every copy with fsck.minix,
# target/minix_read.cpp and tablecheck, and prints the outcome tables.
#
# nandsim takes as long as NAND flash to program a page (200 us), and 10 ms
# to erase a block (NAND: 2 ms): so that the copies often land between the
# erase and the rewrite of a block, the instants a cut is most harmful.
# Reads take no extra time.
#
# Fails when a single cut leaves no complete table, when the boot script of
# tablecheck(8) or a cut after it does, when the checker misjudges a copy,
# when fewer than 200 cuts fell inside commits, or when a run went wrong. A
# cut in a row (B) that leaves no complete table is reported as a window.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

debdir=$(cd "${1:?usage: target/powercut.sh DEBDIR}" && pwd)
work=$repo/build/powercut
jobs=$(nproc 2>/dev/null || echo 2)
boot_timeout=${BOOT_TIMEOUT:-900}
started=$SECONDS

. target/guest.sh

rm -rf "$work"
mkdir -p "$work"

echo "== armhf programs and cutsnap, static, fixed paths"
initramfs=$work/initramfs
guest_programs "$repo/build/armhf-static" "$initramfs"
arm-linux-gnueabihf-g++ -std=c++17 -O2 -Wall -Wextra -Werror -static \
  target/cutsnap.cpp -o "$initramfs/usr/sbin/cutsnap"

echo "== kernel, modules, initramfs"
guest_kernel "$debdir" "$work" "$initramfs" \
  "parts=64,64 do_delays=1 access_delay=0 input_cycle=0 erase_delay=10"
cp target/powercut-guest.sh "$initramfs/target/powercut-guest.sh"
cp target/mkfs.minix "$initramfs/usr/sbin/mkfs.minix"
mkdir -p "$initramfs/usr/share/powercut"
truncate -s 1M "$initramfs/usr/share/powercut/blank-minix.img"
mkfs.minix -1 "$initramfs/usr/share/powercut/blank-minix.img" >/dev/null
# The boot script is the one in the manual page, as it stands there.
awk '/^\.Bd -literal/ { text = ""; shown = 1; next }
     /^\.Ed/ { if (text ~ /^#!\/bin\/sh/) { printf "%s", text; exit } shown = 0; next }
     shown { text = text $0 "\n" }' man/tablecheck.8 > "$initramfs/target/boot-restore.sh"
grep -q tablecheck "$initramfs/target/boot-restore.sh" || { echo "no boot script in man/tablecheck.8"; exit 1; }

images=$work/images
guest_images "$images" 256M
guest=$work/guest
guest_run "$initramfs" "$images" "$work/console.log" "$boot_timeout" powercut "$guest"

echo "== judging the cuts on this machine"
host_build=$repo/build/powercut-host
cmake -S . -B "$host_build" -DSTATE_ROOT="$work/host-root" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$host_build" -j "$jobs" --target tablecheck >/dev/null
g++ -std=c++17 -O2 -Wall -Wextra -Werror target/minix_read.cpp -o "$work/minix_read"
g++ -std=c++17 -O2 -Wall -Wextra -Werror -I. target/cut_report.cpp -o "$work/cut_report"
report_status=0
"$work/cut_report" "$guest" "$work/report" "$work/minix_read" "$host_build/tablecheck" ||
  report_status=$?
echo "power-cut step took $((SECONDS - started)) s (appliance run ${boot_seconds}s)"
exit "$report_status"
