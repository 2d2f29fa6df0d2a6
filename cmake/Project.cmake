# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake)

set(CHESSPUZZLE_ROOT "${CMAKE_CURRENT_SOURCE_DIR}")
set(CHESSPUZZLE_ASSETS_DIR "${CMAKE_CURRENT_SOURCE_DIR}/assets")

# Warnings for our own code (third-party headers come in as system includes).
function(cp_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(CHESSPUZZLE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The include root of each library: a folder of its own in the build tree that holds only this
# library's source folder, linked at the path its includes name ("chess/rules/Board.h",
# "server/contract/Backend.h", "tools/levels/MateProver.h"): build/inc/<library>/wallet -> src/wallet.
# A header of a library resolves only for code that links it, so the link graph is also the
# include graph. A folder whose subfolders are libraries of their own (src/platform, server/)
# lists its HEADERS instead: only those headers (or folders of them) are linked, one by one.
function(cp_stage_includes name out)
  file(RELATIVE_PATH prefix "${CHESSPUZZLE_ROOT}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(prefix MATCHES "^\\.\\.")
    file(RELATIVE_PATH prefix "${CHESSPUZZLE_ROOT}" "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(root "${CMAKE_BINARY_DIR}/inc/${name}")
  # Symbolic links only: removing the folder leaves the sources alone.
  file(REMOVE_RECURSE "${root}")
  if(ARGN)
    file(MAKE_DIRECTORY "${root}/${prefix}")
    foreach(header IN LISTS ARGN)
      if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${header}")
        message(FATAL_ERROR "${name}: header ${header} does not exist")
      endif()
      get_filename_component(parent "${root}/${prefix}/${header}" DIRECTORY)
      file(MAKE_DIRECTORY "${parent}")
      file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${header}" "${root}/${prefix}/${header}" SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent "${root}/${prefix}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${prefix}" SYMBOLIC)
  endif()
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# cp_add_library(name SOURCES ... [DEPS ...] [HEADERS ...] [STANDALONE])
# One static library per source folder. It exposes only its own headers (see
# cp_stage_includes) and links, publicly, only the libraries below it (DEPS). A STANDALONE
# library (the rules library, chess) may link no library of ours but other standalone ones, so
# the tools and the server can use it without the game's layers.
function(cp_add_library name)
  cmake_parse_arguments(ARG "STANDALONE" "" "SOURCES;DEPS;HEADERS" ${ARGN})
  if(ARG_STANDALONE)
    set_property(GLOBAL APPEND PROPERTY CHESSPUZZLE_STANDALONE_LIBRARIES ${name})
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  cp_stage_includes(${name} include_root ${ARG_HEADERS})
  target_include_directories(${name} PUBLIC "${include_root}")
  target_compile_definitions(${name} PUBLIC CHESSPUZZLE_ASSETS_DIR="${CHESSPUZZLE_ASSETS_DIR}")
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  cp_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY CHESSPUZZLE_LIBRARIES ${name})
endfunction()

# Fails the configure when our libraries link each other in a cycle (CMake accepts cycles among
# static libraries, which would let two layers include each other), when a standalone library
# reaches one of the game's layers, or when product code includes through "..", which would
# reach a header of a library it does not link (see cmake/CheckIncludes.cmake).
function(cp_check_layers)
  get_property(libraries GLOBAL PROPERTY CHESSPUZZLE_LIBRARIES)
  get_property(standalone GLOBAL PROPERTY CHESSPUZZLE_STANDALONE_LIBRARIES)
  foreach(lib IN LISTS libraries)
    set(seen "")
    get_target_property(pending ${lib} LINK_LIBRARIES)
    while(NOT pending STREQUAL "")
      list(POP_FRONT pending dep)
      if(NOT dep IN_LIST libraries OR dep IN_LIST seen)
        continue()
      endif()
      if(dep STREQUAL lib)
        message(FATAL_ERROR "Library ${lib} links itself through its dependencies: layers must not form a cycle")
      endif()
      if(lib IN_LIST standalone AND NOT dep IN_LIST standalone)
        message(FATAL_ERROR "Library ${lib} stands alone but links ${dep}: it may link only standalone libraries")
      endif()
      list(APPEND seen ${dep})
      get_target_property(next ${dep} LINK_LIBRARIES)
      if(next)
        list(APPEND pending ${next})
      endif()
    endwhile()
  endforeach()
  cp_check_includes(problems "${CHESSPUZZLE_ROOT}" src server tools)
  if(problems)
    string(JOIN "\n  " listed ${problems})
    message(FATAL_ERROR "Product code includes through \"..\", past the layer rule; include the "
                        "header by its library path and link that library:\n  ${listed}")
  endif()
endfunction()

# cp_check_not_linked(target LIBRARIES ...): fails the configure when `target` links any of the
# LIBRARIES, directly or through the libraries it links (the game and the PostgreSQL store, say).
function(cp_check_not_linked target)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  set(seen "")
  get_target_property(pending ${target} LINK_LIBRARIES)
  while(pending)
    list(POP_FRONT pending dep)
    if(NOT TARGET ${dep} OR dep IN_LIST seen)
      continue()
    endif()
    if(dep IN_LIST ARG_LIBRARIES)
      message(FATAL_ERROR "${target} links ${dep}, which it must not carry")
    endif()
    list(APPEND seen ${dep})
    get_target_property(next ${dep} LINK_LIBRARIES)
    if(next)
      list(APPEND pending ${next})
    endif()
  endwhile()
endfunction()

# cp_add_executable(name SOURCES ... [DEPS ...]): includes only what DEPS expose.
function(cp_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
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

# Compile settings every test object gets. Test helpers include as "framework/support/FakeHttp.h"
# from tests/; product headers come only from the libraries a test links.
function(cp_test_compile_settings target)
  target_include_directories(${target} PRIVATE "${CHESSPUZZLE_ROOT}/tests")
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

# The test files of one test binary are compiled as one translation unit, so the test framework,
# the JSON library and the product headers they share are read and instantiated once per
# binary instead of once per file (a folder's tests build in a third to a quarter of the time).
# The generated file includes each test by its path under tests/ (an include root of every
# test), so the compiler cache sees the same text in every checkout. Switch it off to compile
# each file on its own (a shorter rebuild after editing one test file).
option(CHESSPUZZLE_UNITY_TESTS "Compile the test files of each test binary as one translation unit" ON)

# Replaces the plain test files among `sources` (not the support files or objects) by one
# generated file that includes them, when there are several.
function(cp_test_unity out name)
  set(tests "")
  set(others "")
  foreach(source IN LISTS ARGN)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH rel "${CHESSPUZZLE_ROOT}/tests" "${path}")
    if(source MATCHES "^\\$<" OR NOT rel MATCHES "^[^.].*\\.cpp$" OR rel MATCHES "(^|/)support/")
      list(APPEND others "${source}")
    else()
      list(APPEND tests "${rel}")
    endif()
  endforeach()
  list(LENGTH tests count)
  if(NOT CHESSPUZZLE_UNITY_TESTS OR count LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(content "// Generated: the test files of ${name}, compiled as one translation unit.\n")
  foreach(rel IN LISTS tests)
    string(APPEND content "#include \"${rel}\"\n")
  endforeach()
  set(unity "${CMAKE_CURRENT_BINARY_DIR}/${name}_unity.cpp")
  file(CONFIGURE OUTPUT "${unity}" CONTENT "${content}" @ONLY)
  # A test fixture in a file's anonymous namespace is fine in one translation unit; GCC would
  # warn about it in an included file.
  set_source_files_properties("${unity}" PROPERTIES
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
  set(${out} "${unity}" ${others} PARENT_SCOPE)
endfunction()

# cp_add_test(name SOURCES ... [DEPS ...] [LABELS ...] [TSAN])
# A GoogleTest binary whose cases CTest discovers one by one. TSAN marks tests that
# scripts/test also runs under the thread sanitizer (label "tsan").
add_custom_target(tsan_tests)
function(cp_add_test name)
  cmake_parse_arguments(ARG "TSAN" "" "SOURCES;DEPS;LABELS" ${ARGN})
  cp_test_sources(sources "${ARG_DEPS}" ${ARG_SOURCES})
  cp_test_unity(sources ${name} ${sources})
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
  target_include_directories(${name} PRIVATE "${CHESSPUZZLE_ROOT}/tests")
  target_compile_definitions(${name} PRIVATE CHESSPUZZLE_ASSETS_DIR="${CHESSPUZZLE_ASSETS_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  cp_warnings(${name})
  # Stages that only run tests (the sanitizer builds) leave benchmarks out of "all".
  if(NOT CHESSPUZZLE_BENCHMARKS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()
