#!/bin/bash
# orvex-calc with workbooks that come through a pipe, a shell's <(...) or a FIFO, and saves
# onto a FIFO, through a link, onto a directory and onto standard output: one case a run,
# which prints what was wrong and exits with 1 unless the exit status, the standard output
# and the standard error are as expected.
# usage: orvex_calc_streams.sh CASE ORVEX_CALC SOURCE_DIR WORK_DIR
set -u
name=$1 calc=$2 source=$3 work=$4
sample=$source/examples/sample.xml
computed=$source/examples/tests/sample_computed.txt
binary=$source/calc_engine/biff/tests/files/libreoffice/tokens.xls
binary_computed=$source/examples/tests/tokens_computed.txt
total=$source/examples/tests/total.txt
rm -rf "$work" && mkdir -p "$work" || exit 1
out=$work/stdout err=$work/stderr fifo=$work/fifo

# The run's status against the expected one, its standard output against a file (or
# nothing), its standard error against a pattern (empty: none).
check() {
    local status=$1 want_status=$2 want_out=$3 want_err=$4 failed=0
    if [ "$status" != "$want_status" ]; then
        echo "exit status $status, expected $want_status"
        failed=1
    fi
    if [ -n "$want_out" ] && ! cmp -s "$out" "$want_out"; then
        echo "standard output differs from $want_out"
        failed=1
    fi
    if [ -z "$want_err" ] && [ -s "$err" ]; then
        echo "unexpected standard error"
        failed=1
    elif [ -n "$want_err" ] && ! grep -Eq "$want_err" "$err"; then
        echo "standard error does not match $want_err"
        failed=1
    fi
    if [ $failed = 1 ]; then
        echo "--- standard output:" && cat "$out"
        echo "--- standard error:" && cat "$err"
        exit 1
    fi
}

# Whoever still waits at the FIFO's other end (the run failed before it opened it) is let go.
release() {
    exec 3<>"$fifo" && exec 3>&-
    wait
}

# A workbook whose saved form is far more than a pipe holds: a save onto a pipe whose reader
# left meets the broken pipe whenever the reader goes. Its A1 prints "row 1".
big() {
    {
        echo '<?xml version="1.0"?>'
        echo '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"'
        echo ' xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">'
        echo ' <Worksheet ss:Name="Big"><Table>'
        awk 'BEGIN { for (r = 1; r <= 10000; ++r)
            printf "  <Row><Cell><Data ss:Type=\"String\">row %d</Data></Cell>" \
                   "<Cell><Data ss:Type=\"Number\">%d</Data></Cell></Row>\n", r, r }'
        echo ' </Table></Worksheet>'
        echo '</Workbook>'
    } >"$work/big.xml"
    echo "row 1" >"$work/row1.txt"
}

# Splits a file that holds what was printed and then a saved workbook: the first part into
# the standard output file, the workbook into taken.xml.
split_saved() {
    local printed=$1 whole=$2 size
    size=$(wc -c <"$printed")
    head -c "$size" "$whole" >"$out"
    tail -c +$((size + 1)) "$whole" >"$work/taken.xml"
}

case $name in
StandardInput)
    cat "$sample" | "$calc" /dev/stdin >"$out" 2>"$err"
    check $? 0 "$computed" ""
    ;;
ProcessSubstitution)
    "$calc" <(cat "$sample") >"$out" 2>"$err"
    check $? 0 "$computed" ""
    ;;
Fifo)
    mkfifo "$fifo" && { cat "$sample" >"$fifo" & }
    "$calc" "$fifo" >"$out" 2>"$err"
    status=$?
    release
    check $status 0 "$computed" ""
    ;;
BinaryOnStandardInput)
    cat "$binary" | "$calc" /dev/stdin >"$out" 2>"$err"
    check $? 0 "$binary_computed" ""
    ;;
CutShort)
    head -c 300 "$sample" | "$calc" /dev/stdin >"$out" 2>"$err"
    check $? 1 "" "^orvex-calc: /dev/stdin: open: XMLReader: parsing XML file failed: [^:]+ at line [0-9]+, column [0-9]+$"
    head -c 3000 "$binary" | "$calc" /dev/stdin >"$out" 2>"$err"
    check $? 1 "" "^orvex-calc: /dev/stdin: open: (CompoundFile|BiffReader): corrupt [a-zA-Z ]+$"
    ;;
BlanksBeforeTheRoot)
    # As a file and through a pipe, however many blanks; blanks alone are no workbook.
    { head -c 100000 /dev/zero | tr '\0' ' ' && tail -n +2 "$sample"; } >"$work/blanks.xml"
    "$calc" "$work/blanks.xml" >"$out" 2>"$err"
    check $? 0 "$computed" ""
    { head -c 100000 /dev/zero | tr '\0' '\n' && cat "$sample"; } | "$calc" /dev/stdin >"$out" 2>"$err"
    check $? 0 "$computed" ""
    head -c 100000 /dev/zero | tr '\0' ' ' >"$work/blanks.xml"
    "$calc" "$work/blanks.xml" >"$out" 2>"$err"
    check $? 1 "" "^orvex-calc: [^ ]*blanks\\.xml: open: Workbooks: not a workbook this engine reads \\(plain text; "
    ;;
