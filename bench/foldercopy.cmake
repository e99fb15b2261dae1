# The window's copy of a folder tree, with 1 to 8 clients, against the bare client and
# rclone; with --rtt-ms it starts bench_delayproxy from beside itself.
add_executable(bench_foldercopy foldercopy.cpp)
target_link_libraries(bench_foldercopy PRIVATE quillfold_ui quillfold_testsupport Qt6::Test)
add_dependencies(bench_foldercopy bench_delayproxy)
