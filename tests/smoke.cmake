find_package(X11 REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
# The German case reads the window through a private accessibility bus (dbus-daemon and
# the AT-SPI launcher of at-spi2-core) and lists a file of a private WebDAV share.
quillfold_test(tst_smoke TIER smoke TIMEOUT 180
  SOURCES smoke/tst_smoke.cpp smoke/smokesession.cpp smoke/smokesession.h
          smoke/accessibilitybus.cpp smoke/accessibilitybus.h
  LIBS quillfold_testsupport quillfold_core Qt6::DBus X11::X11 X11::Xtst)
add_dependencies(tst_smoke quillfold)
# Close requests after each kind of question, the buttons pressed through the same bus.
quillfold_test(tst_closerequests TIER smoke TIMEOUT 300
  SOURCES smoke/tst_closerequests.cpp smoke/smokesession.cpp smoke/smokesession.h
          smoke/accessibilitybus.cpp smoke/accessibilitybus.h
  LIBS quillfold_testsupport quillfold_core Qt6::DBus X11::X11 X11::Xtst)
add_dependencies(tst_closerequests quillfold)
# The same close after a longer walk with the mouse, twenty times over while other
# processes keep the cores busy: a close request lost to a race shows here.
quillfold_test(tst_busyclose TIER smoke TIMEOUT 1200
  SOURCES smoke/tst_busyclose.cpp smoke/smokesession.cpp smoke/smokesession.h
          smoke/accessibilitybus.cpp smoke/accessibilitybus.h
  LIBS quillfold_testsupport quillfold_core Qt6::DBus X11::X11 X11::Xtst)
add_dependencies(tst_busyclose quillfold)
