# How far a transfer has got: speed, time left, the sum over jobs, and the window's updates.
quillfold_test(tst_transferprogress TIER unit SOURCES unit/tst_transferprogress.cpp
  LIBS quillfold_core quillfold_testsupport)
quillfold_test(tst_copytracker TIER unit SOURCES unit/tst_copytracker.cpp
  LIBS quillfold_client quillfold_testsupport)
quillfold_matrix_test(tst_largefile SOURCES e2e/tst_largefile.cpp
  LIBS quillfold_ui quillfold_testsupport)
