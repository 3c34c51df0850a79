# One static library a subsystem directory. Sources are collected from the directory tree
# so that adding a file pair needs no edit here; a subsystem with no sources yet is an
# interface library, so that its dependants already link against its name.
function(qv_subsystem name)
  cmake_parse_arguments(QV "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${QV_DEPENDS} PRIVATE ${QV_PRIVATE_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${QV_DEPENDS})
  endif()
endfunction()

# How the tests' own code is compiled: lightly optimised, with line numbers, and without
# sanitizer instrumentation even in a sanitized tree. The code under test is what the
# sanitizers are for; instrumenting the assertion macros as well triples the build.
function(qv_test_code target)
  if(QV_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
  target_compile_options(${target} PRIVATE -Og -g1)
endfunction()

# One GoogleTest executable a *_test.cpp file of a tests/<subsystem>/ directory, so that
# the suites of one subsystem build and fail independently. Every test it discovers
# carries the subsystem as its ctest label (`ctest -L engine`), and the target
# `<subsystem>_tests` builds all of that subsystem's test executables (and, but for the
# system tests, is part of `unit_tests`). A new test directory needs only its
# `qv_tests(<subsystem> LIBS ...)` line.
function(qv_tests subsystem)
  cmake_parse_arguments(QV "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT TARGET ${subsystem}_tests)
    add_custom_target(${subsystem}_tests)
    if(NOT subsystem STREQUAL "system")
      add_dependencies(unit_tests ${subsystem}_tests)
    endif()
  endif()
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_exe ${subsystem}_${_n})
    add_executable(${_exe} ${_t})
    qv_test_code(${_exe})
    target_precompile_headers(${_exe} REUSE_FROM qv_harness)
    target_link_libraries(${_exe} PRIVATE ${QV_LIBS} qv_fixture qv_harness GTest::gtest GTest::gtest_main)
    # The test's source directory, for a binary run without ctest's QV_TEST_SOURCE_DIR.
    target_compile_definitions(${_exe} PRIVATE QV_TEST_SOURCE_TREE="${CMAKE_CURRENT_SOURCE_DIR}")
    add_dependencies(${subsystem}_tests ${_exe})
    gtest_discover_tests(${_exe}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "QV_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}"
                 LABELS ${subsystem}
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# A fuzz target: tests/<subsystem>/fuzz/<name>_fuzzer.cpp (the libFuzzer entry point,
# and its seed maker) linked with the mutation driver and the subsystem's libraries, as
# the program `<subsystem>_fuzz_<name>`. SOURCES adds files; the target `fuzz_tests`
# builds every one. The driver and the target are test code: the libraries are what the
# sanitizers watch.
function(qv_fuzz_target subsystem name)
  cmake_parse_arguments(QV "" "" "LIBS;SOURCES;DEPENDS" ${ARGN})
  set(_exe ${subsystem}_fuzz_${name})
  add_executable(${_exe} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}_fuzzer.cpp ${QV_SOURCES})
  qv_test_code(${_exe})
  target_link_libraries(${_exe} PRIVATE ${QV_LIBS} qv_fuzz_driver qv_harness)
  if(QV_DEPENDS)
    add_dependencies(${_exe} ${QV_DEPENDS})
  endif()
  add_dependencies(fuzz_tests ${_exe})
endfunction()

# One run of a fuzz target as the ctest test `Fuzz.<subsystem>_<run>` (label fuzz): the
# program makes its seed corpus (ARGS: --make-seeds KIND, --seed-file PATH) and mutates
# it for QV_FUZZ_SECONDS_EACH seconds (15 unless set).
function(qv_fuzz_test subsystem name run)
  cmake_parse_arguments(QV "" "" "ARGS" ${ARGN})
  add_test(NAME Fuzz.${subsystem}_${run}
           COMMAND ${subsystem}_fuzz_${name} --name ${subsystem}_${run} ${QV_ARGS}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(Fuzz.${subsystem}_${run} PROPERTIES LABELS fuzz SKIP_RETURN_CODE 77)
endfunction()
