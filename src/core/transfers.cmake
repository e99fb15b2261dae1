# How the files of a copy are shared out among several clients.
target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/transferqueue.cpp ${CMAKE_CURRENT_LIST_DIR}/transferqueue.h)
