# orvex-calc on a workbook with a formula it cannot parse, a computed range in a plain
# cell and an overflow: standard output holds the values alone, the parser's
# diagnostic goes to standard error, and the workbook saves.
execute_process(COMMAND "${ORVEX_CALC}" --save "${SAVED}" "${BOOK}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "orvex-calc failed (${rc}): ${err}")
endif()
if(NOT out STREQUAL "# S\n1\t11\t#N/A\t#NUM!\n")
  message(FATAL_ERROR "standard output:\n${out}")
endif()
if(NOT err STREQUAL "S!C1: FormulaParser: error in formula, =1*/2\nnot a formula\n\n")
  message(FATAL_ERROR "standard error:\n${err}")
endif()
file(READ "${SAVED}" saved)
string(FIND "${saved}" "ss:Formula=\"=1*/2\"" kept)
if(kept EQUAL -1)
  message(FATAL_ERROR "the unparsed formula is not saved as it was:\n${saved}")
endif()
