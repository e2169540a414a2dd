list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/array_formula.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/one_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/operator_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/arithmetic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/comparison.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/reference_operators.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/operator_creators.cpp
)
