# One static library per module: kelvaro_<name>, headers reached as "<name>/header.h".
function(kelvaro_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(kelvaro_${name} STATIC ${ARG_SOURCES})
  target_include_directories(kelvaro_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kelvaro_${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# One GoogleTest executable per test folder, registered with CTest.
function(kelvaro_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPENDS} kelvaro_test_main GTest::gtest GTest::gmock)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  kelvaro_discover_tests(test_${name} ENVIRONMENT ${KELVARO_TEST_ENVIRONMENT})
endfunction()

set(KELVARO_TEST_ENVIRONMENT QT_QPA_PLATFORM=offscreen TZ=UTC LC_ALL=C.UTF-8)

# Registers every GoogleTest case of a target, each with the given environment and labelled with
# the target's name, so a preset can run some test binaries only.
# gtest_discover_tests flattens a list-valued PROPERTIES entry, which keeps only the first
# variable of an ENVIRONMENT list, so the environment is set by a script CTest reads after
# the discovered tests.
function(kelvaro_discover_tests target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_LIST ${target}_TESTS)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  file(WRITE "${script}"
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${ARG_ENVIRONMENT}]==] LABELS ${target})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
