#!/usr/bin/env bash
# Seeds of the targets in other_targets.cmake, made at run time: small files
# written here and clips from FFmpeg's lavfi sources, nothing kept in the
# checkout. Usage: fuzz/other_seeds.sh <target> <folder>
set -euo pipefail
target=$1
out=$2
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# clip <file> <ffmpeg output options...>: a second of a test picture.
clip() {
  local file=$1
  shift
  ffmpeg -nostdin -v error -y -f lavfi -t 1 -i testsrc=size=32x24:rate=10 "$@" "$file" ||
    echo "seed $file not made" >&2
}

case $target in
  kux | kux_index)
    # Two FLV segments behind an index, as the data area of a kux file;
    # kux_index (a third argument below) takes the index alone.
    clip "$work/a.flv" -c:v flv1
    python3 - "$work/a.flv" "$out" ${target#kux} <<'PY'
import struct, sys
body = open(sys.argv[1], 'rb').read()
out = sys.argv[2]
def entry(kind, size, count, index, flv=False):
    e = bytearray(b'\x11' * 216)
    e[73:78] = size.to_bytes(5, 'big')
    e[117] = ord(kind)
    e[124:126] = b'%02X' % count
    e[126:128] = b'%02X' % index
    if flv:
        e[185:188] = b'flv'
    return bytes(e)
whole = len(sys.argv) < 4
def seed(name, index, area):
    data = struct.pack('>H', len(index)) + index + area if whole else index
    open(out + '/' + name, 'wb').write(data)
block = 65536
two = bytes(18) + entry('F', len(body), 2, 0) + b'\x01' + entry('F', len(body), 2, 1) + b'\x00'
pad = (len(body) + block - 1) // block * block - len(body)
seed('two', two, body + bytes(pad) + body)
seed('single', bytes(18) + entry('F', 0, 1, 0, flv=True) + b'\x00', body)
seed('skip', bytes(18) + b'x(' + entry('F', len(body), 1, 0) + b'\x00', body)
PY
    ;;
  cache_atoms)
    clip "$out/a.mp4" -c:v mpeg4
    python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def atom(kind, payload):
    return struct.pack('>I', 8 + len(payload)) + kind + payload
text = 'Ein Titel'.encode('utf-16-le')
open(out + '/b.qlv', 'wb').write(atom(b'ftyp', b'isom') + atom(b'QQLW', text) + atom(b'mdat', bytes(40)))
open(out + '/c.qlv', 'wb').write(atom(b'ftyp', b'isom') + struct.pack('>I', 1) + b'free' + struct.pack('>Q', 24) + bytes(8) + struct.pack('>I', 0) + b'mdat' + bytes(12))
open(out + '/d.qsv', 'wb').write(b'QIYI VIDEO' + struct.pack('<i', 2) + bytes(72) + struct.pack('<i', 3) + bytes(110))
PY
    ;;
  gif)
    clip "$out/a.gif"
    # The input ends after a second: the palette waits for its end.
    ffmpeg -nostdin -v error -y -f lavfi -t 1 -i testsrc=size=16x16:rate=5 \
      -vf "split[a][b];[a]palettegen=max_colors=16[p];[b][p]paletteuse" "$out/b.gif" ||
      echo "seed b.gif not made" >&2
    ;;
  ini)
    # FuzzedDataProvider: section, key and value (each ended by "\" and one
    # more byte), then the file.
    printf 'Settings\\ quality\\ 75\\ [Settings]\r\nquality=80\r\nname="  x  "\r\n' >"$out/utf8"
    printf '\xEF\xBB\xBFout\\ dir\\ /tmp\\ [out]\ndir=/home/u/Videos\n; note\n[out]\ndir=2\n' \
      >"$out/bom"
    { printf 'a\\ b\\ 1.5\\ '; printf '\xFF\xFE'; printf '[a]\r\nb=12abc\r\n' | iconv -f UTF-8 -t UTF-16LE; } \
      >"$out/utf16"
    ;;
  json)
    cp "$root/online/service.json" "$out/service.json"
    printf '{"version":"268","url":"https://x.example/fhvideocompressor-268.tar.gz","size":1234,"sha256":"%s","sig":"%s"}' \
      "$(printf 'a%.0s' $(seq 64))" "$(head -c 64 /dev/zero | base64 -w0)" >"$out/manifest.json"
    printf '{"title":"x","cid":12,"loadedSize":"5","totalSize":"5","n":1.5,"b":true,"z":null}' \
      >"$out/flat.json"
    printf '// c\n[[[{"a":[1,2,{"b":"\\u00e9\\"x"}]}]]] /* end */' >"$out/nested.json"
    ;;
  package)
    app=$work/prefix/lib/fhvideocompressor
    mkdir -p "$app/lib" "$app/resources"
    printf '#!/bin/sh\n' >"$app/FHVideoCompressor"
    chmod 755 "$app/FHVideoCompressor"
    head -c 3000 /dev/urandom >"$app/lib/libx.so.1.2"
    ln -s libx.so.1.2 "$app/lib/libx.so.1"
    ln -s ../lib/libx.so.1 "$app/resources/theme"
    cp "$root/online/service.json" "$app/service.json"
    openssl genpkey -algorithm ed25519 -out "$work/key.pem"
    bash "$root/scripts/make-update-package.sh" "$work/prefix" 268 "$work/key.pem" \
      https://x.example/ "$work/out" >/dev/null
    cp "$work/out/fhvideocompressor-268.tar.gz" "$out/a.tar.gz"
    gzip -dc "$out/a.tar.gz" >"$out/b.tar"
    xz -c "$out/b.tar" >"$out/c.tar.xz"
    ;;
  package_entries)
    printf '1  ./\n0  ./FHVideoCompressor\n1  ./lib/\n0  ./lib/libx.so.1.2\n2  ./lib/libx.so.1 -> libx.so.1.2\n2  ./lib/up -> ..\n2  ./y -> lib/up/FHVideoCompressor\n3  ./copy -> lib/libx.so.1.2\n' \
      >"$out/package"
    printf '2  ./p -> q\n2  ./q -> p\n2  ./x -> .\n2  ./z -> x/x/x/../../..\n' >"$out/links"
    ;;
  net_text)
    printf 'HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Disposition: attachment; filename="a b.mp4"; filename*=UTF-8'"''"'%%C3%%A9t%%C3%%A9.mp4\r\n\r\n' \
      >"$out/headers"
    printf 'https://x.example/path/na%%20me.tar.gz?x=1#f' >"$out/url"
    printf '# user dirs\nXDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_VIDEOS_DIR="$HOME/Vid\\"eos"\n' \
      >"$out/user-dirs"
    printf 'QmFzZTY0IHRleHQ=\r\nYWJj' >"$out/base64"
    ;;
  registry)
    printf '{"format":1,"keys":[{"path":"Software\\\\Fernhollow\\\\VideoCompressor","values":[{"name":"Language","type":1,"data":"65006e000000"},{"name":"a","type":4,"data":"01000000"}]},{"path":"Software","values":[]}]}' \
      >"$out/store.json"
    ;;
  *)
    echo "no seeds for $target" >&2
    ;;
esac
