# What a command run makes of the client's answers: the words of a script line, whether the
# client waits for input, the outcome of each line, the log's whole lines, the run's summary,
# and the part files that downloads are written into.
target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/connectionproblem.cpp ${CMAKE_CURRENT_LIST_DIR}/connectionproblem.h
  ${CMAKE_CURRENT_LIST_DIR}/windowtitle.cpp ${CMAKE_CURRENT_LIST_DIR}/windowtitle.h
  ${CMAKE_CURRENT_LIST_DIR}/scriptwords.cpp ${CMAKE_CURRENT_LIST_DIR}/scriptwords.h
  ${CMAKE_CURRENT_LIST_DIR}/inputwait.cpp ${CMAKE_CURRENT_LIST_DIR}/inputwait.h
  ${CMAKE_CURRENT_LIST_DIR}/lineoutcome.cpp ${CMAKE_CURRENT_LIST_DIR}/lineoutcome.h
  ${CMAKE_CURRENT_LIST_DIR}/loglines.cpp ${CMAKE_CURRENT_LIST_DIR}/loglines.h
  ${CMAKE_CURRENT_LIST_DIR}/runsummary.cpp ${CMAKE_CURRENT_LIST_DIR}/runsummary.h
  ${CMAKE_CURRENT_LIST_DIR}/partfiles.cpp ${CMAKE_CURRENT_LIST_DIR}/partfiles.h
  ${CMAKE_CURRENT_LIST_DIR}/downloadparts.cpp ${CMAKE_CURRENT_LIST_DIR}/downloadparts.h)
