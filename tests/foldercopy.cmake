quillfold_test(tst_copyplan TIER unit SOURCES unit/tst_copyplan.cpp LIBS quillfold_core)
