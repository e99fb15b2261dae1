add_executable(bench_tree_expand ${CMAKE_CURRENT_LIST_DIR}/tree_expand.cpp)
target_link_libraries(bench_tree_expand PRIVATE quillfold_ui)
