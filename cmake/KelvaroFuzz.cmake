# libFuzzer targets (KELVARO_FUZZ, the "fuzz" preset, clang only). The whole build carries the
# fuzzer's coverage instrumentation and ASan + UBSan; each target links the fuzzer's main.
#
#   kelvaro_add_fuzzer(<name> SOURCES <files> DEPENDS <libraries>)
#
# builds fuzz_<name> and registers the CTest test fuzz_<name>, a bounded run of
# KELVARO_FUZZ_SECONDS (default 5) from the committed seeds in tests/fuzz/seeds/<name>. New
# inputs go to a working corpus in the build tree, never into the seeds; a crash leaves its
# input under <build>/tests/fuzz/artifacts.
set(KELVARO_FUZZ_SECONDS 5 CACHE STRING "Length of each fuzz target's run under CTest, in seconds")

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KELVARO_FUZZ needs clang (the fuzz preset uses clang++-14)")
endif()
find_program(KELVARO_CCACHE ccache)
if(KELVARO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KELVARO_CCACHE})
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined -O1 -g)
add_link_options(-fsanitize=address,undefined)

add_custom_target(kelvaro_fuzzers)

function(kelvaro_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPENDS})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(kelvaro_fuzzers fuzz_${name})

  set(seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/seeds/${name})
  set(corpus ${CMAKE_BINARY_DIR}/tests/fuzz/corpus/${name})
  set(artifacts ${CMAKE_BINARY_DIR}/tests/fuzz/artifacts)
  file(MAKE_DIRECTORY ${corpus} ${artifacts})
  add_test(NAME fuzz_${name}
    COMMAND fuzz_${name} -max_total_time=${KELVARO_FUZZ_SECONDS} -timeout=20 -rss_limit_mb=4096
            -print_final_stats=1 -artifact_prefix=${artifacts}/${name}- ${corpus} ${seeds})
  set_tests_properties(fuzz_${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LC_ALL=C.UTF-8"
    TIMEOUT 600)
endfunction()
