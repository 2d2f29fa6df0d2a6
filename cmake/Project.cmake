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

# Extra compile options for test code only (test sources and their shared support objects),
# placed after the build type's flags so they win. The CI presets use them to compile the
# test harness cheaply while the product keeps the stage's own optimisation.
set(CHESSPUZZLE_TEST_CXX_FLAGS "" CACHE STRING "Extra compile options for test sources")
separate_arguments(CHESSPUZZLE_TEST_OPTIONS UNIX_COMMAND "${CHESSPUZZLE_TEST_CXX_FLAGS}")

# Compile settings every test object gets.
function(cp_test_compile_settings target)
  target_include_directories(${target} PRIVATE "${CHESSPUZZLE_ROOT}/src" "${CHESSPUZZLE_ROOT}" "${CHESSPUZZLE_ROOT}/tests")
  target_compile_definitions(${target} PRIVATE CHESSPUZZLE_ASSETS_DIR="${CHESSPUZZLE_ASSETS_DIR}"
    CHESSPUZZLE_BUILD_DIR="${CMAKE_BINARY_DIR}")
  target_compile_options(${target} PRIVATE ${CHESSPUZZLE_TEST_OPTIONS})
  cp_warnings(${target})
endfunction()

# Sources in a tests/<area>/support/ folder are helpers that many test binaries list; each is
# compiled once per build into an object library (named after its path) instead of once per
# binary. The first test that lists it gives the libraries it compiles against; every test
# still links its own DEPS, so the object needs nothing the tests don't already bring.
function(cp_test_sources out deps)
  set(result "")
  foreach(source IN LISTS ARGN)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH rel "${CHESSPUZZLE_ROOT}/tests" "${path}")
    if(rel MATCHES "^[^.][^/]*(/[^/]+)*/support/[^/]+\\.(cpp|cc)$")
      string(MAKE_C_IDENTIFIER "cp_test_support_${rel}" object)
      if(NOT TARGET ${object})
        add_library(${object} OBJECT "${path}")
        target_link_libraries(${object} PRIVATE ${deps} GTest::gtest GTest::gmock)
        cp_test_compile_settings(${object})
      endif()
      list(APPEND result "$<TARGET_OBJECTS:${object}>")
    else()
      list(APPEND result "${source}")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# cp_add_test(name SOURCES ... [DEPS ...] [LABELS ...] [TSAN])
# A GoogleTest binary whose cases CTest discovers one by one. TSAN marks tests that
# scripts/test also runs under the thread sanitizer (label "tsan").
add_custom_target(tsan_tests)
function(cp_add_test name)
  cmake_parse_arguments(ARG "TSAN" "" "SOURCES;DEPS;LABELS" ${ARGN})
  cp_test_sources(sources "${ARG_DEPS}" ${ARG_SOURCES})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  cp_test_compile_settings(${name})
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
  # Stages that only run tests (the sanitizer builds) leave benchmarks out of "all".
  if(NOT CHESSPUZZLE_BENCHMARKS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()
