# Warnings are errors on our own code only; third-party headers come in as SYSTEM.
function(ovrin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# One test executable per folder of tests/, so a suite can be built and run on its own.
# Every *.cpp in the folder (recursively) becomes part of it.
function(ovrin_test_suite name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    return()  # a folder whose first test is still being written
  endif()
  add_executable(${name} ${sources})
  ovrin_warnings(${name})
  # g++ 12 reports false "may be used uninitialized" warnings for std::optional<std::variant>
  # aggregates built in test tables (GCC bug 105562 and kin); production code keeps the check.
  target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
