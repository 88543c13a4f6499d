# The shipped executable links its heavy dependencies from their static archives, so that it
# starts without loading some eighty shared libraries; tests and benches stay dynamic, which
# keeps their links fast. Only glibc stays shared: libstdc++ and libgcc are linked statically
# too, and the executable is position-dependent, which leaves the loader almost nothing to
# relocate or look up at start.
#
# Our own libraries are static archives that name the shared imported targets (gRPC::grpc++,
# OpenSSL::SSL, ...). The executable therefore lists its own libraries first, then the static
# archives in one rescanned group, so every symbol is found in an archive; the shared libraries
# CMake still appends afterwards are dropped by --as-needed.

# spdlog, fmt and toml++ are compiled into every program from their headers: Debian ships them
# as shared libraries only, and loading those costs each run a part of its start-up. Every
# target uses these, never the packages' own targets, so that all code sees one build of them.
add_library(qel_fmt INTERFACE)
target_link_libraries(qel_fmt INTERFACE fmt::fmt-header-only)
add_library(qel_spdlog INTERFACE)
target_compile_definitions(qel_spdlog INTERFACE SPDLOG_FMT_EXTERNAL)
target_include_directories(qel_spdlog SYSTEM INTERFACE
  $<TARGET_PROPERTY:spdlog::spdlog_header_only,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(qel_spdlog INTERFACE qel_fmt Threads::Threads)
add_library(qel_toml INTERFACE)
if(QEL_SANITIZE)
  # The sanitizer builds take toml++ from Debian's shared build, uninstrumented like the other
  # libraries we build on: toml++ 3.3.0 asks whether a character is white space through a table
  # that reaches a point it declares unreachable for most non-ASCII characters. g++ compiles that
  # table to the right answer for every code point (ConfigTest.NonAsciiTextBesideWhiteSpace
  # checks what qel reads there), but UBSan rightly stops at it.
  target_link_libraries(qel_toml INTERFACE tomlplusplus::tomlplusplus)
else()
  target_include_directories(qel_toml SYSTEM INTERFACE
    $<TARGET_PROPERTY:tomlplusplus::tomlplusplus,INTERFACE_INCLUDE_DIRECTORIES>)
endif()

# The pkg-config modules whose static link lines (as Debian ships them) name the archives.
set(QEL_STATIC_PKG_MODULES grpc++ protobuf libssl libcrypto libsodium yaml-0.1)

# Appends to `out_var` the libraries of our own build that `target` links, directly or through
# other targets, dependents before their dependencies.
function(qel_collect_own_libraries target out_var)
  set(found ${${out_var}})
  get_target_property(items ${target} LINK_LIBRARIES)
  if(NOT items)
    set(items "")
  endif()
  get_target_property(interface_items ${target} INTERFACE_LINK_LIBRARIES)
  if(interface_items)
    list(APPEND items ${interface_items})
  endif()
  foreach(item IN LISTS items)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET ${item} OR item IN_LIST found)
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    get_target_property(type ${item} TYPE)
    if(imported OR NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    list(APPEND found ${item})
    qel_collect_own_libraries(${item} found)
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Resolves the static link line of QEL_STATIC_PKG_MODULES to archive paths.
function(qel_static_archives out_var)
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --static --libs-only-l ${QEL_STATIC_PKG_MODULES}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config cannot give the static link line of ${QEL_STATIC_PKG_MODULES}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(archives "")
  foreach(flag IN LISTS flags)
    string(REGEX REPLACE "^-l" "" name "${flag}")
    # Parts of glibc and the compiler's runtime stay shared.
    if(name MATCHES "^(dl|rt|m|pthread|atomic|c)$")
      continue()
    endif()
    find_library(QEL_STATIC_${name} NAMES lib${name}.a NO_CACHE)
    if(NOT QEL_STATIC_${name})
      message(FATAL_ERROR "No static archive lib${name}.a: install its -dev package (scripts/deps.sh)")
    endif()
    list(APPEND archives ${QEL_STATIC_${name}})
  endforeach()
  list(REMOVE_DUPLICATES archives)
  set(${out_var} ${archives} PARENT_SCOPE)
endfunction()

# Links `target` (an executable) against the static archives of its heavy dependencies.
function(qel_link_dependencies_statically target)
  qel_collect_own_libraries(${target} own_libraries)
  qel_static_archives(archives)
  list(JOIN archives "," archive_list)
  target_link_libraries(${target} PRIVATE ${own_libraries}
    "$<LINK_GROUP:RESCAN,${archive_list}>" ${CMAKE_DL_LIBS} Threads::Threads)
  target_link_options(${target} PRIVATE LINKER:--as-needed -no-pie -static-libstdc++ -static-libgcc)
endfunction()
