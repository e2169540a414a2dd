list(APPEND CALC_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/precedence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/tokenizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/function_words.cpp
)
