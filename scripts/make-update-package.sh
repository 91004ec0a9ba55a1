#!/usr/bin/env bash
# make-update-package.sh PREFIX VERSION_CODE KEY_PEM URL_BASE OUT_DIR
#
# Packs the installed program folder PREFIX/lib/fhvideocompressor/ into
# OUT_DIR/fhvideocompressor-VERSION_CODE.tar.gz, signs it with the Ed25519
# private key KEY_PEM (as `openssl genpkey -algorithm ed25519` writes it) and
# writes OUT_DIR/manifest.json, the service's reply to
# api/v1/update/manifest. The last line printed is the public key as
# service.json's "update_key" takes it (Base64 of the raw 32 bytes).
#
# The packed service.json names that key, so the installed version verifies
# the next update too. A prefix whose service.json names another key is
# refused: changing the key is a step of its own, not a side effect.
# Modes are packed normalised (files 0644 or 0755 by their execute bit,
# folders 0755, owner and group 0), whatever the packer's umask made.
#
# The signature covers this text, byte for byte (programs/README.md):
#   "FHVideoCompressor update\n<version>\n<size>\n<sha256 hex>\n<file name>\n"
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 PREFIX VERSION_CODE KEY_PEM URL_BASE OUT_DIR" >&2
  exit 2
fi
prefix=$1 version=$2 key=$3 url_base=$4 out=$5
app="$prefix/lib/fhvideocompressor"

if ! [[ $version =~ ^[0-9]{1,18}$ ]]; then
  echo "$0: VERSION_CODE must be digits: $version" >&2
  exit 2
fi
if [ ! -x "$app/FHVideoCompressor" ]; then
  echo "$0: no installed program in $app" >&2
  exit 2
fi
if [ ! -r "$key" ]; then
  echo "$0: cannot read the key $key" >&2
  exit 2
fi
# The address goes into JSON as it is: nothing that would need escaping.
if ! [[ $url_base =~ ^https?://[A-Za-z0-9._~:/?#@!\$\&\'()*+,\;=%-]*$ ]]; then
  echo "$0: URL_BASE is not a plain http(s) address: $url_base" >&2
  exit 2
fi

key_pattern='"update_key"[[:space:]]*:[[:space:]]*"[^"]*"'
if [ ! -f "$app/service.json" ] || ! grep -q "$key_pattern" "$app/service.json"; then
  echo "$0: $app/service.json names no \"update_key\"" >&2
  exit 2
fi
public_key=$(openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | openssl base64 -A)
installed_key=$(grep -o "$key_pattern" "$app/service.json" | head -n 1 | sed 's/.*"\([^"]*\)"$/\1/')
if [ -n "$installed_key" ] && [ "$installed_key" != "$public_key" ]; then
  echo "$0: $app/service.json names the update key $installed_key," \
    "not the one of $key ($public_key); change the key deliberately first" >&2
  exit 2
fi

mkdir -p "$out"
name="fhvideocompressor-$version.tar.gz"
package="$out/$name"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -a "$app" "$work/app"
chmod u+w "$work/app/service.json"
sed -i "s|$key_pattern|\"update_key\": \"$public_key\"|" "$work/app/service.json"

# Owners are not the package's business; the updater does not restore them.
# "=" keeps a folder's set-group-id bit (as chmod does), which a folder
# inside a shared set-gid folder inherits: -s,-t clear set-id and sticky bits
# outright.
tar -C "$work/app" --sort=name --owner=0 --group=0 --numeric-owner --mode='u=rwX,go=rX,-s,-t' \
  -czf "$package" .

size=$(wc -c <"$package" | tr -d ' ')
sha256=$(openssl dgst -sha256 -r "$package" | cut -d' ' -f1)
printf 'FHVideoCompressor update\n%s\n%s\n%s\n%s\n' "$version" "$size" "$sha256" "$name" \
  >"$work/message"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$work/message" -out "$work/signature"
signature=$(openssl base64 -A -in "$work/signature")

printf '{"version":"%s","url":"%s","size":%s,"sha256":"%s","sig":"%s"}\n' \
  "$version" "$url_base$name" "$size" "$sha256" "$signature" >"$out/manifest.json"

echo "package: $package"
echo "manifest: $out/manifest.json"
echo "$public_key"
