# Sanitizer and fuzzing builds. Each lives in a build folder of its own, configured with clang:
#   -DQEL_SANITIZE=address,undefined -DQEL_FUZZ=ON   every test under ASan and UBSan, plus the
#                                                    libFuzzer targets in fuzz/
#   -DQEL_SANITIZE=thread                            the threaded tests under TSan
# scripts/test.sh --asan and --tsan build and run them.

set(QEL_SANITIZE "" CACHE STRING "Sanitizers to build with, as a -fsanitize= list (empty: none)")
option(QEL_FUZZ "Build the libFuzzer targets in fuzz/ and instrument every library for them" OFF)
option(QEL_SANITIZE_TEST_CODE
       "In a sanitizer build, instrument the tests' own code too (OFF: only the code under test)" ON)

# Marks targets whose code only tests (test binaries, fakes, the test ledger). In a sanitizer
# build they compile at -O0 (compiled once, run once); with QEL_SANITIZE_TEST_CODE off they are
# not instrumented either, while the code they test is. Everything still runs with the
# sanitizers' runtime, which checks every allocation.
function(qel_test_code)
  set_property(TARGET ${ARGN} PROPERTY QEL_TEST_CODE ON)
endfunction()

# Benchmarks: test code that sanitizer builds leave out (their figures mean nothing there).
function(qel_benchmark)
  qel_test_code(${ARGN})
  set_property(TARGET ${ARGN} PROPERTY QEL_BENCHMARK ON)
  if(QEL_SANITIZE)
    set_property(TARGET ${ARGN} PROPERTY EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

set(qel_is_test_code "$<BOOL:$<TARGET_PROPERTY:QEL_TEST_CODE>>")

# The test programs (test binaries and the small helper programs they run, not the servers, the
# test ledger and the fakes they link, nor the benchmarks) compile at -O0 in every build: they
# are compiled once and run once, and at -O2 they took over two fifths of g++'s time in a cold
# build. The code under test keeps its build type's flags, and the servers stay optimised for the
# benchmarks that run them.
set(qel_is_benchmark "$<BOOL:$<TARGET_PROPERTY:QEL_BENCHMARK>>")
set(qel_is_executable "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
set(qel_is_test_program "$<AND:${qel_is_test_code},$<NOT:${qel_is_benchmark}>,${qel_is_executable}>")
if(NOT QEL_SANITIZE)
  target_compile_options(qel_settings INTERFACE "$<${qel_is_test_program}:-O0>")
endif()

# Instrumentation flags: for the code under test, and for test code unless
# QEL_SANITIZE_TEST_CODE is off.
function(qel_instrument flags)
  if(QEL_SANITIZE_TEST_CODE)
    target_compile_options(qel_settings INTERFACE ${flags})
  else()
    list(JOIN flags "$<SEMICOLON>" joined)
    string(REPLACE "," "$<COMMA>" joined "${joined}")
    target_compile_options(qel_settings INTERFACE "$<$<NOT:${qel_is_test_code}>:${joined}>")
  endif()
endfunction()

if(QEL_SANITIZE)
  # Frame pointers keep the reports' stacks whole; the checks listed in sanitize_ignore.txt are
  # left out of code that is not ours; an undefined-behaviour finding fails the run
  # instead of printing and carrying on. -O1 with line tables only (after the build type's flags,
  # so they win) roughly halves the compile time of these builds, and reports still name lines.
  # Position-dependent executables: a position-independent one has the loader relocate every
  # entry of the coverage tables at each start, which made every instrumented process (and the
  # end-to-end tests start hundreds) take about half as long again.
  set(ignored "-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/sanitize_ignore.txt")
  qel_instrument("-fsanitize=${QEL_SANITIZE};-fno-omit-frame-pointer;-fno-sanitize-recover=all;${ignored}")
  target_compile_options(qel_settings INTERFACE "$<IF:${qel_is_test_code},-O0,-O1>"
                         -gline-tables-only -fno-pie)
  target_link_options(qel_settings INTERFACE -fsanitize=${QEL_SANITIZE} -no-pie)
endif()

# LLVM's linker, with g++ as with clang: it links an instrumented executable about four times as
# fast as ld.bfd, and the plain build's programs faster too.
find_program(QEL_LLD ld.lld)
if(QEL_LLD)
  target_link_options(qel_settings INTERFACE -fuse-ld=lld)
endif()

if(QEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QEL_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage feedback from every library, not only from the fuzz targets' own files.
  qel_instrument("-fsanitize=fuzzer-no-link")
endif()
