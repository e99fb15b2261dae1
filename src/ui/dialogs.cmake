# The connection settings and About dialogs.
target_sources(quillfold_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/aboutform.cpp ${CMAKE_CURRENT_LIST_DIR}/aboutform.h
  ${CMAKE_CURRENT_LIST_DIR}/configform.cpp ${CMAKE_CURRENT_LIST_DIR}/configform.h
  ${CMAKE_CURRENT_LIST_DIR}/mainform_dialogs.cpp
)
