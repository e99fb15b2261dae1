target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/copyplan.cpp ${CMAKE_CURRENT_LIST_DIR}/copyplan.h
  ${CMAKE_CURRENT_LIST_DIR}/copyprogress.cpp ${CMAKE_CURRENT_LIST_DIR}/copyprogress.h
  ${CMAKE_CURRENT_LIST_DIR}/targetcheck.cpp ${CMAKE_CURRENT_LIST_DIR}/targetcheck.h)
