#!/usr/bin/env bash
# The web page benchmark: times qivview --html on news files of 5, 10 and
# 20 MB (the maxed world's news at three sizes) and prints the time per
# megabyte of each, which stays the same when the page is made in linear time.
#
#   tools/html_benchmark.sh QIVVIEW QIVVARN-SAMPLE WORKDIR
#
# WORKDIR is emptied, filled with the game directories and removed at the
# end. QIV_BENCH_RUNS (5) sets the timed runs of each size.
set -euo pipefail

if [[ $# -ne 3 ]]; then
    echo "usage: $0 QIVVIEW QIVVARN-SAMPLE WORKDIR" >&2
    exit 64
fi
qivview=$(realpath "$1")
sample=$(realpath "$2")
rm -rf "$3"
mkdir -p "$3"
work=$(realpath "$3")
runs=${QIV_BENCH_RUNS:-5}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-10s %12s %12s %14s\n' "news" "page" "time" "per MB"
first=""
for mb in 5 10 20; do
    dir="$work/news-$mb"
    "$sample" --maxed --mail-volume 0.01 --bar-lines 10 --news-bytes $((mb << 20)) "$dir" >/dev/null
    times=()
    for ((i = 0; i < runs; i++)); do
        t0=${EPOCHREALTIME//[.,]/}
        (cd "$dir" && QIV_CLOCK="2026-12-22 03:15:42.17" "$qivview" --html LOGNOW.TXT >"$work/page.html")
        t1=${EPOCHREALTIME//[.,]/}
        times+=($((t1 - t0)))
    done
    us=$(median "${times[@]}")
    per=$((us / mb))
    [[ -n $first ]] || first=$per
    printf '%-10s %12s %9.1f ms %11.1f ms  (%.2f of the 5 MB figure)\n' "$mb MB" "$(stat -c %s "$work/page.html")" \
        "$(awk -v u="$us" 'BEGIN { print u / 1000 }')" "$(awk -v u="$per" 'BEGIN { print u / 1000 }')" \
        "$(awk -v a="$per" -v b="$first" 'BEGIN { print a / b }')"
done
rm -rf "$work"
