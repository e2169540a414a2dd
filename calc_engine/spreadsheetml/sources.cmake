list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/attribute_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/spreadsheetml_writer.cpp
)
