add_executable(bench_listing listing.cpp)
target_link_libraries(bench_listing PRIVATE quillfold_ui quillfold_testsupport Qt6::Test)
