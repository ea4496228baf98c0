#!/usr/bin/env bash
# The web page benchmark: times qivview --html on news files of 5, 10 and
# 20 MB (the maxed world's news at three sizes) and prints the time per
# megabyte of each, which stays the same when the page is made in linear time.
# Then it publishes the maxed world's site with 60 archived days of 10 MB
# news (qivview --into WEBDIR --log FILE, as the nightly batch does) and
# times the publishing of one more night, with the size of its pages.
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

# The site: 60 nights of maxed news archived, then the timed nights.
dir="$work/news-10"
web="$work/site"
log="$work/night.log"
night() {
    printf 'time=%sT03:15:42 day=%d parameter="" exit=0 outcome="done" created=%d deleted=0 mailboxes=40 letters=%d replies=%d marriages=%d deaths=%d news=%d ms=900\n' \
        "$(date -u -d "2026-01-01 + $1 days" +%F)" "$1" $(($1 % 5)) $((40 + $1 % 9)) $((30 + $1 % 7)) $(($1 % 3)) $(($1 % 11)) $((3000 + $1)) >>"$log"
    (cd "$dir" && QIV_CLOCK="2026-12-22 03:20:00" "$qivview" --into "$web" --log "$log")
}
for ((n = 0; n < 60; n++)); do night $n; done
times=()
for ((i = 0; i < runs; i++)); do
    t0=${EPOCHREALTIME//[.,]/}
    night $((60 + i))
    t1=${EPOCHREALTIME//[.,]/}
    times+=($((t1 - t0)))
done
us=$(median "${times[@]}")
day=$(date -u -d "2026-01-01 + $((59 + runs)) days" +%F)
pages=$(cat "$web/news/$day"*.html | wc -c)
printf '\nsite of the maxed world, 60 days kept: publishing a night %.1f ms (median of %d)\n' \
    "$(awk -v u="$us" 'BEGIN { print u / 1000 }')" "$runs"
printf 'the night'"'"'s news %d bytes in %d pages of %d bytes together (%.2f times the text)\n' \
    "$(stat -c %s "$dir/LOGNOW.TXT")" "$(ls "$web/news/$day"*.html | wc -l)" "$pages" \
    "$(awk -v a="$pages" -v b="$(stat -c %s "$dir/LOGNOW.TXT")" 'BEGIN { print a / b }')"
printf 'the whole site %s in %d files\n' "$(du -sh "$web" | cut -f1)" "$(find "$web" -type f | wc -l)"
rm -rf "$work"
