# One static library per folder of host/, linked in the order of VOSTRAL_HOST_LAYERS (lowest
# first): a folder may use itself and the folders below it. The library of a folder links only
# the libraries of lower folders, so a call the wrong way has nothing to resolve it; the include
# check (check_host_layers.cmake, the test host_layers) also catches the uses a linker never sees
# (headers only, or an object some other library already pulled in).

# vostral_host_library(<folder> [DEPENDS <lower folders>...] [LINKS <other targets>...])
#   vostral_<folder> from host/<folder>/*.cpp without the *_test.cpp files, which are collected
#   in the global property VOSTRAL_HOST_TESTS for the host's test program.
function(vostral_host_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;LINKS")
  list(FIND VOSTRAL_HOST_LAYERS ${folder} own)
  if(own LESS 0)
    message(FATAL_ERROR "host/${folder} is not one of the layers: ${VOSTRAL_HOST_LAYERS}")
  endif()
  set(libraries)
  foreach(dependency IN LISTS arg_DEPENDS)
    list(FIND VOSTRAL_HOST_LAYERS ${dependency} other)
    if(other LESS 0 OR NOT other LESS own)
      message(FATAL_ERROR "host/${folder} may not depend on host/${dependency}: only on the folders below it "
        "in ${VOSTRAL_HOST_LAYERS}")
    endif()
    list(APPEND libraries vostral_${dependency})
  endforeach()
  set(dir ${PROJECT_SOURCE_DIR}/host/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(tests ${sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  add_library(vostral_${folder} STATIC ${sources})
  vostral_warnings(vostral_${folder})
  target_include_directories(vostral_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/host)
  target_link_libraries(vostral_${folder} PUBLIC ${libraries} ${arg_LINKS})
  set_property(GLOBAL APPEND PROPERTY VOSTRAL_HOST_TESTS ${tests})
endfunction()
