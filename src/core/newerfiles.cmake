# Which files there already a copy replaces, by their dates.
target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/newerfiles.cpp ${CMAKE_CURRENT_LIST_DIR}/newerfiles.h)
