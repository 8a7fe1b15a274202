include(GoogleTest)

# vellanes_test(<name> SOURCES <files...> LIBS <targets...>)
# A GoogleTest executable registered with CTest, one CTest entry per case.
function(vellanes_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
endfunction()
