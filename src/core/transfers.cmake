# How the files of a copy are shared out among several clients.
target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/transferqueue.cpp ${CMAKE_CURRENT_LIST_DIR}/transferqueue.h)
# The folders of an upload that turn out to be on the server already, and what they hold.
target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/foldersfoundthere.cpp ${CMAKE_CURRENT_LIST_DIR}/foldersfoundthere.h)
