# Copies that several clients carry out at once, through the window against each server,
# with a proxy in front of it that can play a busy server.
quillfold_matrix_test(tst_parallelcopies SOURCES e2e/tst_parallelcopies.cpp
  LIBS quillfold_ui quillfold_testsupport)
