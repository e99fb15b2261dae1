# A TCP proxy that delays every chunk of data, so that the benchmarks can put a slow link
# between the client and a local share.
add_executable(bench_delayproxy ${CMAKE_CURRENT_LIST_DIR}/delayproxy.cpp)
target_link_libraries(bench_delayproxy PRIVATE Qt6::Core Qt6::Network)
