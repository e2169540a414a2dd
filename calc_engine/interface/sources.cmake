list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/converters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/range.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/workbook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/worksheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/styles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/range_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/exchange_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/range_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/io_document.cpp
)
