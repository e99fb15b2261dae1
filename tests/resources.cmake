# Icons and pictures compiled into the program's resources.
quillfold_test(tst_icons TIER unit SOURCES unit/tst_icons.cpp ${PROJECT_SOURCE_DIR}/resources/quillfold.qrc LIBS Qt6::Svg Qt6::Gui)
# Rendering text in the about picture needs a QGuiApplication, and so a platform plugin.
set_tests_properties(tst_icons PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
