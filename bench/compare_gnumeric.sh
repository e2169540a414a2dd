#!/bin/sh
# Opens, computes and saves the benchmark's generated workbook with this engine
# (orvex-calc) and with Gnumeric (ssconvert --recalc), and prints the wall time and
# peak memory of each. Needs a Release build with the benchmarks (README, "Benchmarks")
# and Gnumeric's ssconvert (Debian package gnumeric); nothing in CI runs it.
#
#   bench/compare_gnumeric.sh [BUILD_DIR] [ROWS...]    (defaults: build-bench, 65000 130000)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
[ $# -gt 0 ] && shift
rows=${*:-65000 130000}

me=compare_gnumeric
. "$root/bench/compare_setup.sh"

# Runs a command under /usr/bin/time -v; prints "wall_seconds cpu_seconds peak_MiB".
measure() {
    /usr/bin/time -v -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
        echo "$me: failed: $*" >&2
        cat "$work/err" >&2
        exit 1
    }
    awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i] }
        /User time \(seconds\)|System time \(seconds\)/ { cpu += $2 }
        /Maximum resident set size/ { kb = $2 }
        END { printf "%.2f %.2f %.1f\n", s, cpu, kb / 1024 }' "$work/time"
}

# rows cells program wall_seconds cpu_seconds peak_MiB
report() {
    awk -v r="$1" -v c="$2" -v p="$3" -v w="$4" -v u="$5" -v m="$6" 'BEGIN {
        printf "%8s %8s  %-9s %8s %8s %9s %7.0f\n", r, c, p, w, u, m, m * 1048576 / c }'
}

printf '%8s %8s  %-9s %8s %8s %9s %7s\n' rows cells program wall_s cpu_s peak_MiB B/cell
for n in $rows; do
    "$book_tool" "$n" "$work/book.xml"
    cells=$((n * 9))
    # Saving writes every formula's computed value: the one cell printed keeps the
    # host's printing out of the comparison, as ssconvert prints nothing.
    report "$n" "$cells" orvex $(measure "$calc" --save "$work/orvex.xml" "$work/book.xml" Data!A1)
    report "$n" "$cells" gnumeric \
        $(measure ssconvert --recalc "$work/book.xml" "$work/gnumeric.gnumeric")
done
