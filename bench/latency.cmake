# The bare client over a slow link (bench_delayproxy in front of a private share), one
# process against several in parallel. It starts the proxy from beside itself.
add_executable(bench_latency ${CMAKE_CURRENT_LIST_DIR}/latency.cpp)
target_link_libraries(bench_latency PRIVATE quillfold_client quillfold_core quillfold_testsupport)
add_dependencies(bench_latency bench_delayproxy)
