# The credentials file, the server address, the message catalogues, the two dialogs, and
# what the window says about a refused certificate.
quillfold_test(tst_netrcfile TIER unit SOURCES unit/tst_netrcfile.cpp
  LIBS quillfold_core quillfold_testsupport)
quillfold_test(tst_catalogue TIER unit SOURCES unit/tst_catalogue.cpp LIBS quillfold_core)
quillfold_test(tst_certificaterejection TIER unit SOURCES unit/tst_certificaterejection.cpp
  LIBS quillfold_core)
quillfold_test(tst_dialogs TIER widget SOURCES widget/tst_dialogs.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_test(tst_certificatenotice TIER widget SOURCES widget/tst_certificatenotice.cpp
  LIBS quillfold_ui quillfold_testsupport)
quillfold_test(tst_netrc_login TIER e2e SOURCES e2e/tst_netrc_login.cpp
  LIBS quillfold_ui quillfold_testsupport)

# An HTTPS share with a certificate of the test's own making (TlsShare).
add_library(quillfold_tlsshare STATIC support/tlsshare.cpp support/tlsshare.h)
target_include_directories(quillfold_tlsshare PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(quillfold_tlsshare PUBLIC Qt6::Core quillfold_testsupport)
target_compile_definitions(quillfold_tlsshare PRIVATE QUILLFOLD_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
quillfold_test(tst_certificate TIER e2e SOURCES e2e/tst_certificate.cpp
  LIBS quillfold_ui quillfold_testsupport quillfold_tlsshare)
