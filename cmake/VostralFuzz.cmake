# libFuzzer targets (clang only; VOSTRAL_FUZZ, built and run by scripts/fuzz.sh). The code under
# test is compiled again for them, with the fuzzer's coverage instrumentation and the address and
# undefined-behaviour sanitizers, which the host's own libraries carry neither of.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VOSTRAL_FUZZ needs clang++ (libFuzzer); configure with CC=clang CXX=clang++")
endif()

set(VOSTRAL_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(VOSTRAL_FUZZ_OUTPUT_DIR ${CMAKE_BINARY_DIR}/fuzz)
if(NOT TARGET vostral_fuzzers)
  add_custom_target(vostral_fuzzers)
endif()

# vostral_fuzz_library(<name> SOURCES <files>... [LINKS <targets>...])
#   An instrumented static library of the code under test; include root host/.
function(vostral_fuzz_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS")
  add_library(${name} STATIC ${arg_SOURCES})
  vostral_warnings(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/host)
  target_compile_options(${name} PUBLIC ${VOSTRAL_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link)
  target_link_options(${name} PUBLIC ${VOSTRAL_FUZZ_SANITIZERS})
  target_link_libraries(${name} PUBLIC ${arg_LINKS})
endfunction()

# vostral_fuzz_targets(<library> <name>...)
#   vostral_fuzz_<name> from fuzz_<name>.cpp of the calling folder, into build/fuzz/.
function(vostral_fuzz_targets library)
  foreach(name IN LISTS ARGN)
    add_executable(vostral_fuzz_${name} fuzz_${name}.cpp)
    vostral_warnings(vostral_fuzz_${name})
    target_compile_options(vostral_fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(vostral_fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(vostral_fuzz_${name} PRIVATE ${library})
    set_target_properties(vostral_fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VOSTRAL_FUZZ_OUTPUT_DIR})
    add_dependencies(vostral_fuzzers vostral_fuzz_${name})
  endforeach()
endfunction()

# vostral_fuzz_seed_writer(<target> <source> <library>)
#   A program that writes seed corpora. Linked with the fuzzer runtime minus its main(), which
#   supplies the coverage hooks the instrumented library calls.
function(vostral_fuzz_seed_writer target source library)
  add_executable(${target} ${source})
  vostral_warnings(${target})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_libraries(${target} PRIVATE ${library})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VOSTRAL_FUZZ_OUTPUT_DIR})
  add_dependencies(vostral_fuzzers ${target})
endfunction()
