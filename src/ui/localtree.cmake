target_sources(quillfold_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/localtreemodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/localtreemodel.h
  ${CMAKE_CURRENT_LIST_DIR}/shelltreeview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainform_local.cpp)
