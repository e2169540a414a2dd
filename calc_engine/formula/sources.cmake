list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/adapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/array_formula.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/operator_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/arithmetic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/comparison.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/reference_operators.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/precedence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tokenizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/item_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/references.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/shared_formula.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/shared_formula_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/unresolved.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/libraries.cpp
)
