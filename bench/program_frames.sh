#!/usr/bin/env bash
# The program's own full frames: starts lumara on a tree in a 1920x1080
# window on the current X display with LUMARA_FRAME_STATS set, makes it draw
# the whole treemap again (key "D") a number of times, and prints the median
# time, processor time (every thread) and page faults of those frames (the
# first frame, which also warms the memory, is shown apart).
#   bench/program_frames.sh LUMARA_BINARY TREE [FRAMES]
set -euo pipefail
# A step that fails says which, rather than ending the run without a word.
trap 'echo "$0: line $LINENO failed" >&2' ERR
binary=$1 tree=$2 frames=${3:-5}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
LUMARA_FRAME_STATS=1 "$binary" -q -w 1920 -h 1080 "$tree" >"$work/out" 2>"$work/err" &
pid=$!
# Frames are counted from the stats lines on standard error.
count() { grep -c '^frame: ' "$work/err" || true; }
wait_frames() {
    local want=$1 waited=0
    while [ "$(count)" -lt "$want" ]; do
        kill -0 "$pid" 2>/dev/null || { echo "lumara ended: $(cat "$work/err")" >&2; exit 1; }
        sleep 0.2
        waited=$((waited + 1))
        [ "$waited" -lt 3000 ] || { echo "no frame within 10 minutes" >&2; exit 1; }
    done
}
wait_frames 1
window=""
for _ in $(seq 300); do
    window=$(xdotool search --name '^lumara ' 2>/dev/null | head -1 || true)
    [ -z "$window" ] || break
    sleep 0.2
done
[ -n "$window" ] || { echo "no window named \"lumara ...\" within a minute" >&2; exit 1; }
# Frames drawn again after the first one (a new size is drawn twice).
sleep 2
for _ in $(seq "$frames"); do
    before=$(count)
    xdotool key --window "$window" D 2>/dev/null
    wait_frames $((before + 1))
    sleep 0.5
done
# The frames are in; a window that no longer takes keys is ended instead.
xdotool key --window "$window" Escape 2>/dev/null || kill "$pid" 2>/dev/null || true
wait "$pid" || true
grep '^frame: ' "$work/err" >"$work/frames"
first=$(head -1 "$work/frames")
items=$(echo "$first" | awk '{print $2}')
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ms=$(tail -n "$frames" "$work/frames" | awk '{print $4}' | median)
faults=$(tail -n "$frames" "$work/frames" | awk '{print $6}' | median)
cpu=$(tail -n "$frames" "$work/frames" | awk '{print $9}' | median)
echo "$tree: $items items; first frame $(echo "$first" | awk '{print $4 " ms, " $6}') page faults;" \
    "next $frames frames: median $ms ms, $cpu ms processor, $faults page faults"