SaveOntoFifo)
    mkfifo "$fifo" && { cat "$fifo" >"$work/taken.xml" & }
    "$calc" --save "$fifo" "$sample" D5 >"$out" 2>"$err"
    status=$?
    release
    check $status 0 "" ""
    [ -p "$fifo" ] || { echo "the FIFO was replaced" && exit 1; }
    "$calc" "$work/taken.xml" >"$out" 2>"$err"
    check $? 0 "$computed" ""
    ;;
SaveThroughLink)
    echo old >"$work/real.xml" && ln -s real.xml "$work/link.xml"
    "$calc" --save "$work/link.xml" "$sample" D5 >"$out" 2>"$err"
    check $? 0 "" ""
    [ -L "$work/link.xml" ] || { echo "the link was replaced" && exit 1; }
    "$calc" "$work/real.xml" >"$out" 2>"$err"
    check $? 0 "$computed" ""
    ;;
SaveOntoDirectory)
    mkdir "$work/folder.xml"
    "$calc" --save "$work/folder.xml" "$sample" D5 >"$out" 2>"$err"
    check $? 1 "" "^orvex-calc: [^ ]*sample\.xml: save [^ ]*folder\.xml: SpreadsheetMLWriter: not a regular file: [^ ]*folder\.xml$"
    [ -z "$(ls -A "$work/folder.xml")" ] || { echo "the directory was written into" && exit 1; }
    ;;
SaveOntoAppendedStdout)
    # The log keeps its line, the printed value follows it, and the workbook follows that.
    printf 'earlier line\n' >"$work/printed" && cat "$total" >>"$work/printed"
    for target in /dev/stdout /dev/fd/1 /proc/self/fd/1; do
        printf 'earlier line\n' >"$work/log"
        "$calc" --save "$target" "$sample" D5 >>"$work/log" 2>"$err"
        status=$?
        split_saved "$work/printed" "$work/log"
        check $status 0 "$work/printed" ""
        "$calc" "$work/taken.xml" >"$out" 2>"$err"
        check $? 0 "$computed" ""
    done
    ;;
SaveOntoReadWriteDescriptor)
    # A host that holds an older, longer workbook open for reading and writing saves through
    # its descriptor: from its start, the file is the new workbook; past a line the host read,
    # that line and the new workbook. Nothing of the old workbook stays behind.
    big
    cp "$work/big.xml" "$work/target.xml"
    "$calc" --save /proc/self/fd/3 "$sample" D5 3<>"$work/target.xml" >"$out" 2>"$err"
    check $? 0 "$total" ""
    "$calc" "$work/target.xml" >"$out" 2>"$err"
    check $? 0 "$computed" ""
    { printf 'earlier line\n' && cat "$work/big.xml"; } >"$work/target.xml"
    {
        read -r line <&3 && "$calc" --save /dev/fd/3 "$sample" D5 >"$out" 2>"$err"
    } 3<>"$work/target.xml"
    check $? 0 "$total" ""
    printf 'earlier line\n' >"$work/printed"
    split_saved "$work/printed" "$work/target.xml"
    check 0 0 "$work/printed" ""
    "$calc" "$work/taken.xml" >"$out" 2>"$err"
    check $? 0 "$computed" ""
    ;;
SaveOntoPipedStdout)
    "$calc" --save /dev/stdout "$sample" D5 2>"$err" | gzip | gzip -d >"$work/piped"
    status=${PIPESTATUS[0]}
    split_saved "$total" "$work/piped"
    check $status 0 "$total" ""
    "$calc" "$work/taken.xml" >"$out" 2>"$err"
    check $? 0 "$computed" ""
    ;;
SaveOntoBrokenFifo)
    big && mkfifo "$fifo" && { : <"$fifo" & }
    "$calc" --save "$fifo" "$work/big.xml" A1 >"$out" 2>"$err"
    status=$?
    release
    check $status 1 "$work/row1.txt" "^orvex-calc: [^ ]*big\.xml: save [^ ]*fifo: SpreadsheetMLWriter: file could not be written: Broken pipe$"
    ;;
SaveOntoBrokenStdout)
    # The reader takes the printed line and leaves before the workbook.
    big
    { "$calc" --save /dev/stdout "$work/big.xml" A1 2>"$err"; echo $? >"$work/status"; } |
        { read -r line && echo "$line" >"$out"; }
    check "$(cat "$work/status")" 1 "$work/row1.txt" "^orvex-calc: [^ ]*big\.xml: save /dev/stdout: SpreadsheetMLWriter: file could not be written: Broken pipe$"
    ;;
SaveToEmptyName)
    "$calc" --save "" "$sample" D5 >"$out" 2>"$err"
    check $? 2 "" "^orvex-calc: --save needs a file name$"
    grep -q "^usage: orvex-calc" "$err" || { echo "no usage" && exit 1; }
    if [ -s "$out" ]; then echo "values were printed" && exit 1; fi
    ;;
*)
    echo "no case $name" && exit 1
    ;;
esac
