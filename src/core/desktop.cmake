# Where the window opens and what a drop from the desktop's file manager uploads.
target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/windowplacement.cpp ${CMAKE_CURRENT_LIST_DIR}/windowplacement.h
  ${CMAKE_CURRENT_LIST_DIR}/droppedfiles.cpp ${CMAKE_CURRENT_LIST_DIR}/droppedfiles.h)
