# The program's command line: its reading, and the built program answering from a terminal.
quillfold_test(tst_commandline TIER unit SOURCES unit/tst_commandline.cpp
  LIBS quillfold_commandline)
quillfold_test(tst_programoptions TIER e2e SOURCES e2e/tst_programoptions.cpp)
# It starts this build's program, and compares its version with the project's.
add_dependencies(tst_programoptions quillfold)
target_compile_definitions(tst_programoptions PRIVATE QUILLFOLD_VERSION="${PROJECT_VERSION}")
