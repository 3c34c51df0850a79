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
# `<subsystem>_tests` builds all of that subsystem's test executables. A new test
# directory needs only its `qv_tests(<subsystem> LIBS ...)` line.
function(qv_tests subsystem)
  cmake_parse_arguments(QV "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT TARGET ${subsystem}_tests)
    add_custom_target(${subsystem}_tests)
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
