#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer above its own. The layers form a
# line, each using only those before it:
#   core -> text -> web -> process -> engine -> saver -> search -> archive -> commands -> app
# Three branches stand beside it: door (the engines' one way to the network) builds on core,
# text and web, and engine uses it; pdf builds on core, text and web only, and formats (the
# other output formats, which run their converter as a bounded child) on core, text, web and
# process; neither includes the other or the engine, and saver uses both. cli (a command-line
# front end) stands beside app: neither includes the other.
set -euo pipefail
cd "$(dirname "$0")/.."

allowed_for() {
  case "$1" in
    core) echo "core" ;;
    text) echo "core text" ;;
    web) echo "core text web" ;;
    process) echo "core text web process" ;;
    door) echo "core text web door" ;;
    engine) echo "core text web process door engine" ;;
    pdf) echo "core text web pdf" ;;
    formats) echo "core text web process formats" ;;
    archive_page) echo "core text web process formats archive_page" ;;
    saver) echo "core text web process door engine pdf formats saver" ;;
    search) echo "core text web process door engine pdf formats saver search" ;;
    archive) echo "core text web process door engine pdf formats saver search archive" ;;
    commands) echo "core text web process door engine pdf formats archive_page saver search archive commands" ;;
    app) echo "core text web process door engine pdf formats archive_page saver search archive commands app" ;;
    cli) echo "core text web process door engine pdf formats archive_page saver search archive commands cli" ;;
    *) return 1 ;;
  esac
}

status=0
while IFS= read -r file; do
  layer="${file#src/}"
  layer="${layer%%/*}"
  if ! allowed="$(allowed_for "$layer")"; then
    echo "$file: in no known layer (add src/$layer to scripts/check-layers.sh)"
    status=1
    continue
  fi
  # Our own headers are included as "layer/file.h"; system and library headers use <...>.
  while IFS= read -r hit; do
    line="${hit%%:*}"
    included="$(sed 's|^[^"]*"\([^"]*\)".*|\1|' <<<"${hit#*:}")"
    if [[ " $allowed " != *" ${included%%/*} "* ]]; then
      echo "$file:$line: the $layer layer may not include \"$included\""
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' "$file" || true)
done < <(find src -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
exit "$status"
