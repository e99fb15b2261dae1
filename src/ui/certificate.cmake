# What the window shows when the client refuses the server's certificate; the certificate
# itself is read with a TLS handshake of Qt Network's.
target_sources(quillfold_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/certificatenotice.cpp ${CMAKE_CURRENT_LIST_DIR}/certificatenotice.h
  ${CMAKE_CURRENT_LIST_DIR}/certificateprobe.cpp ${CMAKE_CURRENT_LIST_DIR}/certificateprobe.h
)
target_link_libraries(quillfold_ui PUBLIC Qt6::Network)
