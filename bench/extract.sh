#!/usr/bin/env bash
# Extraction measured against the decoder. Builds one installer (x86_64
# stub, LZMA dictionary 1 MiB) of about 200 MiB of this machine's binaries
# (/usr/lib, /usr/bin) and a few thousand small files (/usr/include), then
# prints, each with its goal:
#   (a) the decoder alone on the installer's stream: native, the runtime's
#       stream decoder over the size-optimised LzmaDec the stub links, in the
#       record reader's 16 KB input pieces (bench/installer_bench.cpp);
#   (b) a silent install (/S /D=...) under wine64 less the start of the bare
#       stub (no data block: it starts, finds none and exits 2), medians of
#       RUNS runs each (hyperfine); goal (b) <= 1.15 x (a); and the same in
#       CPU time, which other users of the machine disturb less; beside it
#       the stub's data path without wine: the records extracted natively
#       through the record reader and a cache file (installer_bench);
#   (c) the installer's peak working set: the peak resident set (VmHWM, as
#       GNU time reports it) of the wine process that runs the installer,
#       less the bare stub's, medians of 3 runs; goal <= dictionary + 2 MiB;
#   (d) CRC-32 throughput on 16 MB (bench/crc32_bench.cpp), and the integrity
#       check (ScanDataBlock) against plain reading of the installer in the
#       same 32 KB pieces, from the page cache and with the file's pages
#       dropped first; goals >= 5 GB/s and check <= 1.2 x reading.
#
#   bench/extract.sh [RUNS]      RUNS: runs of each wine command (default 5)
#
# Needs the host and windows-x86_64 presets built (dist/bin/kiln,
# dist/stubs/kiln-stub-x86_64.exe, build/host/bench/*), Google Benchmark,
# hyperfine and GNU time; it starts its own wine session. It takes a few
# minutes, most of them compressing. Payload, installer and output live
# in a temporary folder that is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-5}"
bench="$root/build/host/bench"
stub="$root/dist/stubs/kiln-stub-x86_64.exe"
dictionary=$((1 << 20))
for need in "$root/dist/bin/kiln" "$stub" "$bench/installer_bench_size_opt" \
  "$bench/crc32_bench"; do
  [ -e "$need" ] || { echo "extract: $need is missing: build the presets first" >&2; exit 1; }
done
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "extract: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d)"
source "$root/scripts/lib/session.sh"
trap 'kiln_stop_session; rm -rf "$work"' EXIT

# The payload: big binaries up to 200 MiB, then 3000 small headers; names
# Windows takes and that stay distinct without case.
python3 - "$work/payload" <<'EOF'
import os, re, shutil, sys
out = sys.argv[1]
seen = set()
def pick(tops, keep, limit_bytes, limit_files):
    total = count = 0
    for top in tops:
        for folder, dirs, files in sorted(os.walk(top)):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                size = os.path.getsize(path)
                if not keep(size) or not re.fullmatch(r"[A-Za-z0-9._+/-]+", path):
                    continue
                if path.lower() in seen or len(path) > 150:
                    continue
                seen.add(path.lower())
                target = os.path.join(out, path.lstrip("/"))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copyfile(path, target)
                total += size
                count += 1
                if total >= limit_bytes or count >= limit_files:
                    return total, count
    return total, count
big = pick(["/usr/lib", "/usr/bin"], lambda s: 64 << 10 <= s <= 32 << 20, 200 << 20, 10**6)
small = pick(["/usr/include"], lambda s: 0 < s <= 16 << 10, 1 << 40, 3000)
print("payload: %d binaries, %.1f MiB; %d small files, %.1f MiB"
      % (big[1], big[0] / 2**20, small[1], small[0] / 2**20))
EOF

cat >"$work/setup.toml" <<EOF
[installer]
dictionary_size = $dictionary
default_install_dir = "\$PROGRAMFILES\\\\Kiln Bench"

[[section]]
name = "Payload"
flags = ["selected"]

[[files]]
source = "payload"
EOF
start=$(date +%s)
"$root/dist/bin/kiln" build -q "$work/setup.toml" -o "$work/setup.exe" --stub "$stub"
echo "installer: $(stat -c %s "$work/setup.exe") bytes, built in $(($(date +%s) - start)) s"
cp "$stub" "$work/bare.exe"

# One wine command a script, so that hyperfine and time run them alike.
out_windows="Z:${work//\//\\}\\out"
printf '#!/bin/sh\nexec "%s" "%s" /S "/D=%s"\n' "$root/scripts/wine-run" "$work/setup.exe" \
  "$out_windows" >"$work/install.sh"
printf '#!/bin/sh\n"%s" "%s" /S\n[ $? = 2 ]\n' "$root/scripts/wine-run" "$work/bare.exe" \
  >"$work/bare.sh"
chmod +x "$work/install.sh" "$work/bare.sh"

kiln_start_session
"$work/install.sh" || { echo "extract: the install failed ($?)" >&2; exit 1; }
if ! diff -r -q "$work/payload" "$work/out" >/dev/null; then
  echo "extract: the installed files differ from the payload" >&2
  exit 1
