quillfold_test(tst_davserver TIER e2e SOURCES e2e/tst_davserver.cpp LIBS quillfold_testsupport)
