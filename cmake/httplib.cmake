# httplib.h, for the in-process test servers and the stand-in CMS server:
# Debian ships the single header only in its source package;
# scripts/setup-deps.sh unpacks it here.
set(HTTPLIB_INCLUDE_DIR "${BRIGHTFOLD_DEPS_DIR}/httplib")
if(NOT EXISTS "${HTTPLIB_INCLUDE_DIR}/httplib.h")
  message(FATAL_ERROR "${HTTPLIB_INCLUDE_DIR}/httplib.h is missing: run scripts/setup-deps.sh")
endif()
add_library(httplib INTERFACE)
target_include_directories(httplib SYSTEM INTERFACE "${HTTPLIB_INCLUDE_DIR}")
if(BRIGHTFOLD_WINDOWS)
  target_link_libraries(httplib INTERFACE ws2_32 crypt32)
else()
  target_compile_definitions(httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
  target_link_libraries(httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
endif()

