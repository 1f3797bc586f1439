#!/usr/bin/env bash
# Builds the guest of the virtual-machine tests from Debian packages only: Debian's current
# kernel (the package linux-image-amd64 depends on), the kernel modules the mice need,
# busybox-static, and the given binaries with their shared libraries and loader, the `linux`
# terminfo entry and the C.utf8 locale, packed as a newc cpio initramfs.
#
#   build_guest.sh OUT_DIR CACHE_DIR INIT_SCRIPT BINARY...
#
# Writes OUT_DIR/vmlinuz and OUT_DIR/initramfs.cpio. The kernel and its modules are kept in
# CACHE_DIR under the kernel package's name, so a new point release is fetched once.
# Exit status 3 when something it is built from is missing: busybox-static, or the kernel
# (no package lists, no network).
set -euo pipefail

[ $# -ge 4 ] || { echo "usage: build_guest.sh OUT_DIR CACHE_DIR INIT_SCRIPT BINARY..." >&2; exit 2; }
out=$1 cache=$2 init=$3
shift 3
binaries=("$@")

# The modules loaded in the guest (their dependencies are added): events, the PS/2 mouse, and
# USB with its host controllers and the HID mouse and tablet.
modules=(evdev psmouse usb-common usbcore uhci-hcd ehci-hcd ehci-pci xhci-hcd xhci-pci hid
  hid-generic usbhid)

# The kernel package that linux-image-amd64 depends on now.
kernel_package=$(apt-cache depends linux-image-amd64 2>/dev/null |
  sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1)
if [ -z "$kernel_package" ]; then
  echo "build_guest: apt-cache knows no linux-image-amd64 (run apt-get update)" >&2
  exit 3
fi
kernel_dir=$cache/$kernel_package

# Unpacks the kernel and the modules into the cache, once per kernel package.
fetch_kernel() {
  work=$(mktemp -d "$cache/fetch.XXXXXX")
  local sandbox=()
  [ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
  if ! (cd "$work" && apt-get "${sandbox[@]}" download -qq "$kernel_package"); then
    echo "build_guest: apt-get download $kernel_package failed" >&2
    return 3
  fi
  dpkg-deb -x "$work"/"$kernel_package"_*.deb "$work/root"
  # The modules are under lib/modules (Debian 12) or, with /usr merged, usr/lib/modules (Debian 13).
  local modules_dir= dir version
  for dir in lib/modules usr/lib/modules; do
    if [ -d "$work/root/$dir" ]; then
      modules_dir=$work/root/$dir
      break
    fi
  done
  if [ -z "$modules_dir" ]; then
    echo "build_guest: $kernel_package has no lib/modules or usr/lib/modules" >&2
    return 1
  fi
  version=$(ls "$modules_dir")
  mkdir -p "$work/kernel/modules"
  cp "$work/root/boot/vmlinuz-$version" "$work/kernel/vmlinuz"
  echo "$version" >"$work/kernel/version"

  # Each module and, from the `depends=` of its .modinfo, what it needs, until nothing is new.
  local tree=$modules_dir/$version/kernel wanted=("${modules[@]}") done=" " m file plain deps
  while [ ${#wanted[@]} -gt 0 ]; do
    m=${wanted[0]}
    wanted=("${wanted[@]:1}")
    case $done in *" $m "*) continue ;; esac
    done+="$m "
    # Debian 13 ships its modules xz-compressed; the guest gets them plain, as Debian 12 ships them.
    file=$(find "$tree" \( -name "$m.ko" -o -name "${m//-/_}.ko" -o -name "$m.ko.xz" -o -name "${m//-/_}.ko.xz" \) \
      -print -quit)
    if [ -z "$file" ]; then
      echo "build_guest: $kernel_package has no module $m" >&2
      return 1
    fi
    plain=$work/kernel/modules/${file#"$tree"/}
    plain=${plain%.xz}
    mkdir -p "$(dirname "$plain")"
    case $file in
      *.xz) /bin/busybox xzcat "$file" >"$plain" ;;
      *) cp "$file" "$plain" ;;
    esac
    deps=$(tr '\0' '\n' <"$plain" | sed -n 's/^depends=//p' | tr ',' ' ')
    for d in $deps; do wanted+=("$d"); done
  done
  rm -rf "$kernel_dir"
  mv "$work/kernel" "$kernel_dir"
}

if [ ! -x /bin/busybox ] || ldd /bin/busybox >/dev/null 2>&1; then
  echo "build_guest: busybox-static is not installed" >&2
  exit 3
fi
work= root=
trap 'rm -rf "$work" "$root"' EXIT
mkdir -p "$cache" "$out"
if [ ! -f "$kernel_dir/vmlinuz" ]; then
  fetch_kernel
fi
version=$(cat "$kernel_dir/version")

root=$(mktemp -d "$out/root.XXXXXX")
mkdir -p "$root"/{bin,dev,proc,sys,run,etc} "$root/lib/modules/$version"
cp /bin/busybox "$root/bin/busybox"
install -m 755 "$init" "$root/init"
cp -r "$kernel_dir/modules" "$root/lib/modules/$version/kernel"
/bin/busybox depmod -b "$root" "$version"

# The binaries at /bin, their libraries and loader at the paths ldd names.
for b in "${binaries[@]}"; do
  cp "$b" "$root/bin/"
  for lib in $(ldd "$b" | sed -n 's/.*=> \(\/[^ ]*\).*/\1/p; s/^[[:space:]]*\(\/[^ ]*\) (.*/\1/p'); do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
done
for dir in /lib/terminfo /usr/share/terminfo; do
  if [ -f "$dir/l/linux" ]; then
    mkdir -p "$root/usr/share/terminfo/l"
    cp "$dir/l/linux" "$root/usr/share/terminfo/l/linux"
    break
  fi
done
[ -f "$root/usr/share/terminfo/l/linux" ] || { echo "build_guest: no terminfo entry for linux" >&2; exit 1; }
mkdir -p "$root/usr/lib/locale"
cp -r /usr/lib/locale/C.utf8 "$root/usr/lib/locale/C.utf8"

cp "$kernel_dir/vmlinuz" "$out/vmlinuz"
(cd "$root" && find . -mindepth 1 | LC_ALL=C sort | /bin/busybox cpio -o -H newc 2>/dev/null) \
  >"$out/initramfs.cpio.tmp"
mv "$out/initramfs.cpio.tmp" "$out/initramfs.cpio"
echo "$kernel_package ($version)"
