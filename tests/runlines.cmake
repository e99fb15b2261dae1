# A command run's lines as the client is fed them: each made ready just before it is
# written (part files, an upload's local file), the client's line-editor settings, a
# cancelled copy's folders, and a run that fails.
quillfold_test(tst_runlines TIER unit SOURCES unit/tst_runlines.cpp
  LIBS quillfold_client quillfold_testsupport)
