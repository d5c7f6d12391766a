# Warnings are errors on our own code only; third-party headers come in as SYSTEM.
function(ovrin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# One test executable per folder of tests/, so a suite can be built and run on its own.
# Every *.cpp in the folder (recursively) becomes part of it. `label` is `unit` for suites that
# need no service and run in seconds, `system` for those that start a sound server, the
# recognizer or the server program, `desktop` for those that start a desktop:
# `ctest -L unit` is the quick loop.
function(ovrin_test_suite name folder label)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    return()  # a folder whose first test is still being written
  endif()
  add_executable(${name} ${sources})
  ovrin_warnings(${name})
  # g++ 12 reports false "may be used uninitialized" warnings for std::optional<std::variant>
  # aggregates built in test tables (GCC bug 105562 and kin); production code keeps the check.
  target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
  target_link_libraries(${name} PRIVATE ${ARGN} ovrin_test_support GTest::gmock GTest::gtest_main)
  # Suites that start a desktop of their own (an X server, a window manager, the accessibility
  # bus and applications) run one test at a time: side by side they starve each other's
  # applications of the seconds they need to come up.
  if(label STREQUAL "desktop" OR label STREQUAL "browsers")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${label} RESOURCE_LOCK desktop)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${label})
  endif()
endfunction()

# OVRIN_SANITIZE builds everything (our code and the tests) with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the test that caused it. At -O1, the level the
# sanitizers are made for, the instrumented build compiles in half the time it takes at -O2.
function(ovrin_enable_sanitizers)
  add_compile_options(-O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endfunction()
