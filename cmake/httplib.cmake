# httplib, for the in-process test servers and the stand-in CMS server:
# Debian ships the single header only in its source package;
# scripts/setup-deps.sh unpacks it into .deps/. The header is split here into
# declarations and a library of the implementation.
set(_httplib_single "${BRIGHTFOLD_DEPS_DIR}/httplib/httplib.h")
if(NOT EXISTS "${_httplib_single}")
  message(FATAL_ERROR "${_httplib_single} is missing: run scripts/setup-deps.sh")
endif()
set(_httplib_split "${CMAKE_BINARY_DIR}/httplib")
set(_httplib_awk "${CMAKE_CURRENT_LIST_DIR}/split-httplib.awk")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_httplib_single}" "${_httplib_awk}")
file(MAKE_DIRECTORY "${_httplib_split}")
execute_process(
  COMMAND awk -v "header=${_httplib_split}/httplib.h.new" -v "source=${_httplib_split}/httplib.cc.new"
          -f "${_httplib_awk}" "${_httplib_single}"
  RESULT_VARIABLE _httplib_split_result)
if(NOT _httplib_split_result EQUAL 0)
  message(FATAL_ERROR "${_httplib_single} does not have the implementation markers it should")
endif()
# Rewritten only when changed, so that a new configure rebuilds nothing.
foreach(_file httplib.h httplib.cc)
  file(COPY_FILE "${_httplib_split}/${_file}.new" "${_httplib_split}/${_file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${_httplib_split}/${_file}.new")
endforeach()

add_library(httplib STATIC "${_httplib_split}/httplib.cc")
target_include_directories(httplib SYSTEM PUBLIC "${_httplib_split}")
# Somebody else's code: its warnings are not ours to read.
target_compile_options(httplib PRIVATE -w)
# Header lines of at most 2 KiB (the library's default is 8 KiB), refused
# with 400 before anything parses them. The server matches the Range header
# with std::regex before any handler of ours sees the request, and the match
# recurses once per character: in the Windows build a line of about 5,000
# bytes overflowed a server thread's stack (2 MiB) and took the thread for
# good. No client of these servers sends a line near 2 KiB (the launcher's
# longest Range, 32 ranges, stays under 1 KiB for files up to a terabyte).
target_compile_definitions(httplib PUBLIC CPPHTTPLIB_HEADER_MAX_LENGTH=2048)
if(BRIGHTFOLD_WINDOWS)
  target_link_libraries(httplib PUBLIC ws2_32 crypt32)
else()
  target_compile_definitions(httplib PUBLIC CPPHTTPLIB_OPENSSL_SUPPORT)
  target_link_libraries(httplib PUBLIC OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
endif()
