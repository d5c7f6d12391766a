# Installs a built tree under a fresh prefix and checks that everything is where the XDG
# directories and the programs themselves look for it.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DPROJECT_VERSION=... -DDATA_PROBE=... -P CheckInstall.cmake
# DATA_PROBE is a test program that, copied into the installed bin folder, checks which data
# folder a program there finds.
foreach(variable BUILD_DIR PREFIX PROJECT_VERSION DATA_PROBE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(expected
    bin/ovrin
    bin/ovrin-server
    share/ovrin/info.json
    share/ovrin/sounds/dictation-start.wav
    share/ovrin/sounds/dictation-stop.wav
    share/icons/hicolor/scalable/apps/dev.ovrin.Ovrin.svg
    share/icons/hicolor/scalable/status/ovrin-tray-symbolic.svg
    share/icons/hicolor/scalable/status/ovrin-tray-recording-symbolic.svg
    share/applications/dev.ovrin.Ovrin.desktop)
foreach(file ${expected})
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# Nothing else: no test programs, libraries or headers of the build.
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files differ:\n  got ${installed}\n  want ${expected}")
endif()

foreach(program ovrin ovrin-server)
  execute_process(COMMAND test -x ${PREFIX}/bin/${program} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "bin/${program} is not executable")
  endif()
endforeach()

file(READ ${PREFIX}/share/ovrin/info.json info)
string(JSON version ERROR_VARIABLE error GET "${info}" CFBundleShortVersionString)
if(NOT version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "info.json says version '${version}' (${error}), the project is ${PROJECT_VERSION}")
endif()

# The desktop entry starts the installed program by name and shows the installed icon.
set(entry ${PREFIX}/share/applications/dev.ovrin.Ovrin.desktop)
execute_process(COMMAND desktop-file-validate ${entry} RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate (from desktop-file-utils) rejects the entry:\n${output}")
endif()
file(STRINGS ${entry} exec REGEX "^Exec=")
file(STRINGS ${entry} icon REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=ovrin" OR NOT icon STREQUAL "Icon=dev.ovrin.Ovrin")
  message(FATAL_ERROR "the entry runs '${exec}' with '${icon}'")
endif()

# The installed program starts: everything it links is found without the build tree.
execute_process(COMMAND ${PREFIX}/bin/ovrin --help RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "Usage: ovrin")
  message(FATAL_ERROR "the installed ovrin --help answered ${result}:\n${output}")
endif()

# A program in the installed bin folder reads the installed data, even with the build tree's
# copy still there.
file(COPY ${DATA_PROBE} DESTINATION ${PREFIX}/bin)
get_filename_component(probe ${DATA_PROBE} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E env OVRIN_EXPECTED_DATA_DIR=${PREFIX}/share/ovrin
                        ${PREFIX}/bin/${probe} --gtest_filter=ApplicationDataOfThisProgramTest.*
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "\\[  PASSED  \\] 1 test\\." OR output MATCHES "SKIPPED")
  message(FATAL_ERROR "a program in the installed bin folder did not find the installed data:\n${output}")
endif()

file(REMOVE_RECURSE ${PREFIX})
