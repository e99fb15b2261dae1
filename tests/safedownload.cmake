# Downloads that fail part-way, against a share behind a proxy that fails on purpose.
quillfold_test(tst_faultyproxy TIER e2e SOURCES e2e/tst_faultyproxy.cpp
  LIBS quillfold_core quillfold_testsupport)
quillfold_test(tst_safedownload TIER e2e SOURCES e2e/tst_safedownload.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_test(tst_targetcheck TIER unit SOURCES unit/tst_targetcheck.cpp
  LIBS quillfold_core)
