#!/usr/bin/env bash
# Builds the Debian package and the tarball for one ARM architecture as the
# README's firmware section does (cross toolchain, MinSizeRel, no tests,
# default link mode, cpack), and checks them with dpkg-deb:
#
#   target/package.sh armhf|arm64
#
# - the file name, Package, Version (the project's) and Architecture;
# - Maintainer and Description filled in;
# - Depends: libc6 (>= the newest GLIBC_ symbol version the packaged
#   programs import), and the README names that requirement;
# - the contents: one program in /usr/sbin for every section-8 manual page,
#   stripped, for the architecture, and linked against no C++ runtime; every
#   page of man/, gzip'd, in /usr/share/man/manN, carrying the version; the
#   changelog; nothing else; the tarball holds the same files.
# Fails on any mismatch. Every step is bounded.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

arch=${1:?usage: target/package.sh armhf|arm64}
case $arch in
  armhf) machine='ARM' ;;
  arm64) machine='AArch64' ;;
  *) echo "target/package.sh: no toolchain for $arch" >&2; exit 2 ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
build=$repo/build/package-$arch
out=$build/packages

failures=0
check() {  # check DESCRIPTION COMMAND...
  local description=$1
  shift
  if "$@"; then
    echo "ok: $description"
  else
    echo "FAIL: $description"
    failures=$((failures + 1))
  fi
}

rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF -DWARNINGS_AS_ERRORS=ON >/dev/null
timeout 1200 cmake --build "$build" -j "$jobs" >/dev/null
(cd "$build" && timeout 300 cpack -B "$out" >/dev/null)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$out/bay-state-tools_${version}_${arch}.deb
tarball=$out/bay-state-tools-${version}-${arch}.tar.gz
check "version $version from the project" test -n "$version"
check "$(basename "$deb") made" test -f "$deb"
check "$(basename "$tarball") made" test -f "$tarball"
[ -f "$deb" ] && [ -f "$tarball" ] || exit 1

echo "== dpkg-deb --info $(basename "$deb")"
dpkg-deb --info "$deb"
echo "== dpkg-deb --contents $(basename "$deb")"
dpkg-deb --contents "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
check "Package: bay-state-tools" test "$(field Package)" = bay-state-tools
check "Version: $version" test "$(field Version)" = "$version"
check "Architecture: $arch" test "$(field Architecture)" = "$arch"
check "Maintainer filled in" test -n "$(field Maintainer)"
check "Description filled in" test -n "$(field Description)"

# What the packaged programs need, read from the programs themselves.
unpacked=$build/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
newest_glibc=$(for program in "$unpacked"/usr/sbin/*; do
  objdump -T "$program" | grep -o 'GLIBC_[0-9.]*'
done | sed 's/GLIBC_//' | sort -V | tail -n 1)
check "programs import versioned C library symbols" test -n "$newest_glibc"
check "Depends: libc6 (>= $newest_glibc)" test "$(field Depends)" = "libc6 (>= $newest_glibc)"
check "README names libc6 (>= $newest_glibc)" grep -qF "libc6 (>= $newest_glibc)" README.md

# The expected files: a program for every section-8 page, every page, the
# changelog.
expected=$build/expected-files
{
  echo ./usr/share/doc/bay-state-tools/changelog.gz
  for page in man/*.[1-9]; do
    name=$(basename "$page")
    echo "./usr/share/man/man${name##*.}/$name.gz"
  done
  for page in man/*.8; do
    echo "./usr/sbin/$(basename "$page" .8)"
  done
} | sort > "$expected"
dpkg-deb --contents "$deb" | awk '!/^d/ { print $NF }' | sort > "$build/deb-files"
tar -tvzf "$tarball" | awk '!/^d/ { print "./" $NF }' | sort > "$build/tar-files"
check "the package holds exactly the programs, manual pages and changelog" \
  diff -u "$expected" "$build/deb-files"
check "the tarball holds the same files" diff -u "$build/deb-files" "$build/tar-files"
# Owner and mode of every file: programs 755, the rest 644, all root's.
modes_right() {
  local mode owner path
  while read -r mode owner _ _ _ path; do
    case $mode in d*) continue ;; esac
    case $path in
      ./usr/sbin/*) [ "$mode $owner" = "-rwxr-xr-x root/root" ] || return 1 ;;
      *) [ "$mode $owner" = "-rw-r--r-- root/root" ] || return 1 ;;
    esac
  done < <(dpkg-deb --contents "$deb")
}
check "programs mode 755, other files 644, all owned by root" modes_right

for program in "$unpacked"/usr/sbin/*; do
  name=$(basename "$program")
  check "$name: $machine executable" sh -c "readelf -h '$program' | grep -q 'Machine:.*$machine\$'"
  check "$name: stripped" sh -c "! readelf -S '$program' | grep -q '\.symtab'"
  check "$name: no C++ runtime needed" sh -c "! readelf -d '$program' | grep -q 'NEEDED.*lib\(stdc++\|gcc_s\)'"
done
for page in "$unpacked"/usr/share/man/man*/*.gz; do
  check "$(basename "$page"): version $version" \
    sh -c "zcat '$page' | grep -qx '.Os bay-state-tools $version'"
done

if ((failures)); then
  echo "$arch package: $failures checks failed"
  exit 1
fi
echo "$arch package: all checks passed"
