#!/usr/bin/env bash
# Peak memory and time of `kiln build` on a payload that does not compress
# (the worst case for the output's size): SIZE_MB (default 50) of random
# bytes in one file. Prints the payload size, the peak resident set and
# the wall time. The builder reads the files while it compresses and
# writes the stream to the output as it comes, so the peak is the
# encoder's own (about 18 MB with the default dictionary) whatever the
# payload: 18 MB for 50 MB and for 200 MB.
#   bench/build_memory.sh [SIZE_MB]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mb="${1:-50}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app"
head -c "$((size_mb * 1000000))" /dev/urandom >"$work/app/payload.bin"
printf '[[section]]\nname = "S"\n[[files]]\nsource = "app"\n' >"$work/setup.toml"
/usr/bin/time -f '%M %e' -o "$work/time" \
  "$root/dist/bin/kiln" build -q "$work/setup.toml" -o "$work/setup.exe" \
  --stub "$root/dist/stubs/kiln-stub-i686.exe"
read -r peak_kb seconds <"$work/time"
echo "payload ${size_mb} MB: peak $((peak_kb / 1000)) MB, ${seconds} s"