fi
"$work/bare.sh" || { echo "extract: the bare stub did not refuse to start" >&2; exit 1; }

# Medians in ms of a Google Benchmark filter (wall time, or the time field
# given third) and of hyperfine runs (wall time).
benchmark_ms() {
  KILN_BENCH_INSTALLER="$work/setup.exe" nice "$1" --benchmark_filter="$2" \
    --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys
rows = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"]
print("%.1f" % rows[0][sys.argv[1]])' "${3:-real_time}"
}
hyperfine_ms() {
  hyperfine -N --style none --runs "$runs" --warmup 1 --export-json "$work/h.json" "$@" >/dev/null
  python3 -c 'import json,sys; r = json.load(open(sys.argv[1]))["results"][0]
print("%.1f" % (r["median"] * 1000))' "$work/h.json"
}
# "peak-KiB cpu-ms": the medians of 3 runs' peak resident set and of their
# user and system time, the wine process's and its launcher's.
peak_and_cpu() {
  for _ in 1 2 3; do
    rm -rf "$work/out"
    /usr/bin/time -f '%M %U %S' -o "$work/time" "$1" >/dev/null 2>&1
    cat "$work/time"
  done | python3 -c 'import statistics,sys
runs = [line.split() for line in sys.stdin if line.strip()]
print(int(statistics.median(int(r[0]) for r in runs)),
      round(statistics.median((float(r[1]) + float(r[2])) * 1000 for r in runs)))'
}
verdict() { python3 -c "import sys; print('met' if $1 else 'MISSED')"; }

decode=$(benchmark_ms "$bench/installer_bench_size_opt" BM_DecodeInstaller)
decode_cpu=$(benchmark_ms "$bench/installer_bench_size_opt" BM_DecodeInstaller cpu_time)
decode_fast=$(benchmark_ms "$bench/installer_bench" BM_DecodeInstaller)
native_extract=$(benchmark_ms "$bench/installer_bench_size_opt" BM_ExtractInstaller)
install=$(hyperfine_ms --prepare "rm -rf $work/out" "$work/install.sh")
bare=$(hyperfine_ms "$work/bare.sh")
extract=$(python3 -c "print('%.1f' % ($install - $bare))")
read -r install_peak install_cpu < <(peak_and_cpu "$work/install.sh")
read -r bare_peak bare_cpu < <(peak_and_cpu "$work/bare.sh")
extract_cpu=$((install_cpu - bare_cpu))
read_ms=$(benchmark_ms "$bench/installer_bench" BM_ReadInstaller/0)
verify_ms=$(benchmark_ms "$bench/installer_bench" BM_VerifyInstaller/0)
cold_read_ms=$(benchmark_ms "$bench/installer_bench" BM_ReadInstaller/1)
cold_verify_ms=$(benchmark_ms "$bench/installer_bench" BM_VerifyInstaller/1)
crc=$(nice "$bench/crc32_bench" --benchmark_filter='BM_Crc32Update/16777216' \
  --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys
rows = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"]
print("%.2f" % (rows[0]["bytes_per_second"] / 1e9))')

echo
echo "(a) decoder alone: $decode ms (the stub's size-optimised LzmaDec; $decode_fast ms as the host builds it)"
echo "(b) silent install less bare stub: $install - $bare = $extract ms" \
  "= $(python3 -c "print('%.2f' % ($extract / $decode))") x (a); goal <= 1.15 x (a):" \
  "$(verdict "$extract <= 1.15 * $decode")"
echo "    the same data path natively (record reader, cache file, a file per record):" \
  "$native_extract ms = $(python3 -c "print('%.2f' % ($native_extract / $decode))") x (a)"
# On a loaded machine the wall times wait for the processor; CPU times do
# not, but leave out the wineserver's share.
echo "    CPU time: $install_cpu - $bare_cpu = $extract_cpu ms against the decoder's $decode_cpu ms" \
  "= $(python3 -c "print('%.2f' % ($extract_cpu / $decode_cpu))") x: $(verdict "$extract_cpu <= 1.15 * $decode_cpu")"
peak_mib=$(python3 -c "print('%.2f' % (($install_peak - $bare_peak) / 1024))")
echo "(c) peak working set: $install_peak KiB - $bare_peak KiB (bare stub) = $peak_mib MiB;" \
  "goal <= dictionary + 2 MiB = $(((dictionary >> 20) + 2)) MiB:" \
  "$(verdict "$peak_mib <= $((dictionary >> 20)) + 2")"
echo "(d) CRC-32: $crc GB/s; goal >= 5 GB/s: $(verdict "$crc >= 5")"
check_line() {
  echo "    $1: check $2 ms, reading $3 ms = $(python3 -c "print('%.2f' % ($2 / $3))") x;" \
    "goal <= 1.2 x: $(verdict "$2 <= 1.2 * $3")"
}
check_line "page cache" "$verify_ms" "$read_ms"
check_line "from disk " "$cold_verify_ms" "$cold_read_ms"
