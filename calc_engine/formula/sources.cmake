list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/adapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/item_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/references.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/formula_group.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/formula_group_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/unresolved.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/implementations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/libraries.cpp
)
