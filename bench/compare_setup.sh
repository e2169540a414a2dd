# Sourced by the compare_gnumeric scripts, with $build set and $me their name: builds the
# workbook generator and orvex-calc ($book_tool, $calc), checks for ssconvert and
# /usr/bin/time, and makes a work directory ($work) that goes at exit.
cmake --build "$build" --target orvex_generate_book orvex-calc >/dev/null
book_tool=$build/bench/orvex_generate_book
calc=$build/examples/orvex-calc
command -v ssconvert >/dev/null || { echo "$me: ssconvert not found (apt-get install gnumeric)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "$me: /usr/bin/time not found (apt-get install time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
