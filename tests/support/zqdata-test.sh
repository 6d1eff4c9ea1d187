#!/usr/bin/env bash
# The data tool: text to binary and back, packing, and its answers to bad input.
# Usage: zqdata-test.sh ZQDATA
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '<?xml version="1.0" encoding="utf-8"?>\n<root a="caf\xc3\xa9">\n  <item name="x">text &amp; more</item>\n  <!-- note -->\n</root>\n' >"$work/in.xml"
"$tool" to-binary "$work/in.xml" "$work/out.bin" || fail "to-binary"
[ "$(head -c 14 "$work/out.bin")" = "< binary-xml >" ] || fail "no binary signature"
"$tool" to-text "$work/out.bin" "$work/back.xml" || fail "to-text"
expected='<?xml version="1.0" encoding="utf-8"?><root a="caf\xc3\xa9"><item name="x">text &amp; more</item><!-- note --></root>'
[ "$(cat "$work/back.xml")" = "$(printf "$expected")" ] || fail "text round trip: $(cat "$work/back.xml")"
"$tool" to-binary "$work/back.xml" "$work/again.bin" || fail "to-binary again"
cmp -s "$work/out.bin" "$work/again.bin" || fail "binary round trip differs"

# Bad input: a non-zero exit and the reading error's text; the output is not created.
printf '< binary-xml >\0\0\0\0\x05' >"$work/bad.bin"
msg=$("$tool" to-text "$work/bad.bin" "$work/bad.xml" 2>&1) && fail "corrupt binary accepted"
[[ $msg == *"Data reading error"* ]] || fail "no reading error: $msg"
[ ! -e "$work/bad.xml" ] || fail "output written for bad input"
printf '<a><b></a>' >"$work/bad.xml"
msg=$("$tool" to-binary "$work/bad.xml" "$work/x.bin" 2>&1) && fail "broken text accepted"
[[ $msg == *"mismatched tag"* ]] || fail "no parse error: $msg"
"$tool" to-text "$work/missing.xml" "$work/x.xml" 2>/dev/null && fail "missing input accepted"
"$tool" frobnicate a b 2>/dev/null; [ $? -eq 2 ] || fail "usage not refused with 2"

# Packing: members named after their files without ".xml", binary, the same bytes each time.
mkdir "$work/data"
cp "$work/in.xml" "$work/data/center.ini.xml"
printf '<language id="en"/>' >"$work/data/default.lng"
"$tool" pack "$work/data" "$work/one.zip" || fail "pack"
"$tool" pack "$work/data" "$work/two.zip" || fail "pack again"
cmp -s "$work/one.zip" "$work/two.zip" || fail "packing is not reproducible"
names=$(python3 -c "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); print(' '.join(z.namelist())); [sys.exit(1) for n in z.namelist() if not z.read(n).startswith(b'< binary-xml >')]" "$work/one.zip") ||
  fail "a member is not binary"
[ "$names" = "center.ini default.lng" ] || fail "member names: $names"
printf '<broken>' >"$work/data/z.ini"
msg=$("$tool" pack "$work/data" "$work/three.zip" 2>&1) && fail "pack accepted a broken document"
[[ $msg == *"z.ini"* ]] || fail "pack error does not name the file: $msg"
[ ! -e "$work/three.zip" ] || fail "a zip was written for broken data"
echo "zqdata: all checks passed"
