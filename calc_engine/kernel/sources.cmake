list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/adapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/workbook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/worksheet.cpp
)
