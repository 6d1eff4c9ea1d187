#!/usr/bin/env bash
# run-at-dpi.sh DPI BIN_DIR PROGRAM [args...]
# Runs one test program of the x86_64 tree on a Wine system whose DPI is DPI: a prefix and a
# virtual display of its own (the program reads the system DPI once at its start, and the suite's
# shared prefix must keep 96 for the tests running beside), ended when the program ends.
set -euo pipefail
dpi=$1 bin=$(cd "$2" && pwd) prog=$3
shift 3
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
unset KEEP_DISPLAY
trap 'stop_wineserver; stop_xvfb' EXIT
start_xvfb
make_prefix "$bin/../wineprefix-dpi$dpi"
wine="env ${wine_locale[*]} $(wine_bin)"
$wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
$wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD \
  /d "$dpi" /f >/dev/null 2>&1
wineserver -w
start_wineserver "$bin"
cd "$bin"
env "${wine_locale[@]}" "$(wine_bin)" "./$prog" "$@"
