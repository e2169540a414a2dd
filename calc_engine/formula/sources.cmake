list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/adapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/operator_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/arithmetic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/comparison.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/reference_operators.cpp
)
