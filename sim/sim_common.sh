# Shared by the simulated appliance's commands (sourced, not run).
#
# SIM_ROOT names the sandbox directory that stands for the device's "/".
# The simulation keeps its own state under $SIM_ROOT/.sim:
#   log           one line per call of a simulated or traced command
#   flash/NAME/   the files stored on flash partition /dev/NAME; a regular
#                 file there instead: the partition holds no filesystem
#                 (its superblock erased, say), and mounting it fails
#   mounts        "mount-point device" for each mounted partition
#   readonly      the mount points of those mounted read-only (-o ro)
#   hidden/       what a mount point held before a partition hid it
#   bays          letters of the bays that hold a disk (for probe_bays)
#   fail/CMD      present: the simulated command CMD fails; holding a
#                 number N: only its Nth call (as counted in log)
# The simulation's own work uses the real utilities by absolute path, so
# it never shows up in the log.
PATH=/usr/bin:/bin
export PATH

if [ -z "${SIM_ROOT:-}" ]; then
  echo "$(basename "$0"): SIM_ROOT is not set; this is the simulated appliance" >&2
  exit 1
fi
SIM_STATE=$SIM_ROOT/.sim
mkdir -p "$SIM_STATE"

sim_log() {
  printf '%s\n' "$*" >> "$SIM_STATE/log"
}

# Fails the command when the test asked for that: every call, or only the
# Nth (this call is logged already).
sim_fail_if_asked() {
  [ -e "$SIM_STATE/fail/$1" ] || return 0
  call=$(cat "$SIM_STATE/fail/$1")
  if [ -n "$call" ] &&
    [ "$(grep -cE "^$1( |\$)" "$SIM_STATE/log")" -ne "$call" ]; then
    return 0
  fi
  echo "$1: simulated failure" >&2
  exit 1
}
