#!/usr/bin/env bash
# The ANSI-call check on a small tree of its own: a call that takes a variable path or text fails,
# one with only fixed names passes, a listed one passes with its reason, and a listed one that no
# longer occurs fails too.
# Usage: ansi-calls-check-test.sh CHECK_SCRIPT
set -u
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$work/center" "$work/config" "$work/scripts"

cat >"$work/center/Fixed.cpp" <<'CPP'
// Fixed ASCII names only: a system library, a resource, a class; a comment naming DeleteFileA(path.c_str()).
void F() {
  ::LoadLibraryA("dwmapi.dll");
  ::LoadImageA(module, "MAINICON", IMAGE_ICON, 0, 0, 0);
  ::CreateWindowExA(0, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ::GetTextExtentPoint32A(dc, "M", 1, &size);
  const char* text = "::DeleteFileA(path.c_str())";
}
CPP
"$check" "$work" >"$work/out" || fail "fixed names flagged: $(cat "$work/out")"

cat >"$work/config/Paths.cpp" <<'CPP'
void G(const std::string& path, const std::string& caption) {
  ::DeleteFileA(path.c_str());
  ::SetWindowTextA(window,
                   caption.c_str());
  ::LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
}
CPP
"$check" "$work" >"$work/out" && fail "variable paths passed"
grep -q "config/Paths.cpp:2: DeleteFileA" "$work/out" || fail "DeleteFileA not named: $(cat "$work/out")"
grep -q "config/Paths.cpp:3: SetWindowTextA" "$work/out" || fail "a call over two lines not named: $(cat "$work/out")"
grep -q "config/Paths.cpp:5: LoadImageA" "$work/out" || fail "a file loaded by LoadImageA not named"

cat >"$work/scripts/ansi-calls.allow" <<'ALLOW'
# a comment
config/Paths.cpp DeleteFileA a reason
config/Paths.cpp SetWindowTextA a reason
config/Paths.cpp LoadImageA a reason
ALLOW
"$check" "$work" >"$work/out" || fail "listed calls flagged: $(cat "$work/out")"

echo "config/Gone.cpp MoveFileExA a reason for a call that is gone" >>"$work/scripts/ansi-calls.allow"
"$check" "$work" >"$work/out" && fail "a stale line passed"
grep -q "Gone.cpp MoveFileExA no longer occurs" "$work/out" || fail "stale line not named: $(cat "$work/out")"

echo "config/Paths.cpp" >>"$work/scripts/ansi-calls.allow"
"$check" "$work" >/dev/null 2>&1 && fail "a line without a reason passed"
echo "ansi-calls check: every case holds"
