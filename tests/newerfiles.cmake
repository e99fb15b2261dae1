# Which files there already a copy replaces, by their dates.
quillfold_test(tst_newerfiles TIER unit SOURCES unit/tst_newerfiles.cpp LIBS quillfold_core)
