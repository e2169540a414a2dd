list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/style_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xml_text.cpp
)
