# Every command's outcome: the words of a script line, each line's outcome and the run's
# summary, whole log lines, and the part files of safe downloads.
quillfold_test(tst_scriptwords TIER unit SOURCES unit/tst_scriptwords.cpp LIBS quillfold_core)
quillfold_test(tst_lineoutcome TIER unit SOURCES unit/tst_lineoutcome.cpp LIBS quillfold_core)
quillfold_test(tst_loglines TIER unit SOURCES unit/tst_loglines.cpp LIBS quillfold_core)
quillfold_test(tst_partfiles TIER unit SOURCES unit/tst_partfiles.cpp
  LIBS quillfold_core quillfold_testsupport)
quillfold_test(tst_downloadoutcomes TIER e2e SOURCES e2e/tst_downloadoutcomes.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_test(tst_connectionproblem TIER unit SOURCES unit/tst_connectionproblem.cpp
  LIBS quillfold_core)
quillfold_test(tst_windowtitle TIER unit SOURCES unit/tst_windowtitle.cpp LIBS quillfold_core)
