# Helpers that keep each subsystem's CMakeLists.txt a few lines long.

# vortelia_library(<name> [DEPS <targets>...])
# A static library vt_<name> from every .cpp in the calling directory and its
# sub-directories. Subsystems may depend on each other in cycles; CMake
# repeats static libraries on the link line for that.
function(vortelia_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(vt_${name} STATIC ${sources})
    target_include_directories(vt_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vt_${name} PUBLIC ${ARG_DEPS})
endfunction()

# vortelia_test(<name> LIBS <targets>... [ENV <VAR=value>...])
# One GoogleTest executable test_<name> from every .cpp in the calling
# directory; every test runs with a private config directory and knows the
# build's resources directory.
function(vortelia_test name)
    cmake_parse_arguments(ARG "" "" "LIBS;ENV" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(test_${name} ${sources})
    target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} vt_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    # The test discovery passes the properties through three rounds of list
    # expansion, each of which takes away one level of escaping; a plain
    # list would hand the tests only its first variable. Seven backslashes
    # leave exactly one escaped semicolon between the variables at the end.
    set(environment
        "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${name}"
        "VORTELIA_RESOURCES=${VORTELIA_RESOURCES_DIR}"
        "VORTELIA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
        ${ARG_ENV})
    list(JOIN environment "\\\\\\\\\\\\\\;" environment)
    gtest_discover_tests(test_${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${environment}"
        TEST_PREFIX "${name}.")
endfunction()

# vortelia_benchmark(<name> <sources>... LIBS <targets>...)
function(vortelia_benchmark name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    add_executable(bench_${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
