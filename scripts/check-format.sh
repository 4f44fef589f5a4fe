#!/usr/bin/env bash
# Fails when a C++ file of ours differs from what clang-format makes of it. The files are kept
# in the form of the reference version below; other versions lay out a few constructs
# differently, so with another version installed the check is skipped, saying so.
set -euo pipefail
cd "$(dirname "$0")/.."
reference_major=14
version=$(clang-format --version | sed -n 's/.*clang-format version \([0-9]*\).*/\1/p')
if [ "$version" != "$reference_major" ]; then
  echo "Format check skipped: clang-format ${version:-?} is installed, the reference is ${reference_major}."
  exit 0
fi
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
