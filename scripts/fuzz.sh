#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ into build-fuzz (clang++, AddressSanitizer, UBSan) and
# runs each one for SECONDS seconds (60 unless given), keeping its corpus under
# build-fuzz/corpus/<target> (seeded from fuzz/seeds/<target>/) and what it finds under
# build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# PARALLEL=1 runs the targets at once, one job each, at the lowest priority; JOBS sets the
# build's parallelism (2 by default). The clang and libFuzzer packages are installed here, not
# by setup.sh: the ordinary build and the CI do not need them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=${1:-60}
shift || true
build="$root/build-fuzz"

# The compiler and libFuzzer's runtime (libclang_rt.fuzzer), from Debian.
packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q </dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" </dev/null
fi
bash "$root/scripts/setup.sh"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DVARROWEN_FUZZ=ON \
  -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
cmake --build "$build" -j"${JOBS:-2}" --target "${targets[@]}"

run_one() {
  local target=$1
  local corpus="$build/corpus/$target"
  local findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  # Hand-written starting points, where a target has them.
  [ -d "$root/fuzz/seeds/$target" ] && cp -n "$root/fuzz/seeds/$target"/* "$corpus"/
  # A title or a settings file of a few KB reaches every construct; larger inputs only slow
  # the search down.
  nice -n 19 "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -max_len=8192 \
    -timeout=30 -rss_limit_mb=4096 -artifact_prefix="$findings/" -print_final_stats=1 \
    >"$build/$target.log" 2>&1
}

failed=()
if [ "${PARALLEL:-0}" = 1 ]; then
  pids=()
  for target in "${targets[@]}"; do
    run_one "$target" &
    pids+=($!)
  done
  for i in "${!targets[@]}"; do wait "${pids[$i]}" || failed+=("${targets[$i]}"); done
else
  for target in "${targets[@]}"; do run_one "$target" || failed+=("$target"); done
fi

for target in "${targets[@]}"; do
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | grep -o '[0-9]*$' || true)
  echo "$target: ${runs:-?} runs, corpus $(ls "$build/corpus/$target" | wc -l) inputs, log $build/$target.log"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings (inputs under $build/findings/): ${failed[*]}"
  exit 1
fi
