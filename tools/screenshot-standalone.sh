#!/usr/bin/env bash
# Runs inside an X display (take-screenshots.sh starts one): starts the
# standalone program, gives it time to open and paint its window, saves a
# picture of the screen trimmed to that window, and ends the program.
set -euo pipefail
program="$1"
picture="$2"

"$program" &
pid=$!
sleep 5

if ! kill -0 "$pid" 2>/dev/null; then
    echo "The standalone program ended before its window could be pictured" >&2
    exit 1
fi

timeout 30 import -window root -trim +repage "$picture"
kill "$pid"
wait "$pid" 2>/dev/null || true
