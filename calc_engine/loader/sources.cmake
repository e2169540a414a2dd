list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/filled_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/formula_shape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pending_arrays.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pending_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/style_binder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/workbook_loader.cpp
)
