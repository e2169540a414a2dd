# orvex-calc on a range of more rows than it reads at once: each band's rows print in their
# place, with formulas that read across the bands.
execute_process(COMMAND "${ORVEX_CALC}" "${BOOK}" "S!A1:B8193"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "orvex-calc failed (${rc}): ${err}")
endif()
string(REPEAT "\t\n" 4094 first_gap)
string(REPEAT "\t\n" 4095 second_gap)
set(expected "1\t14\n${first_gap}last of the first band\t15\n7\t150\n${second_gap}TRUE\t164\n")
if(NOT out STREQUAL expected)
  string(LENGTH "${out}" length)
  message(FATAL_ERROR "standard output (${length} characters) is not as expected")
endif()
