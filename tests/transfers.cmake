# How the files of a copy are shared out among several clients.
quillfold_test(tst_transferqueue TIER unit SOURCES unit/tst_transferqueue.cpp LIBS quillfold_core)
