#!/usr/bin/env bash
# The program's time to its first picture: starts lumara on an XML file in a
# 1920x1080 window on the current X display with LUMARA_FRAME_STATS set and
# times it from the start to the line its first finished frame writes on
# standard error, against a bare expat parse of the same file (bench/
# bare_expat, a whole process) run just before it; rounds alternate the two
# and the figure is the median of the rounds' ratios.
#   bench/first_picture.sh LUMARA_BINARY BARE_EXPAT_BINARY XML [ROUNDS]
set -euo pipefail
# A step that fails says which, rather than ending the run without a word.
trap 'echo "$0: line $LINENO failed" >&2' ERR
binary=$1 bare=$2 xml=$3 rounds=${4:-3}
work=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
now() { date +%s.%N; }
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

for _ in $(seq "$rounds"); do
    start=$(now)
    "$bare" "$xml" >/dev/null
    bare_s=$(echo "$start $(now)" | awk '{print $2 - $1}')

    # Each line of standard error gets the time it arrived.
    start=$(now)
    LUMARA_FRAME_STATS=1 "$binary" -q -w 1920 -h 1080 "$xml" >/dev/null \
        2> >(while IFS= read -r line; do echo "$(date +%s.%N) $line"; done >"$work/err") &
    pid=$!
    waited=0
    until grep -q ' frame: ' "$work/err" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { echo "lumara ended: $(cat "$work/err")" >&2; exit 1; }
        sleep 0.05
        waited=$((waited + 1))
        [ "$waited" -lt 12000 ] || { echo "no frame within 10 minutes" >&2; exit 1; }
    done
    shown=$(grep -m1 ' frame: ' "$work/err" | awk '{print $1}')
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    picture_s=$(echo "$start $shown" | awk '{print $2 - $1}')
    echo "$bare_s $picture_s $(cut -d' ' -f1 /proc/loadavg)" >>"$work/rounds"
    : >"$work/err"
done
echo "$xml: first picture after $(awk '{print $2}' "$work/rounds" | median) s," \
    "bare expat parse $(awk '{print $1}' "$work/rounds" | median) s," \
    "ratio $(awk '{print $2 / $1}' "$work/rounds" | median) (median of $rounds rounds;" \
    "load averages $(awk '{print $3}' "$work/rounds" | tr '\n' ' ' | sed 's/ $//'))"
