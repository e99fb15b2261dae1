quillfold_test(tst_folderlisting TIER unit SOURCES unit/tst_folderlisting.cpp LIBS quillfold_core)
quillfold_test(tst_shelltreeview TIER widget SOURCES widget/tst_shelltreeview.cpp LIBS quillfold_ui)
quillfold_test(tst_localpane TIER widget SOURCES widget/tst_localpane.cpp
  LIBS quillfold_ui quillfold_testsupport)
