# Copies that several clients carry out at once, through the window against each server,
# with a proxy in front of it that can play a busy server.
quillfold_matrix_test(tst_parallelcopies SOURCES e2e/tst_parallelcopies.cpp
  LIBS quillfold_ui quillfold_testsupport)
# A client killed in the middle of a file, one client or several, both ways.
quillfold_matrix_test(tst_killedclients SOURCES e2e/tst_killedclients.cpp
  LIBS quillfold_ui quillfold_testsupport)
# Copies against Apache serving two connections at once, keeping the others waiting.
quillfold_test(tst_queuingserver TIER e2e SOURCES e2e/tst_queuingserver.cpp
  LIBS quillfold_ui quillfold_testsupport)
