# Sanitizer and fuzzing builds. Each lives in a build folder of its own, configured with clang:
#   -DQEL_SANITIZE=address,undefined -DQEL_FUZZ=ON   every test under ASan and UBSan, plus the
#                                                    libFuzzer targets in fuzz/
#   -DQEL_SANITIZE=thread                            the threaded tests under TSan
# scripts/test.sh --sanitize builds and runs both.

set(QEL_SANITIZE "" CACHE STRING "Sanitizers to build with, as a -fsanitize= list (empty: none)")
option(QEL_FUZZ "Build the libFuzzer targets in fuzz/ and instrument every library for them" OFF)

if(QEL_SANITIZE)
  # Frame pointers keep the reports' stacks whole; an undefined-behaviour finding fails the run
  # instead of printing and carrying on. -O1 with line tables only (after the build type's flags,
  # so they win) roughly halves the compile time of these builds, and reports still name lines.
  # Position-dependent executables: a position-independent one has the loader relocate every
  # entry of the coverage tables at each start, which made every instrumented process (and the
  # end-to-end tests start hundreds) take about half as long again.
  target_compile_options(qel_settings INTERFACE -fsanitize=${QEL_SANITIZE} -fno-omit-frame-pointer
                         -fno-sanitize-recover=all -O1 -gline-tables-only -fno-pie)
  target_link_options(qel_settings INTERFACE -fsanitize=${QEL_SANITIZE} -no-pie)
endif()

if(QEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QEL_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage feedback from every library, not only from the fuzz targets' own files.
  target_compile_options(qel_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()
