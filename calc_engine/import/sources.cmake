list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/left_out.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/workbook_sink.cpp
)
