#!/usr/bin/env bash
# Benchmark of the three programs: per-run cost, footprint and scaling.
# Not part of the test suite: it checks nothing and never fails on a number.
#
#   bash bench/run.sh            all scenarios, 15 timed runs each
#   bash bench/run.sh --quick    3 timed runs, no 100,000-line inputs
#   options: --runs N  --only REGEX (scenario names)  --no-sizes
#            --no-scaling
#
# For every scenario, on the simulated appliance (sim/ first on PATH,
# SIM_ROOT set) and from the same starting state each time:
#   wall     median wall time of one run of the program
#   kids     child processes the program started (strace, children only
#            counted, not traced further)
#   floor    median wall time of a shell script that runs only the
#            commands the program started, in the same order (from the
#            same state, plus the staging files the program writes)
#   ratio    wall / floor: the program's own overhead (median of the
#            ratios of each run to the floor run right after it)
#   best     fastest run / fastest floor run: the least disturbed pair
#   Ir       the program's own instructions (valgrind --tool=callgrind,
#            children not traced), for each link mode
#   peak     the program's own peak resident memory (VmHWM at exit)
# Then the stripped sizes of the programs, host and armhf, for each link
# mode, and for the scaling scenarios the instructions per input line.
#
# Link modes (CMake option PROGRAM_LINK): dynamic (shared C and C++
# runtimes), static-runtime (-static-libstdc++ -static-libgcc, shared C
# library), static (fully static). Wall, kids, floor and peak are measured
# with the build's default mode (or BENCH_MODE).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

runs=15
quick=0
only=""
sizes=1
scaling=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --quick) quick=1; runs=3; shift ;;
    --only) only=$2; shift 2 ;;
    --no-sizes) sizes=0; shift ;;
    --no-scaling) scaling=0; shift ;;
    -h|--help) sed -n '2,30p' "$0"; exit 0 ;;
    *) echo "bench: unknown option $1" >&2; exit 2 ;;
  esac
done

for tool in cmake valgrind strace cc; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 2; }
done

out=$repo/build/bench
root=$out/root                 # the sandbox root the programs are built for
work=$out/work                 # scenario templates, floor scripts, logs
mkdir -p "$out" "$work"
jobs=2
modes="dynamic static-runtime static"

log() { printf '%s\n' "$*" >&2; }

# ---------------------------------------------------------------- builds
# The default link mode is whatever the project's CMakeLists chooses.
default_mode=$(sed -n 's/^set(PROGRAM_LINK "\([a-z-]*\)".*/\1/p' CMakeLists.txt)
default_mode=${BENCH_MODE:-${default_mode:-dynamic}}

build() {  # build DIR [cmake args...]
  local dir=$1; shift
  if ! { cmake -S "$repo" -B "$dir" -DBUILD_TESTING=OFF "$@" >/dev/null &&
         cmake --build "$dir" -j "$jobs" >/dev/null; } 2>"$dir.log"; then
    log "bench: build in $dir failed, see $dir.log"
    return 1
  fi
}

cc -O2 -o "$out/measure" bench/measure.c
measure=$out/measure

log "bench: building for the sandbox root ($modes)"
for mode in $modes; do
  build "$out/sandbox-$mode" -DSTATE_ROOT="$root" -DPROGRAM_LINK="$mode"
done

arm_toolchain=""
if [ "$sizes" = 1 ]; then
  log "bench: building device programs for sizes"
  for mode in $modes; do
    build "$out/host-$mode" -DPROGRAM_LINK="$mode" || true
  done
  if [ -f cmake/toolchain-armhf.cmake ]; then
    arm_toolchain=$repo/cmake/toolchain-armhf.cmake
  elif command -v arm-linux-gnueabihf-g++ >/dev/null; then
    arm_toolchain=$out/toolchain-armhf.cmake
    cat > "$arm_toolchain" <<'EOF'
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
EOF
  fi
  if [ -n "$arm_toolchain" ]; then
    for mode in $modes; do
      build "$out/armhf-$mode" -DCMAKE_TOOLCHAIN_FILE="$arm_toolchain" \
        -DPROGRAM_LINK="$mode" || true
    done
  else
    log "bench: no armhf toolchain (crossbuild-essential-armhf); armhf sizes skipped"
  fi
fi

bin() { echo "$out/sandbox-$1/$2"; }  # bin MODE PROGRAM

# ------------------------------------------------------------- appliance
export SIM_ROOT=$root
export PATH=$repo/sim:$PATH
export LC_ALL=C

