#!/usr/bin/env bash
# Builds the benchmark programs in a build folder (build/ unless one is given), then runs each
# one that exists there and prints its figures. The benchmarks judge nothing; read the figures.
#   bench/run_all.sh [build-dir]
# JOBS sets the build's parallelism (2 by default).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir=${1:-build}
case "$build_dir" in /*) ;; *) build_dir="$root/$build_dir" ;; esac

# The quick ones first; the hostile pages of attempt_bounds_bench take minutes, the batch last.
benches=(startup_bench connections_bench hostile_input_bench page_saver_bench pdf_layout_bench page_breaks_bench archive_bench archive_page_bench find_bench find_engine_bench
  formats_bench cli_bench engine_bench save_steps_bench late_images_bench door_bench attempt_bounds_bench batch_bench)

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build_dir" -DBUILD_TESTING=ON >/dev/null || exit 1
fi

# Only targets this tree defines: startup_bench, for one, comes with the window.
targets=$(cmake --build "$build_dir" --target help 2>/dev/null)
failed=()
for bench in "${benches[@]}"; do
  grep -qE "(^|[ .])${bench}( |$)" <<<"$targets" || continue
  if ! cmake --build "$build_dir" -j"${JOBS:-2}" --target "$bench" >/dev/null; then
    echo "== $bench: build failed"
    failed+=("$bench")
  fi
done

# Without a display the window can still be painted off screen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi

echo "== load: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min), $(nproc) cores"
for bench in "${benches[@]}"; do
  program="$build_dir/bench/$bench"
  [ -x "$program" ] || continue
  echo "== $bench"
  "$program"
  status=$?
  if [ $status -ne 0 ]; then
    echo "== $bench: exited with status $status"
    failed+=("$bench")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "== did not run through: ${failed[*]}"
  exit 1
fi
