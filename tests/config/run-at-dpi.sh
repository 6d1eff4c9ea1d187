#!/usr/bin/env bash
# run-at-dpi.sh DPI BIN_DIR PROGRAM [args...]
# Runs one test program of the x86_64 tree on a Wine system whose DPI is DPI: a prefix and a
# virtual display of its own (the program reads the system DPI once at its start, and the suite's
# shared prefix must keep 96 for the tests running beside), ended when the program ends. The
# display and the Wine desktop grow with the DPI, so that the windows fit as they do at 96.
set -euo pipefail
dpi=$1 bin=$(cd "$2" && pwd) prog=$3
shift 3
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
unset KEEP_DISPLAY
size="$((1280 * dpi / 96))x$((1024 * dpi / 96))"
trap 'stop_wineserver; stop_xvfb' EXIT
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 7 -screen 0 "${size}x24" -nolisten tcp -ac 7>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 num <"$fifo" || { echo "Xvfb did not start" >&2; rm -f "$fifo"; exit 1; }
rm -f "$fifo"
export DISPLAY=":$num"
make_prefix "$bin/../wineprefix-dpi$dpi"
wine="env ${wine_locale[*]} $(wine_bin)"
$wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$size" /f >/dev/null 2>&1
$wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
$wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD \
  /d "$dpi" /f >/dev/null 2>&1
wineserver -w
start_wineserver "$bin"
cd "$bin"
env "${wine_locale[@]}" "$(wine_bin)" "./$prog" "$@"
