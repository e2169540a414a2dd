list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/attribute_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/spreadsheetml_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sax.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/spreadsheetml_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/formula_hook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/exchange_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/range_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/io_document.cpp
)
