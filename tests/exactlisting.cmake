quillfold_matrix_test(tst_exactlisting SOURCES e2e/tst_exactlisting.cpp
  LIBS quillfold_ui quillfold_testsupport)
# Its server is the tests' own stand-in, whose answers no real server would give.
quillfold_test(tst_hostileserver TIER e2e SOURCES e2e/tst_hostileserver.cpp
  LIBS quillfold_ui quillfold_testsupport)
