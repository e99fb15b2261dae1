quillfold_test(tst_commandruns TIER widget SOURCES widget/tst_commandruns.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_test(tst_navigation TIER widget SOURCES widget/tst_navigation.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_matrix_test(tst_cancelling SOURCES e2e/tst_cancelling.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_matrix_test(tst_mainwindow SOURCES e2e/tst_mainwindow.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_test(tst_startup TIER widget SOURCES widget/tst_startup.cpp
  LIBS quillfold_ui quillfold_testsupport)
