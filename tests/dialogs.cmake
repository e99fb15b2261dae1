# The credentials file, the message catalogues and the two dialogs.
quillfold_test(tst_netrcfile TIER unit SOURCES unit/tst_netrcfile.cpp LIBS quillfold_core)
quillfold_test(tst_catalogue TIER unit SOURCES unit/tst_catalogue.cpp LIBS quillfold_core)
quillfold_test(tst_dialogs TIER widget SOURCES widget/tst_dialogs.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_test(tst_netrc_login TIER e2e SOURCES e2e/tst_netrc_login.cpp
  LIBS quillfold_ui quillfold_testsupport)
