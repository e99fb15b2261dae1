target_sources(quillfold_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scriptbuilders.cpp ${CMAKE_CURRENT_LIST_DIR}/scriptbuilders.h)
