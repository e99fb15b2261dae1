find_package(X11 REQUIRED)
quillfold_test(tst_smoke TIER smoke TIMEOUT 120 SOURCES smoke/tst_smoke.cpp
  LIBS quillfold_testsupport X11::X11)
add_dependencies(tst_smoke quillfold)
