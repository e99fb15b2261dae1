# How many client processes a copy runs at once, kept in the program's settings file.
target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/transfersettings.cpp ${CMAKE_CURRENT_LIST_DIR}/transfersettings.h)
