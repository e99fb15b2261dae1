# The pace of transfers: speed over a sliding window, time left, and the sum over jobs.
target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/transferprogress.cpp ${CMAKE_CURRENT_LIST_DIR}/transferprogress.h
  ${CMAKE_CURRENT_LIST_DIR}/selectionjob.cpp ${CMAKE_CURRENT_LIST_DIR}/selectionjob.h)