# An empty appliance: state directories, two flash partitions.
lay_out() {  # lay_out DIR
  rm -rf "$1"
  mkdir -p "$1"/{etc,tmp,web,dev,sys/mtd1,sys/mtd2} \
           "$1"/.sim/{fail,flash/mtdblock0,flash/mtdblock1}
  : > "$1/dev/mtdblock0"
  : > "$1/dev/mtdblock1"
}

# A line of filler text, `len` characters of "x" (no key of any file).
pad() { head -c "$1" /dev/zero | tr '\0' x; }

# Writes N lines: the lines of `tail` last, `filler` repeated before them.
# The programs must read every filler line to get to the lines that count.
lines_ending_with() {  # lines_ending_with N FILLER TAIL... > file
  local n=$1 filler=$2; shift 2
  local extra=$(( n - $# ))
  [ "$extra" -lt 0 ] && extra=0
  awk -v n="$extra" -v line="$filler" 'BEGIN { for (i = 0; i < n; i++) print line }'
  printf '%s\n' "$@"
}

# A table as configuration 2 with two disks writes it, then md2/md3 empty.
table_config2() {
  cat <<'EOF'
status,1
filesystem,ext4
nonraid,null,null,null,null
md0,raid1,64,0,sda2,sdb2,null,null,ext4
md1,linear,-1,0,sda3,sdb3,null,null,ext4
md2,null,null,null,null,null,null,null,null
md3,null,null,null,null,null,null,null,null
EOF
}

# --------------------------------------------------------------- scenarios
# Each scenario: name, program, arguments, and a setup function that
# fills the template root $T. Sizes of the scaling scenarios come last in
# the name (.../10, .../1000, .../100000).
names=()
declare -A program args setup
scenario() {  # scenario NAME PROGRAM "ARGS" SETUP
  if [ -n "$only" ] && ! [[ $1 =~ $only ]]; then return; fi
  names+=("$1"); program[$1]=$2; args[$1]=$3; setup[$1]=$4
}

setup_fresh() { :; }  # an empty appliance: no table, no markers
setup_fresh_normal() {
  : > "$T/tmp/web_format_dev"
  for d in sda sdb sdc; do : > "$T/tmp/web_format_dev_$d"; done
}
for config in 1 2 3 4 5 6 7 8 9 10 11; do
  scenario "volplan fresh c$config/4" volplan "raid5 raid1 $config 4 64 128 ext4 0" setup_fresh
done
scenario "volplan fresh normal" volplan "normal none 1 4 none none ext4 0" setup_fresh_normal

# Post-format update: md0 and md1 over sda and sdb exist; sdc and sdd were
# just formatted and become a new raid1 md2 with its linear md3.
setup_update() {
  table_config2 > "$T/etc/raidtab2web"
  printf '/dev/sdc\n/dev/sdd\n' > "$T/tmp/web_wait_format_2ndlist"
}
scenario "volplan update" volplan "raid1 none 2 2 64 none ext4 1" setup_update

# Linear repair of md1 over sda3, sdb3, sdc3: sda ready by its marker,
# sdb by the wait list, sdc not ready. N lines of wait list before the
# lines that decide.
repair_list() {
  local n=$1
  lines_ending_with "$n" "md2,raid5,/dev/sdd2,$(pad 200),64,1,0" \
    "md0,raid1,/dev/sdb2,ok,64,0,1" "md3,raid1,/dev/sdc2,ok,64,0,0"
}
setup_repair() {
  table_config2 | sed 's/^md1,.*/md1,linear,-1,0,sda3,sdb3,sdc3,null,ext4/' \
    > "$T/etc/raidtab2web"
  : > "$T/web/hddok_a"
  repair_list "${N:-3}" > "$T/tmp/web_wait_format_list"
}
scenario "volplan repair" volplan "md1 none 2 2 64 none ext4 2" setup_repair

# diskledger none: md0 (whole 0, partner md1) and md2 selected; md0 and
# md1 map to bays a and b, md2 to none (the mapping file is read to its
# end). Scaled: N lines of wait list and of mapping file.
ledger_files() {
  local n=$1
  table_config2 > "$T/etc/raidtab2web"
  lines_ending_with "$n" "md3,raid5,/dev/sdd2,$(pad 200),64,1,0" \
    "md0,raid1,/dev/sda2,ok,64,0,1" "md2,raid5,/dev/sdc2,ok,64,1,1" \
    > "$T/tmp/web_wait_format_list"
  { printf 'sda md0\nsdb md1\nsdc\nsdd\n'
    awk -v n="$(( n > 4 ? n - 4 : 0 ))" -v line="sdz $(pad 240)" \
      'BEGIN { for (i = 0; i < n; i++) print line }'
  } > "$T/tmp/dsk_mapping"
}
setup_ledger() { ledger_files "${N:-3}"; }
scenario "diskledger none" diskledger "none unused ext4" setup_ledger

# mdqueue all: md0 selected (partner md1), md2 listed but not selected.
queue_list() {
  local n=$1
  lines_ending_with "$n" "md3,raid5,/dev/sdd2,$(pad 200),64,1,0" \
    "md0,raid1,/dev/sda2,ok,64,0,1" "md2,raid5,/dev/sdc2,ok,64,1,0"
}
setup_queue() {
  table_config2 > "$T/etc/raidtab2web"
  queue_list "${N:-2}" > "$T/tmp/web_wait_format_list"
}
scenario "mdqueue all" mdqueue "all" setup_queue

if [ "$scaling" = 1 ]; then
  sizes_list="10 1000 100000"
  [ "$quick" = 1 ] && sizes_list="10 1000"
  for n in $sizes_list; do
    scenario "volplan repair/$n" volplan "md1 none 2 2 64 none ext4 2" "N=$n setup_repair"
    scenario "diskledger none/$n" diskledger "none unused ext4" "N=$n setup_ledger"
    scenario "mdqueue all/$n" mdqueue "all" "N=$n setup_queue"
  done
fi

# ------------------------------------------------------------ measuring
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

median_real() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) printf "%.2f\n", v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Fresh start state of the scenario: the template copied over the root.
reset() { rm -rf "$root"; cp -a "$1" "$root"; }

# The commands the program started, one per line, from an strace log of
# the program and its direct children: the program's children are the
# pids its clone/fork calls returned. A child that ran "sh -c COMMAND"
# ran COMMAND; any other child ran the words it executed (the first
# execve of a PATH search carries them already).
commands_from_strace() {  # commands_from_strace LOG MAINPID
  awk -v main="$2" '
    NR == FNR { if ($1 == main && /(clone3?|v?fork)/ && match($0, /= [0-9]+$/))
                  kids[substr($0, RSTART + 2)] = 1
                next }
    ($1 in kids) && !($1 in seen) && /execve\(/ {
      seen[$1] = 1
      a = substr($0, index($0, ", [\"") + 4)
      a = substr(a, 1, index(a, "\"]") - 1)
      n = split(a, w, "\", \"")
      if (n >= 3 && w[1] == "sh" && w[2] == "-c") {
        s = w[3]; for (i = 4; i <= n; i++) s = s "\", \"" w[i]
      } else {
        s = w[1]; for (i = 2; i <= n; i++) s = s " " w[i]
      }
      gsub(/\\"/, "\"", s); gsub(/\\\\/, "\\", s)
      print s }
    END { n = 0; for (k in kids) n++; print n > "/dev/stderr" }' "$1" "$1"
}

fmt_ms() { awk -v ns="$1" 'BEGIN { if (ns == "-") print "-"; else printf "%.2f", ns / 1e6 }'; }

declare -A ir_of
rows=()
for name in "${names[@]}"; do
  prog=${program[$name]}
  read -r -a argv <<< "${args[$name]}"
  T=$work/template; lay_out "$T"
  ( eval "${setup[$name]}" )
  log "bench: $name"

  # Status and output of one run (kept for a look), then children and the
  # commands for the floor script.
  reset "$T"
  set +e
  timeout 120 "$(bin "$default_mode" "$prog")" "${argv[@]}" \
    > "$work/last.out" 2> "$work/last.err"
  status=$?
  reset "$T"
  timeout 300 strace -f -qq -s 4096 -e trace=clone,clone3,fork,vfork,execve -e signal=none \
    -o "$work/strace.log" "$(bin "$default_mode" "$prog")" "${argv[@]}" \
    > /dev/null 2>&1
  set -e
  main_pid=$(awk 'NR == 1 { print $1 }' "$work/strace.log")
  { echo "# Commands of: $prog ${args[$name]}"
    commands_from_strace "$work/strace.log" "$main_pid" 2> "$work/kids"
  } > "$work/floor.sh"
  kids=$(cat "$work/kids")

  # The floor starts from the run's starting state plus the staging files
  # the program itself writes before the commands that copy or move them
  # (found missing at the start), each holding what the run left in the
  # copy's destination; otherwise those commands would fail at once in the
  # floor, and the simulated flash would then have nothing to store.
  F=$work/floor-template
  rm -rf "$F"; cp -a "$T" "$F"
  while read -r command source destination _; do
    case "$command" in cp|mv) ;; *) continue ;; esac
    [[ $source == "$root"/* ]] || continue
    relative=${source#"$root"}
    [ -e "$T$relative" ] || [ -e "$F$relative" ] && continue
    if [ -f "$destination" ]; then cp "$destination" "$F$relative"; else : > "$F$relative"; fi
  done < <(grep -v '^#' "$work/floor.sh")

  walls=() floors=()
  for ((i = 0; i < runs; i++)); do
    reset "$T"
    walls+=("$(timeout 120 "$measure" wall -- "$(bin "$default_mode" "$prog")" "${argv[@]}" || true)")
    reset "$F"
    floors+=("$(timeout 120 "$measure" wall -- sh "$work/floor.sh" || true)")
  done
  wall=$(printf '%s\n' "${walls[@]}" | grep -E '^[0-9]+$' | median)
  floor=$(printf '%s\n' "${floors[@]}" | grep -E '^[0-9]+$' | median)
  # The ratio is the median of the ratios of each run to the floor run
  # right after it, which keeps changes in the machine's load out of it.
  ratio=$(for ((i = 0; i < runs; i++)); do
            awk -v w="${walls[i]}" -v f="${floors[i]}" 'BEGIN {
              if (w ~ /^[0-9]+$/ && f ~ /^[1-9][0-9]*$/) printf "%.4f\n", w / f }'
          done | median_real)
  # And the best run against the best floor run: the least disturbed pair.
  best=$(awk -v w="$(printf '%s\n' "${walls[@]}" | grep -E '^[0-9]+$' | sort -n | head -1)" \
             -v f="$(printf '%s\n' "${floors[@]}" | grep -E '^[0-9]+$' | sort -n | head -1)" \
             'BEGIN { if (w == "" || f == "" || f == 0) print "-"; else printf "%.2f", w / f }')

  irs=""
  for mode in $modes; do
    reset "$T"
    ir=$(timeout 600 valgrind --tool=callgrind --trace-children=no \
           --callgrind-out-file=/dev/null "$(bin "$mode" "$prog")" "${argv[@]}" \
           2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | tail -1 || true)
    ir=${ir:--}
    ir_of[$name/$mode]=$ir
    irs+="|$ir"
  done
  reset "$T"
  peak=$(timeout 120 "$measure" peak -- "$(bin "$default_mode" "$prog")" "${argv[@]}" || true)

  rows+=("$name|$status|$kids|$(fmt_ms "$wall")|$(fmt_ms "$floor")|$ratio|$best$irs|${peak:--}")
done

# ---------------------------------------------------------------- report
echo
echo "Per-run cost ($runs timed runs each, median; wall/floor/peak with link mode $default_mode; $(uname -m), $(date -u +%Y-%m-%dT%H:%MZ))"
{
  echo "scenario|exit|kids|wall ms|floor ms|ratio|best|Ir dynamic|Ir static-rt|Ir static|peak KiB"
  printf '%s\n' "${rows[@]}"
} | column -t -s '|' -o '  '

if [ "$scaling" = 1 ]; then
  echo
  echo "Scaling: own instructions per input line ($default_mode), between sizes"
  {
    echo "scenario|Ir per line 10->1000|Ir per line 1000->100000"
    for base in "volplan repair" "diskledger none" "mdqueue all"; do
      a=${ir_of[$base/10/$default_mode]:-} b=${ir_of[$base/1000/$default_mode]:-}
      c=${ir_of[$base/100000/$default_mode]:-}
      [ -z "$a" ] && continue
      awk -v n="$base" -v a="$a" -v b="$b" -v c="$c" 'BEGIN {
        s1 = (a ~ /^[0-9]+$/ && b ~ /^[0-9]+$/) ? sprintf("%.0f", (b - a) / 990) : "-"
        s2 = (b ~ /^[0-9]+$/ && c ~ /^[0-9]+$/) ? sprintf("%.0f", (c - b) / 99000) : "-"
        print n "|" s1 "|" s2 }'
    done
  } | column -t -s '|' -o '  '
fi

if [ "$sizes" = 1 ]; then
  echo
  echo "Stripped executable sizes, bytes (device paths)"
  size_of() {  # size_of DIR PROGRAM STRIP
    local file=$1/$2
    [ -f "$file" ] || { echo "-"; return; }
    "$3" -o "$work/stripped" "$file" 2>/dev/null && stat -c %s "$work/stripped" || echo "-"
  }
  {
    echo "program|host dynamic|host static-rt|host static|armhf dynamic|armhf static-rt|armhf static"
    for prog in volplan diskledger mdqueue; do
      line=$prog
      for mode in $modes; do line+="|$(size_of "$out/host-$mode" "$prog" strip)"; done
      for mode in $modes; do
        if [ -n "$arm_toolchain" ]; then
          line+="|$(size_of "$out/armhf-$mode" "$prog" arm-linux-gnueabihf-strip)"
        else
          line+="|-"
        fi
      done
      echo "$line"
    done
  } | column -t -s '|' -o '  '
fi
