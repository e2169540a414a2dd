list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/compound_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/record_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/workbook_globals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sheet_cells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/formula_tokens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/workbook_reader.cpp
)
