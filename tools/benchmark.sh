#!/usr/bin/env bash
# The night benchmark: times one night of qivvarn on a full game directory,
# until the last process of the run is gone, against the floor: the least any
# program must do with the same data (one process that reads every file and
# makes exactly the night's changes durable with one syncfs, timed inside
# itself), and against the undoable floor: the same with an undo journal
# and the three flushes a commit that a power loss cannot tear needs. It
# counts the night's system calls and instructions, and checks
# how the night scales with more mail, a larger news file and a year of
# nights.
#
#   tools/benchmark.sh QIVVARN QIVVARN-SAMPLE WORKDIR
#
# The floor (qivvarn-floor) and the timer (qiv-reap-time) are looked for next
# to QIVVARN-SAMPLE, or where QIV_BENCH_FLOOR and QIV_BENCH_REAP say.
# WORKDIR is emptied and filled with the game directories (about a gigabyte;
# removed at the end unless QIV_BENCH_KEEP is set). Needs strace and valgrind.
# QIV_BENCH_RUNS (5) sets the timed runs of each measurement, QIV_BENCH_NIGHTS
# (365) the length of the year.
set -euo pipefail

if [[ $# -ne 3 ]]; then
    echo "usage: $0 QIVVARN QIVVARN-SAMPLE WORKDIR" >&2
    exit 64
fi
for tool in strace valgrind; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is needed (apt-get install $tool)" >&2; exit 69; }
done

qivvarn=$(realpath "$1")
sample=$(realpath "$2")
floorbin=$(realpath "${QIV_BENCH_FLOOR:-$(dirname "$sample")/qivvarn-floor}")
reap=$(realpath "${QIV_BENCH_REAP:-$(dirname "$sample")/qiv-reap-time}")
rm -rf "$3"
mkdir -p "$3"
work=$(realpath "$3")
runs=${QIV_BENCH_RUNS:-5}
nights=${QIV_BENCH_NIGHTS:-365}
clock="2026-12-22 03:15:42.17"

# ------------------------------------------------------------------ helpers

now() { local t=$EPOCHREALTIME; echo "${t//[.,]/}"; }  # microseconds

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
thousands() { echo "$1" | awk '{ s = $1; o = ""; while (length(s) > 3) { o = "," substr(s, length(s) - 2) o; s = substr(s, 1, length(s) - 3) } print s o }'; }

# A fresh copy of a game directory, written out to disk so that the timed
# region never pays for the copy.
fresh() {
    rm -rf "$2"
    cp -a "$1" "$2"
    sync "$2"/* 2>/dev/null || sync
}

# One night in DIR at the clock $2 (default: the fixed clock); prints its
# wall time in microseconds, from its start until the last process of the
# run has been reaped.
night() {
    local dir=$1 at=${2:-$clock} code=0
    cd "$dir"
    QIV_CLOCK="$at" "$reap" "$work/night.us" "$qivvarn" >/dev/null 2>"$work/night.err" || code=$?
    cd "$work"
    if [[ $code -ne 0 ]]; then
        echo "$0: the night in $dir ended with exit code $code:" >&2
        cat "$work/night.err" >&2
        exit 1
    fi
    cat "$work/night.us"
}

# The game WORLD as an undisturbed night leaves it, for the floor to aim at.
after_of() {
    if [[ ! -d $1.after ]]; then
        fresh "$1" "$1.after"
        night "$1.after" >/dev/null
    fi
    echo "$1.after"
}

# The floor in DIR (a fresh copy of WORLD): prints its time in microseconds.
# A third argument --undoable runs the undoable floor.
floor() {
    "$floorbin" ${3:-} "$1" "$(after_of "$2")"
}

syscalls() {
    local dir=$work/strace-night
    fresh "$1" "$dir"
    (cd "$dir" && QIV_CLOCK="${2:-$clock}" strace -f -c -o "$work/strace.txt" "$qivvarn" >/dev/null)
    awk '$NF == "total" { print $4 }' "$work/strace.txt"
}

# How many files of the game directory the night opens, creates, renames or
# deletes (its lock, journal and scratch files included).
touched() {
    local dir=$work/strace-night
    fresh "$1" "$dir"
    (cd "$dir" && QIV_CLOCK="$clock" strace -f -e trace=openat,openat2,unlinkat,renameat,linkat -o "$work/touched.txt" "$qivvarn" >/dev/null)
    grep -oE '(openat2?|unlinkat|renameat|linkat)\([0-9]+, "[^"]+"' "$work/touched.txt" | sed 's/.*"\(.*\)"/\1/' | grep -vx '\.' | sort -u | wc -l
}

# The time the night spends deleting files (the NPC mailboxes it has served,
# and the commit's own scratch files and old copies, which the floor has
# none of), as strace -T reports it.
deleting() {
    local dir=$work/strace-night
    fresh "$1" "$dir"
    (cd "$dir" && QIV_CLOCK="$clock" strace -f -T -e trace=unlink,unlinkat -o "$work/unlink.txt" "$qivvarn" >/dev/null)
    awk -F'<' '/unlink/ { n++; s += $NF + 0 } END { printf "%d deletions, %.1f ms", n, s * 1000 }' "$work/unlink.txt"
}

instructions() {
    local dir=$work/callgrind-night
    fresh "$1" "$dir"
    (cd "$dir" && QIV_CLOCK="${2:-$clock}" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
        "$qivvarn" >/dev/null 2>"$work/callgrind.err")
    awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out"
}

# Median night time, system calls and instructions of a night in a copy of
# DIR at the clock $2; sets m_time, m_calls, m_instr.
measure() {
    local src=$1 at=${2:-$clock} times=() i
    fresh "$src" "$work/night"
    night "$work/night" "$at" >/dev/null  # warm-up
    for ((i = 0; i < runs; i++)); do
        fresh "$src" "$work/night"
        times+=("$(night "$work/night" "$at")")
    done
    m_time=$(median "${times[@]}")
    m_calls=$(syscalls "$src" "$at")
    m_instr=$(instructions "$src" "$at")
}

report() {
    printf '  %-28s %10s  %9s system calls  %14s instructions\n' "$1" "$(ms "$m_time")" \
        "$(thousands "$m_calls")" "$(thousands "$m_instr")"
}

compare() {  # label, then time/calls/instructions before and after
    printf '  %-28s time x%s, system calls x%s, instructions x%s\n' "$1" "$(ratio "$5" "$2")" \
        "$(ratio "$6" "$3")" "$(ratio "$7" "$4")"
}

# ------------------------------------------------------------ the worlds

"$sample" --maxed "$work/maxed"
"$sample" --maxed --mail-commands 0.8 "$work/commands"
"$sample" --maxed --mail-commands 0.8 --mail-volume 2 "$work/commands-x2"
"$sample" --maxed --news-bytes 1048576 "$work/news-1mb"
"$sample" --maxed --news-bytes 104857600 "$work/news-100mb"

echo "QIVVARN night benchmark: $qivvarn"
echo "  QIV_CLOCK=\"$clock\", $runs timed runs after a warm-up, each on a fresh copy"
echo "  maxed world: $(ls "$work/maxed" | wc -l) files, $(du -sh "$work/maxed" | cut -f1)"

# ------------------------------------------------- the night and the floor

# The time the commit spends making the night durable (its syncfs calls),
# as strace -T reports it.
flushing() {
    local dir=$work/strace-night
    fresh "$1" "$dir"
    (cd "$dir" && QIV_CLOCK="$clock" strace -f -T -e trace=syncfs,fsync,fdatasync -o "$work/sync.txt" "$qivvarn" >/dev/null)
    awk -F'<' '/sync/ { n++; s += $NF + 0 } END { printf "%.1f", s * 1000000 }' "$work/sync.txt"
}

# Nights, floors and undoable floors taking turns on fresh copies of WORLD;
# prints the figures and sets night_median, floor_median, undoable_median,
# base_calls, base_instr.
against_floor() {
    local world=$1 label=$2 nights_us=() floors_us=() undoable_us=() i
    fresh "$world" "$work/night"
    night "$work/night" >/dev/null
    fresh "$world" "$work/floor"
    floor "$work/floor" "$world" >/dev/null
    for ((i = 0; i < runs; i++)); do
        fresh "$world" "$work/night"
        nights_us+=("$(night "$work/night")")
        fresh "$world" "$work/floor"
        floors_us+=("$(floor "$work/floor" "$world")")
        fresh "$world" "$work/floor"
        undoable_us+=("$(floor "$work/floor" "$world" --undoable)")
    done
    night_median=$(median "${nights_us[@]}")
    floor_median=$(median "${floors_us[@]}")
    undoable_median=$(median "${undoable_us[@]}")
    base_calls=$(syscalls "$world")
    base_instr=$(instructions "$world")
    local flush_us files touched_files
    flush_us=$(flushing "$world")
    files=$(ls "$world" | wc -l)
    touched_files=$(touched "$world")
    echo
    echo "night against the floor: $label"
    echo "  night median    $(ms "$night_median")"
    echo "  floor median    $(ms "$floor_median")   (every file read, the night's changes made, one syncfs)"
    echo "  ratio           $(ratio "$night_median" "$floor_median")   (at most 1.25)"
    echo "  undoable floor  $(ms "$undoable_median")   (the same with an undo journal first and three syncfs, as a commit that a power loss cannot tear)"
    echo "  ratio to it     $(ratio "$night_median" "$undoable_median")"
    echo "  flushing        $(ms "$flush_us"), $(awk -v a="$flush_us" -v b="$night_median" 'BEGIN { printf "%.0f", 100 * a / b }') % of the night   (the commit's syncfs, strace -T)"
    echo "  system calls    $(thousands "$base_calls")   (strace -c -f; $files files in the game, $touched_files touched: at most $((4 * touched_files + 100)))"
    echo "  instructions    $(thousands "$base_instr")   (valgrind --tool=callgrind)"
    echo "  deleting files  $(deleting "$world")   (the night's unlinks, strace -T)"
}

against_floor "$work/maxed" "the maxed world (--maxed)"
table=("| \`--maxed\` | $(ms "$night_median") | $(ms "$floor_median") | $(ratio "$night_median" "$floor_median") | $(ms "$undoable_median") | $(ratio "$night_median" "$undoable_median") | $(thousands "$base_calls") | $(thousands "$base_instr") |")
maxed=("$night_median" "$base_calls" "$base_instr")
against_floor "$work/commands-x2" "twice that mail (--maxed --mail-commands 0.8 --mail-volume 2)"
table+=("| \`--maxed --mail-commands 0.8 --mail-volume 2\` | $(ms "$night_median") | $(ms "$floor_median") | $(ratio "$night_median" "$floor_median") | $(ms "$undoable_median") | $(ratio "$night_median" "$undoable_median") | $(thousands "$base_calls") | $(thousands "$base_instr") |")
x2=("$night_median" "$base_calls" "$base_instr")
against_floor "$work/commands" "NPC mail mostly command lines (--maxed --mail-commands 0.8)"
table=("${table[0]}" "| \`--maxed --mail-commands 0.8\` | $(ms "$night_median") | $(ms "$floor_median") | $(ratio "$night_median" "$floor_median") | $(ms "$undoable_median") | $(ratio "$night_median" "$undoable_median") | $(thousands "$base_calls") | $(thousands "$base_instr") |" "${table[1]}")
echo
echo "the table (night, floor, ratio, undoable floor, ratio to it, system calls, instructions)"
printf '%s\n' "${table[@]}"

# ----------------------------------------------------------------- scaling

echo
echo "scaling (median night; system calls; instructions)"
m_time=$night_median m_calls=$base_calls m_instr=$base_instr
report "mail commands"
m_time=${x2[0]} m_calls=${x2[1]} m_instr=${x2[2]}
report "twice the mail commands"
m_time=${maxed[0]} m_calls=${maxed[1]} m_instr=${maxed[2]}
report "maxed world"
measure "$work/news-1mb"
report "LOGNOW.TXT of 1 MB"
n1=("$m_time" "$m_calls" "$m_instr")
measure "$work/news-100mb"
report "LOGNOW.TXT of 100 MB"
n100=("$m_time" "$m_calls" "$m_instr")

# A year of nights in one directory, the clock a day later each night. In
# between, the game's side of each day: VARN's day counter moves on, the
# players write the same mail to the NPCs again, and the news file is rotated
# back to its size (VARN rotates it daily; its size is measured apart above).
year=$work/year
fresh "$work/maxed" "$year"
news_size=$(stat -c %s "$year/LOGNOW.TXT")
# The maxed world's NPCs and King NPCs have mailboxes of 300 lines, the
# players of 60.
npc_mail=$(cd "$work/maxed" && for f in MAIL*.DAT; do [[ $(wc -l <"$f") -eq 300 ]] && echo "$f"; done || true)
year_us=()
news_growth=0
for ((d = 0; d < nights; d++)); do
    at="$(date -d "2026-12-22 + $d days" +%F) 03:15:42.17"
    if ((d > 0)); then
        printf '%d\r\n0\r\n' $((1207 + d)) >"$year/TIME.DAT"
        for f in $npc_mail; do cat "$work/maxed/$f" >>"$year/$f"; done
        news_growth=$((news_growth + $(stat -c %s "$year/LOGNOW.TXT") - news_size))
        truncate -s "$news_size" "$year/LOGNOW.TXT"
        sync "$year"/* 2>/dev/null || sync
    fi
    if ((d == nights - 1)); then
        last_at=$at
        fresh "$year" "$work/last-night"
    fi
    year_us+=("$(night "$year" "$at")")
done
span=$((nights < 10 ? nights : 10))
first10=$(median "${year_us[@]:0:span}")
last10=$(median "${year_us[@]:nights-span}")
measure "$work/last-night" "$last_at"
report "night $nights of $nights"
last=("$m_time" "$m_calls" "$m_instr")

echo
compare "mail x2 against x1:" "$night_median" "$base_calls" "$base_instr" "${x2[@]}"
echo "    (instructions at most x1.60)"
compare "LOGNOW.TXT 100 MB against 1 MB:" "${n1[@]}" "${n100[@]}"
echo "    (about x1.00)"
compare "night $nights against night 1:" "${maxed[@]}" "${last[@]}"
echo "    (at most about x1.00; in-place nights 1-10 median $(ms "$first10"), last 10 $(ms "$last10"))"
echo "  the news grew by $((news_growth / (nights > 1 ? nights - 1 : 1))) bytes a night on average"
echo "  the year left $(du -sh "$year" | cut -f1) in its game directory"

# The game directories take about a gigabyte by now.
[[ -n ${QIV_BENCH_KEEP:-} ]] || rm -rf "$work"
