target_sources(quillfold_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mainform_copies.cpp)
