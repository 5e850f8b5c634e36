#!/usr/bin/env bash
# Builds the programs for a sandbox root and runs the appliance's typical
# sequence on the simulated appliance, then prints the files it left:
#   1. volplan writes a fresh layout table (configuration 2, two disks:
#      a raid1 md0 and its linear companion md1) and commits it to flash;
#   2. mdqueue queues the selected array md0 and its partner md1;
#   3. diskledger records the format results of md0 and md1 per bay.
# A "# normal:" line after a step says which of its messages are the
# system's normal output on such a first run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$PWD/build/demo
root=$build/root
cmake -S . -B "$build" -DSTATE_ROOT="$root" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

# A fresh appliance: empty state directories, two flash partitions, the
# simulated commands first on PATH.
rm -rf "$root"
mkdir -p "$root"/{etc,tmp,web,dev,sys/mtd1,sys/mtd2,.sim/flash/mtdblock0,.sim/flash/mtdblock1}
: > "$root/dev/mtdblock0"
: > "$root/dev/mtdblock1"
export SIM_ROOT=$root
export PATH=$PWD/sim:$PATH

step() { printf '\n$ %s\n' "$*"; "$@" || echo "(exit status $?)"; }
# Says which of the messages above are the system's normal output.
normal() { printf '# normal: %s\n' "$*"; }

# 1. Fresh table.
step "$build/volplan" raid1 none 2 2 64 none ext4 0

# 2. The web interface lists md0, formatted over sda2 and sdb2, selected.
cat > "$root/tmp/web_wait_format_list" <<'LIST'
md0,raid1,/dev/sda2,ok,64,0,1
LIST
step "$build/mdqueue" all
normal "mdqueue names the device of every array entry it reads (md_dev)"
normal "on a first run there is no creation list yet; mdqueue says so and starts one"

# 3. Format results, mapped to bays: md0 to bay a, md1 to bay b.
cat > "$root/tmp/dsk_mapping" <<'MAP'
sda md0
sdb md1
MAP
step "$build/diskledger" none unused ext4
normal "the first result creates the list itself, so cp and rm find no temporary list"

show() {
  printf '\n== %s\n' "$1"
  if [ -f "$2" ]; then cat "$2"; else echo "(missing)"; fi
}
show "/etc/raidtab2web" "$root/etc/raidtab2web"
show "flash /dev/mtdblock0: raidtab2web" "$root/.sim/flash/mtdblock0/raidtab2web"
show "flash /dev/mtdblock1: raidtab2web" "$root/.sim/flash/mtdblock1/raidtab2web"
show "/tmp/create_raid" "$root/tmp/create_raid"
show "/tmp/web_diskledger" "$root/tmp/web_diskledger"
show "/tmp/format_disk_result_list.log" "$root/tmp/format_disk_result_list.log"
show "simulated commands" "$root/.sim/log"
