# One large file selected alone, downloaded and uploaded through the window vs the bare
# client, with the window's progress updates counted.
add_executable(bench_largefile largefile.cpp)
target_link_libraries(bench_largefile PRIVATE quillfold_ui quillfold_testsupport)
