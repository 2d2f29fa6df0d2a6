# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)

set(CHESSPUZZLE_ROOT "${CMAKE_CURRENT_SOURCE_DIR}")
set(CHESSPUZZLE_ASSETS_DIR "${CMAKE_CURRENT_SOURCE_DIR}/assets")

# Warnings for our own code (third-party headers come in as system includes).
function(cp_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(CHESSPUZZLE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# cp_add_library(name SOURCES ... [DEPS ...])
# One static library per source folder; the include root is src/ (and the repo root),
# so code includes "chess/rules/Board.h", "runtime/Hub.h", "server/...".
function(cp_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CHESSPUZZLE_ROOT}/src" "${CHESSPUZZLE_ROOT}")
  target_compile_definitions(${name} PUBLIC CHESSPUZZLE_ASSETS_DIR="${CHESSPUZZLE_ASSETS_DIR}")
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  cp_warnings(${name})
endfunction()

# cp_add_executable(name SOURCES ... [DEPS ...])
function(cp_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${CHESSPUZZLE_ROOT}/src" "${CHESSPUZZLE_ROOT}")
  target_compile_definitions(${name} PRIVATE CHESSPUZZLE_ASSETS_DIR="${CHESSPUZZLE_ASSETS_DIR}")
  if(ARG_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
  cp_warnings(${name})
endfunction()

# cp_add_test(name SOURCES ... [DEPS ...] [LABELS ...] [TSAN])
# A GoogleTest binary whose cases CTest discovers one by one. TSAN marks tests that
# scripts/test also runs under the thread sanitizer (label "tsan").
add_custom_target(tsan_tests)
function(cp_add_test name)
  cmake_parse_arguments(ARG "TSAN" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${CHESSPUZZLE_ROOT}/src" "${CHESSPUZZLE_ROOT}" "${CHESSPUZZLE_ROOT}/tests")
  target_compile_definitions(${name} PRIVATE CHESSPUZZLE_ASSETS_DIR="${CHESSPUZZLE_ASSETS_DIR}"
    CHESSPUZZLE_BUILD_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  cp_warnings(${name})
  # Test discovery cannot carry a list-valued property, so each test gets one label:
  # "tsan" for the thread-sanitizer stage, else the first label given.
  set(label "${PROJECT_NAME}")
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 label)
  endif()
  if(ARG_TSAN)
    set(label tsan)
    add_dependencies(tsan_tests ${name})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    PROPERTIES LABELS "${label}" TIMEOUT 300
    DISCOVERY_TIMEOUT 60)
endfunction()

# cp_add_benchmark(name SOURCES ... [DEPS ...]): Google Benchmark binaries, never run by ctest.
function(cp_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${CHESSPUZZLE_ROOT}/src" "${CHESSPUZZLE_ROOT}")
  target_compile_definitions(${name} PRIVATE CHESSPUZZLE_ASSETS_DIR="${CHESSPUZZLE_ASSETS_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  cp_warnings(${name})
endfunction()
