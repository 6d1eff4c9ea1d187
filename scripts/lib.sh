# Shared by scripts/test, scripts/run and scripts/bench: configuring the trees and the
# Wine test environment (virtual X display, Wine prefix).
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# ZQ_JOBS caps build and test parallelism when several work copies share one machine.
jobs=${ZQ_JOBS:-$(nproc)}
# Where the trees go; a separate root lets several work copies build side by side.
export ZQ_BUILD_ROOT=${ZQ_BUILD_ROOT:-$top/build}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zelquar-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-15G}
# Paths relative to the checkout, so that a fresh clone elsewhere (CI) hits the same cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# configure_tree NAME [cmake args...]
configure_tree() {
  local name=$1; shift
  local dir="$ZQ_BUILD_ROOT/$name" args=()
  case $name in
    x86_64) args=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake") ;;
    i686)   args=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake") ;;
  esac
  if [ ! -f "$dir/build.ninja" ]; then
    mkdir -p "$ZQ_BUILD_ROOT"
    cmake -S "$top" -B "$dir" -G Ninja "${args[@]}" "$@" >"$dir.configure.log" 2>&1 ||
      { cat "$dir.configure.log"; return 1; }
  fi
}

build_tree() {
  local name=$1; shift
  cmake --build "$ZQ_BUILD_ROOT/$name" --parallel "$jobs" "$@"
}

wine_bin() {
  if [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64; else command -v wine64 || command -v wine; fi
}

# Wine takes its locale from these: pinned so that the ANSI code page is 1252 whatever the
# host's locale is (set through env, so that the shell itself does not try to load it).
wine_locale=(LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8)
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml="}

xvfb_pid=""
# start_xvfb: a private virtual display, unless KEEP_DISPLAY=1 and one is set.
start_xvfb() {
  if [ "${KEEP_DISPLAY:-0}" = 1 ] && [ -n "${DISPLAY:-}" ]; then return 0; fi
  local fifo; fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 7 -screen 0 1280x1024x24 -nolisten tcp -ac 7>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  local num; read -r -t 20 num <"$fifo" || { echo "Xvfb did not start" >&2; rm -f "$fifo"; return 1; }
  rm -f "$fifo"
  export DISPLAY=":$num"
}

stop_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

# make_prefix DIR: a fresh Wine prefix set to Windows 10, where every program runs inside
# the virtual desktop (only there does Wine draw captions and frames itself, as Windows does).
make_prefix() {
  export WINEPREFIX=$1
  local wine; wine="env ${wine_locale[*]} $(wine_bin)"
  rm -rf "$WINEPREFIX"
  $wine wineboot -i >/dev/null 2>&1
  $wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  $wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
  # A program that crashes prints its backtrace instead of waiting for a click in the crash dialog
  # (which hung the whole run).
  $wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  $wine winecfg -v win10 >/dev/null 2>&1
  wineserver -w
}

# start_wineserver BIN_DIR: a persistent server and the desktop keeper (see DesktopKeeper.cpp),
# so that no test program starts the desktop or the services with its own output pipes.
start_wineserver() {
  wineserver -p >/dev/null 2>&1 || true
  local bin=$1 i
  rm -f "$bin/ZqDesktopKeeper.ready"
  env "${wine_locale[@]}" "$(wine_bin)" "$bin/ZqDesktopKeeper.exe" </dev/null >/dev/null 2>&1 &
  for i in $(seq 1 300); do
    [ -f "$bin/ZqDesktopKeeper.ready" ] && return 0
    sleep 0.1
  done
  echo "the Wine desktop did not come up" >&2
  return 1
}
stop_wineserver() { [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true; }
