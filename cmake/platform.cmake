# One tree, two platforms. Platform code lives in whole files whose names end
# in the platform's suffix; brightfold_platform_sources() keeps the files of
# the platform being built and drops the others.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(BRIGHTFOLD_WINDOWS ON)
else()
  set(BRIGHTFOLD_WINDOWS OFF)
endif()

set(BRIGHTFOLD_WINDOWS_SUFFIXES _win32 _winhttp _bcrypt _windows)
set(BRIGHTFOLD_LINUX_SUFFIXES _posix _curl _openssl _gtk _linux)

# brightfold_platform_sources(OUT_VAR DIR...): the .cpp files below each DIR
# that belong to this platform.
function(brightfold_platform_sources out)
  set(result "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND result ${found})
  endforeach()
  if(BRIGHTFOLD_WINDOWS)
    set(drop ${BRIGHTFOLD_LINUX_SUFFIXES})
  else()
    set(drop ${BRIGHTFOLD_WINDOWS_SUFFIXES})
  endif()
  foreach(suffix IN LISTS drop)
    list(FILTER result EXCLUDE REGEX "${suffix}(_test)?\\.cpp$")
  endforeach()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

if(BRIGHTFOLD_WINDOWS)
  # Everything links statically so the .exe files need no MinGW DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                          _WIN32_WINNT=0x0A00)
endif()
