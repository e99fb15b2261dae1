# Desktop integration: the install into a temporary prefix, the keys, menus and drags of the
# window and where it opens.
quillfold_test(tst_install TIER e2e SOURCES e2e/tst_install.cpp LIBS quillfold_core Qt6::Gui)
# It installs this build: the program must be built first.
add_dependencies(tst_install quillfold)
target_compile_definitions(tst_install PRIVATE QUILLFOLD_CMAKE_COMMAND="${CMAKE_COMMAND}")
quillfold_test(tst_keys TIER widget SOURCES widget/tst_keys.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_test(tst_droppedfiles TIER unit SOURCES unit/tst_droppedfiles.cpp LIBS quillfold_core)
quillfold_test(tst_dragdrop TIER widget SOURCES widget/tst_dragdrop.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_test(tst_windowplace TIER widget SOURCES widget/tst_windowplace.cpp
  LIBS quillfold_ui quillfold_testsupport)
# One drop from the desktop through the real client; one server is enough for a drop.
quillfold_test(tst_desktopdrop TIER e2e SOURCES e2e/tst_desktopdrop.cpp
  LIBS quillfold_ui quillfold_testsupport)
# Which pane the keys act in: no run moves the focus, the focused pane is marked.
quillfold_test(tst_activepane TIER widget SOURCES widget/tst_activepane.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_test(tst_stopbutton TIER widget SOURCES widget/tst_stopbutton.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_test(tst_connectionproblems TIER widget SOURCES widget/tst_connectionproblems.cpp
  LIBS quillfold_ui quillfold_testsupport Qt6::Network)
quillfold_test(tst_narrowwindow TIER widget SOURCES widget/tst_narrowwindow.cpp
  LIBS quillfold_ui quillfold_testsupport)
