# The credentials file ~/.netrc, the server address, the client's certificate rejections and
# the message catalogues.
target_sources(quillfold_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/netrcfile.cpp ${CMAKE_CURRENT_LIST_DIR}/netrcfile.h
  ${CMAKE_CURRENT_LIST_DIR}/netrcsyntax.cpp ${CMAKE_CURRENT_LIST_DIR}/netrcsyntax.h
  ${CMAKE_CURRENT_LIST_DIR}/serveraddress.cpp ${CMAKE_CURRENT_LIST_DIR}/serveraddress.h
  ${CMAKE_CURRENT_LIST_DIR}/certificaterejection.cpp ${CMAKE_CURRENT_LIST_DIR}/certificaterejection.h
  ${CMAKE_CURRENT_LIST_DIR}/catalogue.cpp ${CMAKE_CURRENT_LIST_DIR}/catalogue.h
)
# Catalogues installed below the prefix are found without a path on the command line.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/catalogue.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUILLFOLD_LOCALE_DIR=\"${CMAKE_INSTALL_FULL_LOCALEDIR}\"")
