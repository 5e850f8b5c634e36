#!/usr/bin/env bash
# Runs every example of the manual pages and the README, and checks the
# configuration lists of raidtab2web(5), against programs built for a
# sandbox root on the simulated appliance.
#
#   run_examples.sh --bin DIR --root DIR --sim DIR --work DIR DOC...
#
# DIR of --bin holds the programs built with -DSTATE_ROOT set to the
# --root DIR. A DOC is a markdown file or a directory of manual pages
# (every NAME.N in it).
#
# An example is a transcript: a "$ command" line, then what the command
# prints (standard output and standard error, as a terminal shows them),
# then the next "$ " line. "$ cat > FILE" is followed by the lines to write
# into FILE instead. "$ echo $?" shows the exit status of the command
# before it. In a manual page an example is a literal display (.Bd -literal)
# that starts with a "$ " line; in markdown a fenced ```console block.
#
# Each example runs in a fresh sandbox root. Paths under /etc, /tmp, /web
# and /sys in its commands are taken below the root, and the root is taken
# out of what the commands print, so the transcript reads as on the
# appliance. The transcript the commands produce must equal the example
# byte for byte.
#
# A manual page may mark a literal display with a comment line
# '.\" configuration N...' (one or more configuration numbers): each of its
# rows says which records a fresh table of those configurations gets for a
# disk count (see raidtab2web(5)), and volplan must write exactly that.
set -uo pipefail

bin="" root="" sim="" work=""
while (($#)); do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --root) root=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "run_examples.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ -z "$bin" ] || [ -z "$root" ] || [ -z "$sim" ] || [ -z "$work" ] || (($# == 0)); then
  echo "usage: run_examples.sh --bin DIR --root DIR --sim DIR --work DIR DOC..." >&2
  exit 2
fi
# The root goes into sed and shell commands as it is.
if [[ ! $root =~ ^/[A-Za-z0-9._/+-]+$ ]]; then
  echo "run_examples.sh: the root must be an absolute path of letters, digits and ._/+- only" >&2
  exit 2
fi

failures=0
checked=0
fail() {  # fail WHERE MESSAGE
  echo "FAIL: $1: $2"
  failures=$((failures + 1))
}

# A fresh appliance below the root: the state directories, the flash
# partitions with their mount points.
reset_root() {
  rm -rf "$root"
  mkdir -p "$root"/{etc,tmp,web,dev,sys/mtd1,sys/mtd2}
  : > "$root/dev/mtdblock0"
  : > "$root/dev/mtdblock1"
}

# A command line with its appliance paths taken below the root.
rooted() {
  printf '%s\n' "$1" | sed -E "s#(^|[[:space:]<>=])/(etc|tmp|web|sys)\\b#\\1$root/\\2#g"
}

# Standard input without the root, so that paths read as on the appliance.
unrooted() {
  awk -v r="$root" '{
    while ((i = index($0, r)) > 0) $0 = substr($0, 1, i - 1) substr($0, i + length(r))
    print
  }'
}

# extract DOC OUTDIR: writes each example of DOC into OUTDIR/example.N and
# each configuration list into OUTDIR/configuration.N, the first line of
# each file naming where it stands ("file:line", and for a configuration
# list the configuration numbers). Complains about "$ " lines it cannot
# run.
extract() {
  local doc=$1 out=$2
  case $doc in
    *.md)
      awk -v doc="$doc" -v out="$out" '
        /^```console[[:space:]]*$/ { n++; file = out "/example." n; print doc ":" NR + 1 > file; inside = 1; next }
        inside && /^```/ { inside = 0; close(file); next }
        inside { print > file; next }
        /^[[:space:]]*\$ / { print doc ":" NR ": a \"$ \" line outside a ```console block" > "/dev/stderr"; bad = 1 }
        END { exit bad }' "$doc"
      ;;
    *)
      awk -v doc="$doc" -v out="$out" '
        function unescape(s) {
          gsub(/\\&/, "", s); gsub(/\\-/, "-", s); gsub(/\\e/, "\\", s)
          return s
        }
        /^\.\\" configuration [0-9 ]+$/ { configs = substr($0, 19); next }
        /^\.Bd -literal/ { inside = 1; start = NR + 1; lines = 0; next }
        inside && /^\.Ed/ {
          inside = 0
          if (configs != "") {
            c++; file = out "/configuration." c
            print doc ":" start " " configs > file
            for (i = 1; i <= lines; i++) print block[i] > file
            close(file); configs = ""
          } else if (prompts) {
            if (block[1] !~ /^\$ /) {
              print doc ":" start ": a literal display with \"$ \" lines must start with one" > "/dev/stderr"; bad = 1
            } else {
              n++; file = out "/example." n
              print doc ":" start > file
              for (i = 1; i <= lines; i++) print block[i] > file
              close(file)
            }
          }
          prompts = 0
          next
        }
        inside { block[++lines] = unescape($0); if (block[lines] ~ /^\$ /) prompts = 1; next }
        END { exit bad }' "$doc"
      ;;
  esac
}

