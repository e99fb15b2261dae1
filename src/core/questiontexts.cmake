target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/questiontexts.cpp ${CMAKE_CURRENT_LIST_DIR}/questiontexts.h)
