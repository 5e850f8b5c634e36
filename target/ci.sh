#!/usr/bin/env bash
# The ARM target in continuous integration:
#   1. installs what it needs with apt-get (only what is missing);
#   2. downloads Debian's armhf kernel and busybox-static (apt-get download);
#   3. cross-builds for armhf and arm64 and runs the whole test suite under
#      qemu-user for both;
#   4. builds the Debian package and the tarball for armhf and arm64 and
#      checks them (target/package.sh);
#   5. runs the full-system test on an emulated ARM appliance
#      (target/fullsystem.sh);
#   6. cuts the power during commits on the emulated appliance and judges
#      what the flash keeps (target/powercut.sh);
#   7. prints the stripped sizes of the armhf executables in each link
#      mode (dynamic, the default, static).
# Fails on any build error, test failure or mismatch. Every wait is bounded.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
export PATH=$PATH:/usr/sbin:/sbin
jobs=$(nproc 2>/dev/null || echo 2)

packages=(cmake g++ make libgtest-dev googletest binutils
  crossbuild-essential-armhf crossbuild-essential-arm64
  qemu-user qemu-system-arm kmod cpio util-linux gzip)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
# The kernel and busybox are armhf packages: apt must know that architecture
# to download them (nothing of it is installed).
need_update=0
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  dpkg --add-architecture armhf
  need_update=1
fi
if ((${#missing[@]})) || ((need_update)); then
  timeout 900 apt-get update
fi
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive timeout 1200 apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The kernel package's name carries an ABI number that changes with updates:
# take whatever linux-image-armmp depends on now.
debs=$repo/build/target-debs
mkdir -p "$debs"
kernel_package=$(apt-cache depends linux-image-armmp:armhf | awk '/Depends: linux-image-/ { print $2; exit }')
if [ -z "$kernel_package" ]; then
  # Package lists older than the architecture: fetch them once.
  timeout 900 apt-get update
  kernel_package=$(apt-cache depends linux-image-armmp:armhf | awk '/Depends: linux-image-/ { print $2; exit }')
fi
[ -n "$kernel_package" ] || { echo "cannot resolve the armhf kernel package"; exit 1; }
kernel_name=${kernel_package%:armhf}
rm -f "$debs"/*.deb.partial
if ! ls "$debs/${kernel_name}"_*_armhf.deb >/dev/null 2>&1 || ! ls "$debs"/busybox-static_*_armhf.deb >/dev/null 2>&1; then
  rm -f "$debs"/*.deb
  (cd "$debs" && timeout 900 apt-get download "$kernel_package" busybox-static:armhf)
fi
# Keep only the current kernel for target/fullsystem.sh to find.
find "$debs" -name 'linux-image-*.deb' ! -name "${kernel_name}_*" -delete

# cross_suite ARCH: builds everything for ARCH and runs the suite under
# qemu-user (ctest runs each test executable through the emulator).
cross_suite() {
  local arch=$1 dir=$repo/build/$1 started=$SECONDS
  echo "== $arch: build"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-$arch.cmake" \
    -DWARNINGS_AS_ERRORS=ON
  timeout 1200 cmake --build "$dir" -j "$jobs"
  echo "== $arch: test suite under qemu-user"
  timeout 1200 ctest --test-dir "$dir" --output-on-failure --timeout 300
  echo "$arch: build and suite took $((SECONDS - started)) s"
}
cross_suite armhf
cross_suite arm64

# The packages, built as the README's firmware section builds them, and
# checked with dpkg-deb (target/package.sh).
for arch in armhf arm64; do
  echo "== $arch package"
  timeout 1800 bash target/package.sh "$arch"
done

echo "== full-system test"
started=$SECONDS
timeout 1200 bash target/fullsystem.sh "$debs"
echo "full-system step took $((SECONDS - started)) s in all (builds included)"

echo "== power cuts on the emulated appliance"
started=$SECONDS
timeout 1200 bash target/powercut.sh "$debs"
echo "power-cut step took $((SECONDS - started)) s in all (builds included)"

echo "== armhf executables, stripped sizes in bytes"
# build/armhf has the default link mode, build/armhf-static the fully
# static one (full-system test); a programs-only build adds the dynamic one.
dynamic_build=$repo/build/armhf-dynamic
cmake -S . -B "$dynamic_build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-armhf.cmake" \
  -DPROGRAM_LINK=dynamic -DBUILD_TESTING=OFF -DWARNINGS_AS_ERRORS=ON >/dev/null
timeout 1200 cmake --build "$dynamic_build" -j "$jobs" >/dev/null
sizes=$repo/build/target-sizes
rm -rf "$sizes"
mkdir -p "$sizes"
stripped_size() {  # stripped_size EXECUTABLE
  local copy
  copy=$sizes/$(basename "$(dirname "$1")")-$(basename "$1")
  arm-linux-gnueabihf-strip -o "$copy" "$1"
  stat -c %s "$copy"
}
default_link=$(sed -n 's/^PROGRAM_LINK:STRING=//p' "$repo/build/armhf/CMakeCache.txt")
printf '%-12s %10s %16s %10s\n' program dynamic "${default_link:-default}" static
for program in volplan mdqueue diskledger tablecheck; do
  printf '%-12s %10s %16s %10s\n' "$program" \
    "$(stripped_size "$dynamic_build/$program")" \
    "$(stripped_size "$repo/build/armhf/$program")" \
    "$(stripped_size "$repo/build/armhf-static/$program")"
done
