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
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LC_ALL=C.UTF-8")
endfunction()
