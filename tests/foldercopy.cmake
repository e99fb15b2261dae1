quillfold_test(tst_copyplan TIER unit SOURCES unit/tst_copyplan.cpp
  LIBS quillfold_core quillfold_testsupport)
quillfold_matrix_test(tst_foldercopies SOURCES e2e/tst_foldercopies.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_test(tst_copyprogress TIER widget SOURCES widget/tst_copyprogress.cpp
  LIBS quillfold_ui quillfold_testsupport)
