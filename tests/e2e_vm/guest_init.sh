#!/bin/busybox sh
# /init of the test guest (busybox sh): mounts the kernel's file systems, loads the modules
# named by vmtest.modules= on the kernel command line, then reads commands from the serial
# console, one a line, and answers each with its output and a line "@@done STATUS".
# mousetest itself runs on tty1, started and waited for by the functions below.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Kernel messages would mix with the answers on the serial console.
echo 1 >/proc/sys/kernel/printk

for arg in $(cat /proc/cmdline); do
  case $arg in vmtest.modules=*) for m in $(echo "${arg#*=}" | tr , ' '); do modprobe "$m"; done ;; esac
done

# The event device whose name contains $1, once the kernel has it (up to 20 s).
device() {
  for _ in $(seq 200); do
    for d in /sys/class/input/event*; do
      if grep -q "$1" "$d/device/name" 2>/dev/null; then
        echo "/dev/input/${d##*/}"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# Starts mousetest on tty1 as the leader of its own session, tty1 its controlling terminal,
# with LANG=$1 and the other arguments; standard error goes to /run/stderr.
start() {
  lang=$1
  shift
  TERM=linux LANG=$lang setsid -c mousetest "$@" <>/dev/tty1 >&0 2>/run/stderr &
  session=$!
}

# Waits up to $1 seconds for the session to end and prints "status N"; status 124 when it
# did not end.
finish() {
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$session" 2>/dev/null; then
      wait "$session"
      echo "status $?"
      return 0
    fi
    sleep 0.1
  done
  echo "status 124"
}

# The cells of tty1 as hexadecimal: 4 bytes of header (rows, columns, cursor column and row),
# then a glyph byte and an attribute byte for each cell.
screen() { xxd -p /dev/vcsa1 | tr -d '\n'; echo; }

# The VGA cursor start and end registers (CRTC 0x0A and 0x0B): the shape of the text cursor,
# start above end when the console hides it.
cursor_shape() {
  for index in 10 11; do
    printf "\\$(printf %o "$index")" | dd of=/dev/port bs=1 seek=980 count=1 2>/dev/null
    dd if=/dev/port bs=1 skip=981 count=1 2>/dev/null | xxd -p
  done | tr '\n' ' '
  echo
}

printf '\033[H\033[J' >/dev/tty1
stty -F /dev/ttyS0 raw -echo
exec </dev/ttyS0 >/dev/ttyS0 2>&1
echo "@@ready"
while IFS= read -r line; do
  eval "$line"
  echo "@@done $?"
done
