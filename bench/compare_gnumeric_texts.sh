#!/bin/sh
# Long texts read by functions: a workbook of COUNT texts of LENGTH characters, each row with
# =LEN(RC1), =SEARCH("Z",RC1), =RC1=R1C1 and =EXACT(RC1,R2C1) (bench/long_texts_book.hpp),
# opened and computed by this engine (orvex-calc printing the formulas' values) and by
# Gnumeric (ssconvert --recalc to CSV). Each program runs RUNS times (5), by turns; prints
# the median and the range of the CPU time (user + system) and of the peak memory of each,
# and checks that both compute the same values. ORVEX_CALC_OTHER=PATH times another
# orvex-calc too, an earlier build's say, by the same turns. Needs a Release build with the
# benchmarks (README, "Benchmarks") and Gnumeric's ssconvert; nothing in CI runs it.
#
#   bench/compare_gnumeric_texts.sh [BUILD_DIR] [COUNT:LENGTH...]
#       (defaults: build-bench, 16:1048576 16:2097152 1000:1000)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
[ $# -gt 0 ] && shift
shapes=${*:-16:1048576 16:2097152 1000:1000}
runs=${RUNS:-5}
other=${ORVEX_CALC_OTHER:-}

me=compare_gnumeric_texts
. "$root/bench/compare_setup.sh"

# Runs a command with its output to $work/out; appends "cpu_seconds peak_MiB" to the file $1.
measure() {
    into=$1
    shift
    /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
        echo "$me: failed: $*" >&2
        cat "$work/err" >&2
        exit 1
    }
    awk '{ printf "%.2f %.1f\n", $1 + $2, $3 / 1024 }' "$work/time" >>"$into"
}

# "median min-max" of a column of numbers.
summary() {
    sort -n | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%8.2f %8.2f-%-8.2f", m, v[1], v[NR] }'
}


printf '%6s %9s  %-8s %8s %17s %8s %17s\n' count length program cpu_s "(range)" peak_MiB "(range)"
for shape in $shapes; do
    count=${shape%%:*}
    length=${shape#*:}
    "$book_tool" --texts "$count" "$length" "$work/book.xml"
    programs="orvex gnumeric"
    [ -n "$other" ] && programs="orvex other gnumeric"
    for p in $programs; do : >"$work/$p"; done
    i=0
    while [ "$i" -lt "$runs" ]; do
        measure "$work/orvex" "$calc" "$work/book.xml" "S!B1:E$count"
        [ "$i" -eq 0 ] && cp "$work/out" "$work/orvex.values"
        if [ -n "$other" ]; then
            measure "$work/other" "$other" "$work/book.xml" "S!B1:E$count"
            [ "$i" -eq 0 ] && cp "$work/out" "$work/other.values"
        fi
        measure "$work/gnumeric" ssconvert --recalc "$work/book.xml" "$work/gnumeric.csv"
        i=$((i + 1))
    done
    gnumeric_values_file=$work/gnumeric.values
    cut -d, -f2-5 "$work/gnumeric.csv" | tr , '\t' >"$gnumeric_values_file"
    for p in $programs; do
        printf '%6s %9s  %-8s %s %s\n' "$count" "$length" "$p" \
            "$(cut -d' ' -f1 "$work/$p" | summary)" "$(cut -d' ' -f2 "$work/$p" | summary)"
    done
    for p in orvex ${other:+other}; do
        cmp -s "$work/$p.values" "$gnumeric_values_file" ||
            echo "$me: $p's values differ from Gnumeric's ($count x $length)" >&2
    done
done
