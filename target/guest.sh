# The emulated ARM appliance, shared by target/fullsystem.sh and
# target/powercut.sh (sourced, not run): Debian's armhf kernel under
# qemu-system-arm with a busybox initramfs whose /init is target/guest-init,
# nandsim providing the flash partitions /dev/mtdblock0 and /dev/mtdblock1.
#
# The caller sets `repo` (the source tree) and `jobs`, and runs with
# `set -euo pipefail`.

# guest_programs BUILD INITRAMFS: builds the programs for armhf, fully
# static, with the device's fixed paths, and installs them into the
# initramfs tree as into a firmware image (prefix /usr).
guest_programs() {
  local build=$1 initramfs=$2 program binary
  cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-armhf.cmake" \
    -DSTATIC_PROGRAMS=ON -DSTATE_ROOT= -DBUILD_TESTING=OFF -DWARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  DESTDIR=$initramfs cmake --install "$build" --prefix /usr --strip >/dev/null
  for program in volplan mdqueue diskledger tablecheck; do
    binary=$initramfs/usr/sbin/$program
    [ -x "$binary" ] || { echo "not installed: /usr/sbin/$program"; return 1; }
    readelf -h "$binary" | grep -q 'Machine:.*ARM$' || { echo "$program: not an ARM executable"; return 1; }
    if readelf -l "$binary" | grep -q INTERP; then echo "$program: not static"; return 1; fi
  done
}

# guest_kernel DEBDIR WORK INITRAMFS NANDSIM-PARAMETERS: unpacks the kernel
# and busybox packages in DEBDIR into WORK/unpacked, lays out the initramfs
# tree (busybox, /init, the modules and their load list) and sets `vmlinuz`.
guest_kernel() {
  local debdir=$1 work=$2 initramfs=$3 nandsim=$4
  local kernel_deb busybox_deb unpacked version
  kernel_deb=$(ls "$debdir"/linux-image-*-armmp_*_armhf.deb | head -n 1)
  busybox_deb=$(ls "$debdir"/busybox-static_*_armhf.deb | head -n 1)
  unpacked=$work/unpacked
  mkdir -p "$unpacked/kernel" "$unpacked/busybox"
  dpkg-deb -x "$kernel_deb" "$unpacked/kernel"
  dpkg-deb -x "$busybox_deb" "$unpacked/busybox"
  version=$(ls "$unpacked/kernel/lib/modules")
  vmlinuz=$unpacked/kernel/boot/vmlinuz-$version
  depmod -b "$unpacked/kernel" "$version"
  guest_modules=$unpacked/kernel/lib/modules/$version

  mkdir -p "$initramfs"/{bin,sbin,usr/bin,usr/sbin,proc,sysfs,dev,run,etc,tmp,web,sys/mtd1,sys/mtd2,out,target,lib/modules}
  cp "$unpacked/busybox/bin/busybox" "$initramfs/bin/busybox"
  ln -sf busybox "$initramfs/bin/sh"
  cp "$repo/target/guest-init" "$initramfs/init"
  chmod 755 "$initramfs/init"

  declare -gA guest_loaded=()
  guest_load_list=$initramfs/lib/modules/load
  : > "$guest_load_list"
  guest_add_module "$(guest_module_path virtio_mmio)"
  guest_add_module "$(guest_module_path virtio_blk)"
  guest_add_module "$(guest_module_path nandsim)" "$nandsim"
  guest_add_module "$(guest_module_path mtdblock)"
  guest_add_module "$(guest_module_path minix)"
}