# run_example FILE: runs the transcript in FILE (after its first line) and
# compares.
run_example() {
  local file=$1 where expected actual
  where=$(head -n 1 "$file")
  expected=$work/expected
  actual=$work/actual
  tail -n +2 "$file" > "$expected"
  reset_root
  (
    cd "$root" || exit 1
    export PATH="$sim:$bin:$PATH" SIM_ROOT="$root" LC_ALL=C
    fill_file='^cat > ?([^[:space:]]+)$'
    status=0
    input=""  # the file that "$ cat > FILE" fills, while its lines follow
    while IFS= read -r line; do
      if [[ $line != '$ '* ]]; then
        # Output lines are what the command before printed; input lines
        # are written and show up as they are.
        [ -n "$input" ] && { printf '%s\n' "$line" >> "$input"; printf '%s\n' "$line"; }
        continue
      fi
      printf '%s\n' "$line"
      command=${line#\$ }
      input=""
      if [[ $command =~ $fill_file ]]; then
        input=$(rooted "${BASH_REMATCH[1]}")
        : > "$input"
        continue
      fi
      command=$(rooted "$command")
      # The command sees the exit status of the one before as $?.
      (exit "$status")
      eval "$command" < /dev/null > "$work/output" 2>&1
      status=$?
      unrooted < "$work/output"
    done < "$expected"
  ) > "$actual"
  checked=$((checked + 1))
  if ! diff -u --label "$where (as shown)" --label "$where (as run)" "$expected" "$actual"; then
    fail "$where" "the example does not show what the commands do"
  fi
}

# check_configurations FILE: the rows of a configuration list against the
# fresh tables volplan writes, for every disk count from -1 to 6.
check_configurations() {
  local file=$1 header where configs
  header=$(head -n 1 "$file")
  where=${header%% *}
  configs=${header#* }
  declare -A records=()  # "LABEL md0" -> record; "LABEL nonraid" -> record
  local labels=() label="" row content item
  local labelled='^([0-9]+ disks|[0-9]+ or more|[0-9]+ or fewer|other|any) +(.*)$'
  local continued='^ +(.*)$' none='^(md[0-3]) none$'
  while IFS= read -r row; do
    if [[ $row =~ $labelled ]]; then
      label=${BASH_REMATCH[1]}
      content=${BASH_REMATCH[2]}
      labels+=("$label")
    elif [[ $row =~ $continued ]] && [ -n "$label" ]; then
      content=${BASH_REMATCH[1]}
    else
      fail "$where" "cannot read the row '$row'"
      return
    fi
    if [[ $content =~ ^nonraid, ]]; then
      records["$label nonraid"]=$content
    elif [[ $content =~ ^(md[0-3]), ]]; then
      records["$label ${BASH_REMATCH[1]}"]=$content
    else
      local items
      IFS=',' read -ra items <<< "$content"
      for item in "${items[@]}"; do
        item=${item# }
        if [[ $item =~ $none ]]; then
          records["$label ${BASH_REMATCH[1]}"]="${BASH_REMATCH[1]},none,none,none,none,none,none,none,none"
        else
          fail "$where" "cannot read '$item' in the row '$row'"
          return
        fi
      done
    fi
  done < <(tail -n +2 "$file")

  local config disks chosen expected slot nonraid
  for config in $configs; do
    for disks in -1 0 1 2 3 4 5 6; do
      chosen=""
      for label in "${labels[@]}"; do
        [ "$label" = "$disks disks" ] && chosen=$label
      done
      if [ -z "$chosen" ]; then
        for label in "${labels[@]}"; do
          case $label in
            *" or more") ((disks >= ${label%% *})) && chosen=$label ;;
            *" or fewer") ((disks <= ${label%% *})) && chosen=$label ;;
          esac
        done
      fi
      if [ -z "$chosen" ]; then
        for label in "${labels[@]}"; do
          [[ $label = other || $label = any ]] && chosen=$label
        done
      fi
      if [ -z "$chosen" ]; then
        fail "$where" "no row for configuration $config with $disks disks"
        continue
      fi
      nonraid=${records["$chosen nonraid"]:-nonraid,null,null,null,null}
      {
        if [ "$nonraid" = "nonraid,null,null,null,null" ]; then echo "status,1"; else echo "status,2"; fi
        echo "filesystem,fs"
        echo "$nonraid"
        for slot in md0 md1 md2 md3; do
          echo "${records["$chosen $slot"]:-$slot,null,null,null,null,null,null,null,null}"
        done
      } > "$work/expected"
      reset_root
      if ! (cd "$root" && PATH="$sim:$bin:$PATH" SIM_ROOT="$root" LC_ALL=C \
            volplan level1 level2 "$config" "$disks" param1 param2 fs 0 > "$work/output" 2>&1); then
        fail "$where" "volplan for configuration $config with $disks disks failed: $(unrooted < "$work/output")"
        continue
      fi
      checked=$((checked + 1))
      if ! diff -u --label "$where: configuration $config, $disks disks (as listed)" \
                   --label "written by volplan" "$work/expected" "$root/etc/raidtab2web"; then
        fail "$where" "configuration $config with $disks disks"
      fi
    done
  done
}

rm -rf "$work"
mkdir -p "$work"
for doc in "$@"; do
  files=("$doc")
  [ -d "$doc" ] && files=("$doc"/*.[1-9])
  for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    blocks=$work/blocks
    rm -rf "$blocks"
    mkdir -p "$blocks"
    if ! extract "$file" "$blocks"; then
      fail "$file" "examples that cannot be run"
    fi
    examples=0 lists=0
    for block in "$blocks"/example.*; do
      [ -f "$block" ] || continue
      run_example "$block"
      examples=$((examples + 1))
    done
    for block in "$blocks"/configuration.*; do
      [ -f "$block" ] || continue
      check_configurations "$block"
      lists=$((lists + 1))
    done
    echo "$file: $examples examples, $lists configuration lists"
  done
done
rm -rf "$root"
echo "$checked checks, $failures failures"
((failures == 0))
