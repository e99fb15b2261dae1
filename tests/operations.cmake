quillfold_test(tst_scriptbuilders TIER unit SOURCES unit/tst_scriptbuilders.cpp LIBS quillfold_core)
quillfold_matrix_test(tst_operations SOURCES e2e/tst_operations.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_matrix_test(tst_remotenames SOURCES e2e/tst_remotenames.cpp
  LIBS quillfold_ui quillfold_testsupport Qt6::Network)
