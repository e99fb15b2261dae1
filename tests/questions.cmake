# The questions before something is deleted, replaced or stopped: their texts, and the
# real boxes and the window's copies that answer them.
quillfold_test(tst_questiontexts TIER unit SOURCES unit/tst_questiontexts.cpp LIBS quillfold_core)
quillfold_test(tst_questions TIER widget SOURCES widget/tst_questions.cpp
  LIBS quillfold_ui quillfold_testsupport)
