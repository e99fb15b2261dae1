quillfold_matrix_test(tst_clientruns SOURCES e2e/tst_clientruns.cpp
  LIBS quillfold_client quillfold_testsupport)
quillfold_test(tst_logbatches TIER unit SOURCES unit/tst_logbatches.cpp LIBS quillfold_client)
quillfold_test(tst_clientbatches TIER unit SOURCES unit/tst_clientbatches.cpp
  LIBS quillfold_client quillfold_testsupport)
quillfold_test(tst_runhub TIER unit SOURCES unit/tst_runhub.cpp
  LIBS quillfold_client quillfold_testsupport)
# Which clients of a copy the server leaves waiting, from synthetic timings.
quillfold_test(tst_servedclients TIER unit SOURCES unit/tst_servedclients.cpp LIBS quillfold_client)
