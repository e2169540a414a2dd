list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/attribute_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/style_attributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sax.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sax_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sax_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sax_pieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sax_pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sax_utf16.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/spreadsheetml_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/exchange_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/xml_start.cpp
)
