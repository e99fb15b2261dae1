quillfold_test(tst_listingparse TIER unit SOURCES unit/tst_listingparse.cpp LIBS quillfold_core)
quillfold_test(tst_rawtext TIER unit SOURCES unit/tst_rawtext.cpp LIBS quillfold_core)
quillfold_test(tst_sizedate TIER unit SOURCES unit/tst_sizedate.cpp LIBS quillfold_core quillfold_testsupport)
quillfold_test(tst_argquote TIER unit SOURCES unit/tst_argquote.cpp LIBS quillfold_core)
quillfold_test(tst_geometrystore TIER unit SOURCES unit/tst_geometrystore.cpp LIBS quillfold_core)
quillfold_test(tst_serveraddress TIER unit SOURCES unit/tst_serveraddress.cpp LIBS quillfold_core)
quillfold_test(tst_windowplacement TIER unit SOURCES unit/tst_windowplacement.cpp
  LIBS quillfold_core)
quillfold_test(tst_listinganswer TIER unit SOURCES unit/tst_listinganswer.cpp LIBS quillfold_core)
