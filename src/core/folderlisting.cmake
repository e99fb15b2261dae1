target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/folderlisting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folderlisting.h)
