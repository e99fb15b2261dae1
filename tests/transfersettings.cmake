# How many client processes a copy runs at once, in the program's settings file.
quillfold_test(tst_transfersettings TIER unit SOURCES unit/tst_transfersettings.cpp
  LIBS quillfold_core quillfold_testsupport)
