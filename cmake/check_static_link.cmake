# Fails when the executable EXECUTABLE names, among the shared libraries it needs, one that
# cmake/static_link.cmake links statically (from an archive, or compiled in from its headers): a
# library added to the build without it would bring the slow start back silently. SHARED_ALLOWED
# names one library (as "tomlplusplus") that this build may link shared.
execute_process(COMMAND readelf --dynamic ${EXECUTABLE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf cannot read ${EXECUTABLE}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]*\\]" needed "${dynamic}")
foreach(line IN LISTS needed)
  if(line MATCHES "\\[(lib(grpc|grpc\\+\\+|gpr|upb|address_sorting|protobuf|absl_[a-z0-9_]+|re2|cares|ssl|crypto|sodium|yaml-0|z|stdc\\+\\+|gcc_s|fmt|spdlog|tomlplusplus)\\.so[^]]*)\\]")
    if(SHARED_ALLOWED AND CMAKE_MATCH_2 STREQUAL SHARED_ALLOWED)
      continue()
    endif()
    message(FATAL_ERROR "${EXECUTABLE} needs the shared ${CMAKE_MATCH_1}; it should link its static archive")
  endif()
endforeach()
