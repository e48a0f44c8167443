# Every test program's unit parsed GoogleTest and the standard library again. Each build tree
# parses them once into a precompiled header that every test program reuses: 1.5 to 3.5 s less
# for each unit of the sanitizer tree. (The program's own units include far less; for them
# loading the header costs what it saves.)
#
# The header is made with the test programs' options: GCC refuses one made at another
# optimisation level, and -Werror turns its warning into a stop; clang refuses one made with
# other sanitizers.
option(KORVANT_PRECOMPILED_HEADERS "Parse GoogleTest and the standard library once per build tree" ON)

set(KORVANT_PRECOMPILED_TEST_HEADERS
  <gmock/gmock.h> <gtest/gtest.h>
  <algorithm> <array> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <filesystem> <fstream>
  <functional> <map> <memory> <optional> <ostream> <set> <span> <sstream> <string> <string_view>
  <utility> <variant> <vector>)

function(korvant_precompiled_headers_wanted result)
  if(KORVANT_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The target that makes the header (the caller gives it the test programs' options).
function(korvant_precompiled_test_header owner)
  korvant_precompiled_headers_wanted(wanted)
  if(wanted)
    add_library(${owner} OBJECT ${CMAKE_SOURCE_DIR}/cmake/PrecompiledHeaderOwner.cpp)
    target_precompile_headers(${owner} PRIVATE ${KORVANT_PRECOMPILED_TEST_HEADERS})
    # GoogleTest's own definitions, which every test program gets from linking it.
    target_link_libraries(${owner} PRIVATE GTest::gtest)
  endif()
endfunction()

function(korvant_use_precompiled_header owner target)
  korvant_precompiled_headers_wanted(wanted)
  if(wanted)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
