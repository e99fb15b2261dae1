# Sizes and dates in the language the program speaks.
target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sizedate.cpp ${CMAKE_CURRENT_LIST_DIR}/sizedate.h)