# Each wanted module after the modules it needs (modules.dep lists a
# module's dependencies so that they load from last to first).
guest_add_module() {  # guest_add_module PATH-IN-MODULES-DEP [PARAMETERS]
  local path=$1 parameters=${2:-} dependencies i
  local -a deps
  [ -n "${guest_loaded[$path]:-}" ] && return 0
  dependencies=$(grep -E "^$path:" "$guest_modules/modules.dep" | cut -d: -f2)
  read -r -a deps <<< "$dependencies"
  for ((i = ${#deps[@]} - 1; i >= 0; i--)); do guest_add_module "${deps[i]}"; done
  cp "$guest_modules/$path" "$(dirname "$guest_load_list")/"
  echo "$(basename "$path") $parameters" >> "$guest_load_list"
  guest_loaded[$path]=1
}
guest_module_path() {
  local path
  path=$(grep -oE "^[^:]*/$1\.ko:" "$guest_modules/modules.dep" | head -n 1)
  [ -n "$path" ] || { echo "module $1 not found in $guest_modules/modules.dep" >&2; exit 1; }
  echo "${path%:}"
}

# guest_boot INITRAMFS IMAGES CONSOLE TIMEOUT RUN: packs the initramfs and
# boots it with the virtio disks IMAGES/mtd0.img, mtd1.img (loaded into the
# flash partitions at boot, stored back at power-off) and out.img (the
# results, a tar archive). RUN names the guest's job for target/guest-init.
# Sets `boot_seconds` and returns qemu's exit status.
guest_boot() {
  local initramfs=$1 images=$2 console=$3 timeout_s=$4 run=$5
  local initrd=$images/initrd.gz started finished status
  (cd "$initramfs" && find . | cpio -o -H newc --quiet) | gzip -1 > "$initrd"
  started=$(date +%s.%N)
  set +e
  timeout "$timeout_s" qemu-system-arm -M virt,highmem=off -cpu cortex-a15 -smp 1 -m 256 \
    -display none -monitor none -nic none -serial "file:$console" -no-reboot \
    -kernel "$vmlinuz" -initrd "$initrd" -append "console=ttyAMA0 panic=-1 quiet run=$run" \
    -drive "if=none,format=raw,file=$images/mtd0.img,id=d0" -device virtio-blk-device,drive=d0,serial=mtd0 \
    -drive "if=none,format=raw,file=$images/mtd1.img,id=d1" -device virtio-blk-device,drive=d1,serial=mtd1 \
    -drive "if=none,format=raw,file=$images/out.img,id=d2" -device virtio-blk-device,drive=d2,serial=out \
    </dev/null
  status=$?
  set -e
  finished=$(date +%s.%N)
  boot_seconds=$(awk -v a="$started" -v b="$finished" 'BEGIN { printf "%.1f", b - a }')
  return "$status"
}

# guest_images IMAGES OUT-SIZE: the virtio disks of a boot: the flash
# partitions' minix filesystems, version 1 on the first and version 2 on
# the second, and an empty results disk of OUT-SIZE.
guest_images() {
  local images=$1 out_size=$2
  mkdir -p "$images"
  rm -f "$images/mtd0.img" "$images/mtd1.img" "$images/out.img"
  truncate -s 1M "$images/mtd0.img" "$images/mtd1.img"
  mkfs.minix -1 "$images/mtd0.img" >/dev/null
  mkfs.minix -2 "$images/mtd1.img" >/dev/null
  truncate -s "$out_size" "$images/out.img"
}

# guest_run INITRAMFS IMAGES CONSOLE TIMEOUT RUN GUEST: boots (guest_boot)
# and unpacks the results into GUEST. Fails, showing the end of the
# console, when the appliance did not finish its run.
guest_run() {
  local initramfs=$1 images=$2 console=$3 timeout_s=$4 run=$5 guest=$6 status=0
  echo "== boot (timeout ${timeout_s}s)"
  guest_boot "$initramfs" "$images" "$console" "$timeout_s" "$run" || status=$?
  echo "emulated appliance ran ${boot_seconds}s (qemu exit status $status)"
  mkdir -p "$guest"
  tar -xf "$images/out.img" -C "$guest" 2>/dev/null || true
  if [ "$status" -ne 0 ] || [ ! -f "$guest/finished" ]; then
    echo "FAIL: the emulated appliance did not finish its run; console:"
    tr -d '\r' < "$console" | tail -n 40
    return 1
  fi
}
