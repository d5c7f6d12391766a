# How the tree is compiled and linked. A fresh machine builds everything twice (plainly and with
# the sanitizers) on two cores, so the choices below are about compile time first.

# Optimised builds carry line tables only (-g1): enough for backtraces and the sanitizers'
# reports, while full debug information (-g) made every object a third slower to compile and
# each test program about 65 MB. Debug builds, or OVRIN_FULL_DEBUG_INFO, keep everything for gdb.
option(OVRIN_FULL_DEBUG_INFO "Full debug information (-g) in RelWithDebInfo builds" OFF)
if(NOT OVRIN_FULL_DEBUG_INFO)
  # The last -g level on a command line wins, and compile options come after the build type's flags.
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

# Each target's sources are compiled in batches of one translation unit, so that the heavy
# headers (gtest, Qt, Beast, nlohmann) are parsed, and their templates instantiated and
# optimised, once per batch instead of once per file. A file with names that cannot share a unit
# opts out with SKIP_UNITY_BUILD_INCLUSION; OVRIN_UNITY_BUILD=OFF compiles file by file, which
# rebuilds less after a one-file change.
option(OVRIN_UNITY_BUILD "Compile each target's sources in batches" ON)
if(OVRIN_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # g++ warns when a type from an anonymous namespace is used in a type defined outside the
  # main file, as if that file were a header shared between units. In a batch every source is
  # "outside the main file", so the warning would fire on every coroutine frame that holds a
  # file-local lambda; the file-by-file build keeps the check.
  add_compile_options(-Wno-subobject-linkage)
endif()

# lld links the fifty-odd programs in a third of GNU ld's time.
find_program(OVRIN_LLD ld.lld)
if(OVRIN_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# A compiler cache, when one is installed, makes rebuilding unchanged sources nearly free.
find_program(OVRIN_CCACHE ccache)
if(OVRIN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${OVRIN_CCACHE})
endif()
