list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/style_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/spreadsheetml_writer.cpp
)
