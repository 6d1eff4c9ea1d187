#!/usr/bin/env bash
# Skin packages from their source folders: members, BMP forms, the same bytes each time, and
# the refusals of a table entry without its other size or its image.
# Usage: zqdata-skin-test.sh ZQDATA SOURCE_ROOT
set -u
tool=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

skin() {  # skin DIR ENTRIES...: a skin.xml of the given <button> lines
  local dir=$1; shift
  mkdir -p "$dir"
  { echo '<skin><option>desaturate_in_win10</option><caption_buttons><buttons>'; printf '%s\n' "$@"
    echo '</buttons></caption_buttons></skin>'; } >"$dir/skin.xml"
}

good=$work/good
skin "$good" '<button name="Pin">Pin.bmp</button>' '<button name="Pin_Small">Pin_Small.bmp</button>' \
  '<button name="CaptionButtonBackground_Hot_DWM" margins="0">Hot.bmp</button>' \
  '<button name="CaptionButtonBackground">-system-</button>' '<button name="Copy_Small"></button>' \
  '<button name="Copy"></button>'
printf '.#.\n###\n.w+\n' >"$good/Pin.glyph"
printf '#.\n..\n' >"$good/Pin_Small.glyph"
printf 'size 6 5\nradius 2\nfill 80102030\nborder FF405060\n' >"$good/Hot.bg"
echo 'not part of the package' >"$good/notes.md"
"$tool" skin "$good" "$work/a.zip" || fail "good skin refused"
"$tool" skin "$good" "$work/b.zip" || fail "good skin refused the second time"
cmp -s "$work/a.zip" "$work/b.zip" || fail "same skin, different bytes"

python3 - "$work/a.zip" <<'PY' || fail "package contents"
import struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
assert names == sorted(["SKIN.XML", "Pin.bmp", "Pin_Small.bmp", "Hot.bmp"]), names
def bmp(name):
    b = z.read(name)
    assert b[:2] == b"BM" and struct.unpack_from("<I", b, 2)[0] == len(b), name
    size, w, h, planes, bits, comp = struct.unpack_from("<IiiHHI", b, 14)
    assert size == 40 and planes == 1 and comp == 0, name
    off = struct.unpack_from("<I", b, 10)[0]
    row = (w * bits // 8 + 3) & ~3
    px = {}
    for y in range(h):  # bottom-up rows
        for x in range(w):
            p = off + (h - 1 - y) * row + x * bits // 8
            v = b[p] | b[p + 1] << 8 | b[p + 2] << 16
            if bits == 32: v |= b[p + 3] << 24
            px[x, y] = v
    return w, h, bits, px
w, h, bits, px = bmp("Pin.bmp")
assert (w, h, bits) == (3, 3, 24)
assert [px[x, 0] for x in range(3)] == [0xFF00FF, 0, 0xFF00FF]
assert [px[x, 2] for x in range(3)] == [0xFF00FF, 0xFFFFFF, 0x808080]
w, h, bits, px = bmp("Hot.bmp")
assert (w, h, bits) == (6, 5, 32)
assert px[0, 0] == 0, "rounded corner is transparent"
assert px[2, 0] == 0xFF405060 and px[2, 2] == 0x80102030, (hex(px[2, 0]), hex(px[2, 2]))
assert b"desaturate_in_win10" in z.read("SKIN.XML")
PY

# Refusals: exit 1 with the reason, no package left behind.
refuse() {  # refuse WHAT EXPECTED-TEXT
  local msg
  msg=$("$tool" skin "$work/bad" "$work/bad.zip" 2>&1) && fail "$1 accepted"
  [[ $msg == *"$2"* ]] || fail "$1: $msg"
  [ ! -e "$work/bad.zip" ] && [ ! -e "$work/bad.zip.tmp" ] || fail "$1: output left"
  rm -rf "$work/bad"
}
skin "$work/bad" '<button name="Pin">Pin.bmp</button>'; printf '.\n' >"$work/bad/Pin.glyph"
refuse "a glyph without its small size" "Pin has no small size"
skin "$work/bad" '<button name="Pin_Small">Pin_Small.bmp</button>'; printf '.\n' >"$work/bad/Pin_Small.glyph"
refuse "a small glyph without its normal size" "Pin_Small has no normal size"
skin "$work/bad" '<button name="Pin">Pin.bmp</button>' '<button name="Pin_Small">Gone.bmp</button>'
printf '.\n' >"$work/bad/Pin.glyph"
refuse "a missing image" "Gone.bmp, which is missing"
skin "$work/bad" '<button name="Pin">Pin.bmp</button>' '<button name="Pin_Small">Pin.bmp</button>'
printf '##\n#\n' >"$work/bad/Pin.glyph"
refuse "a ragged grid" "rows of different widths"
skin "$work/bad" '<button name="Pin">Pin.bmp</button>' '<button name="Pin_Small">Pin.bmp</button>'
printf '..\n#.\n' >"$work/bad/Pin.glyph"
refuse "an opaque bottom-left pixel" "bottom-left pixel must be transparent"
skin "$work/bad"; printf 'size 3 9\n' >"$work/bad/B.bg"
refuse "a background under 4 pixels" "size must be 4 to 256"

# The built-in skins pack, with the pictures the build draws for them; a drawn picture that the
# tool refuses, or one a skin names and nobody drew, fails here.
for dir in "$root"/data/skins/*/; do
  name=$(basename "$dir")
  python3 "$root/scripts/draw-skins" "$name" "$root/data/skins" "$work/drawn/$name" || fail "drawing $name"
  "$tool" skin "$dir" "$work/builtin.zip" "$work/drawn/$name" || fail "built-in skin $dir"
  rm -f "$work/builtin.zip"
done
# Without its drawn pictures a skin that names them is refused.
"$tool" skin "$root/data/skins/Office2007_Blue" "$work/builtin.zip" 2>/dev/null && fail "undrawn skin packed"
echo ok
