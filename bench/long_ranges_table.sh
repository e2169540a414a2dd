#!/bin/sh
# Runs orvex_bench_long_ranges case by case and prints one Markdown table: each shape's wall
# time in the engine at 20,000 and 40,000 rows, what doubling the rows cost, LibreOffice's and
# Gnumeric's at 40,000 (their start included; "-" where not installed), the engine's time over
# LibreOffice's (over Gnumeric's for RANK, as LibreOffice's is not the better one there), and
# the values that differ from a plain computation. A case past the time limit shows "> N".
# Needs a Release build with the benchmarks (docs/development.md); nothing in CI runs it.
#
#   bench/long_ranges_table.sh [BUILD_DIR] [SHAPE...]    (default: build-bench, every shape)
# Environment: TIMEOUT, the seconds a case may take (300); RUNS, the engine's runs, the best
# taken (1).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
[ $# -gt 0 ] && shift
limit=${TIMEOUT:-300}
runs=${RUNS:-1}
me=long_ranges_table

cmake --build "$build" --target orvex_bench_long_ranges >/dev/null
program=$build/bench/orvex_bench_long_ranges
shapes=${*:-$("$program" --benchmark_list_tests | sed -n 's|^LongRanges/\([^/]*\)/.*|\1|p' | uniq)}

# The wall seconds of one case, "> limit" past the limit, "-" when skipped, and its
# mismatches after a blank.
run_case() {
    out=$(timeout "$limit" "$program" --benchmark_filter="^LongRanges/$1/$2/$3/" 2>&1) || {
        [ $? -eq 124 ] && { echo "> $limit"; return; }
        echo "$me: $1/$2/$3 failed:" >&2
        echo "$out" >&2
        echo "failed"
        return
    }
    echo "$out" | awk -v name="LongRanges/$1/$2/$3" '
        function value(text,   n, unit) {
            n = text + 0; unit = substr(text, length(text))
            if (unit == "k") n *= 1e3; else if (unit == "M") n *= 1e6
            else if (unit == "m") n /= 1e3; else if (unit == "u") n /= 1e6
            else if (unit == "n") n /= 1e9
            return n
        }
        index($0, name) == 1 {
            if ($0 ~ /not installed|ERROR OCCURRED/) { print "-"; found = 1; exit }
            for (i = 2; i <= NF; ++i) {
                split($i, kv, "=")
                if (kv[1] == "wall_s") wall = value(kv[2])
                if (kv[1] == "mismatches") bad = value(kv[2])
            }
            printf "%.2f %d\n", wall, bad; found = 1
        }
        END { if (!found) print "failed" }'
}

# The best of the engine's runs.
engine_case() {
    best=""
    i=0
    while [ $i -lt "$runs" ]; do
        r=$(run_case "$1" "$2" engine)
        case $r in
        [0-9]*) if [ -z "$best" ] || awk -v a="${r% *}" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then best=$r; fi ;;
        *) best=$r; break ;;
        esac
        i=$((i + 1))
    done
    echo "$best"
}

seconds() { case $1 in [0-9]*) echo "${1% *}" ;; *) echo "$1" ;; esac; }
mismatches() { case $1 in [0-9]*) echo "${1#* }" ;; *) echo "" ;; esac; }
ratio() {
    case "$1 $2" in
    [0-9]*" "[0-9]*) awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }' ;;
    *) echo "-" ;;
    esac
}

echo "| shape | engine 20k s | engine 40k s | 40k / 20k | LibreOffice 40k s | Gnumeric 40k s | engine ÷ peer at 40k | mismatches (engine, LO, Gnumeric) |"
echo "|---|---|---|---|---|---|---|---|"
for shape in $shapes; do
    e20=$(engine_case "$shape" 20000)
    e40=$(engine_case "$shape" 40000)
    lo=$(run_case "$shape" 40000 libreoffice)
    gn=$(run_case "$shape" 40000 gnumeric)
    peer=$lo
    [ "$shape" = rank_fixed ] && peer=$gn
    echo "| $shape | $(seconds "$e20") | $(seconds "$e40") | $(ratio "$(seconds "$e40")" "$(seconds "$e20")") |" \
        "$(seconds "$lo") | $(seconds "$gn") | $(ratio "$(seconds "$e40")" "$(seconds "$peer")") |" \
        "$(mismatches "$e40"), $(mismatches "$lo"), $(mismatches "$gn") |"
done
