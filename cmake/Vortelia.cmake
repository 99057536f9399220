# Helpers that keep each subsystem's CMakeLists.txt a few lines long.

# vortelia_library(<name> [DEPS <targets>...])
# A static library vt_<name> from every .cpp in the calling directory and its
# sub-directories. Subsystems are strictly layered, in the order
# VORTELIA_SUBSYSTEMS lists them (core, os, xml, net, res, gra, physic,
# world, menu, shell): a subsystem includes and links only itself and those
# before it. Where a lower one must call a higher one it owns a small
# interface the higher one implements. scripts/check-layering checks the
# includes; it runs as the test layering.Includes.
function(vortelia_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(vt_${name} STATIC ${sources})
    target_include_directories(vt_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vt_${name} PUBLIC ${ARG_DEPS})
endfunction()

# vortelia_test(<name> LIBS <targets>... [ENV <VAR=value>...] [LOCKS <names>...])
# One GoogleTest executable test_<name> from every .cpp in the calling
# directory; every test runs with a private config directory and knows the
# build's resources directory. LOCKS names ctest resource locks every test of
# the executable holds (udp43021 for tests that bind the game's port). The
# tests of an executable that links vt_testsupport_gl get the label draws.
function(vortelia_test name)
    cmake_parse_arguments(ARG "" "" "LIBS;ENV;LOCKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(test_${name} ${sources})
    target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} vt_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    vortelia_test_pch(test_${name})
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
    set(locks)
    if(ARG_LOCKS)
        list(JOIN ARG_LOCKS "\\\\\\\\\\\\\\;" locks)
        set(locks RESOURCE_LOCK "${locks}")
    endif()
    # Under the sanitizers a process that drew can meet the leak checker's
    # crash at exit (see scripts/test).
    set(labels)
    vortelia_links_to(draws test_${name} vt_testsupport_gl)
    if(draws)
        set(labels LABELS draws)
    endif()
    gtest_discover_tests(test_${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${environment}" ${locks} ${labels}
        TEST_PREFIX "${name}.")
endfunction()

# vortelia_links_to(<result> <target> <library>)
# Sets <result> to TRUE when <target> links <library>, directly or through
# a library that links it publicly (and so hands on its compile flags), to
# FALSE otherwise. Call it once the target's libraries are linked.
function(vortelia_links_to result target library)
    set(found FALSE)
    get_target_property(queue ${target} LINK_LIBRARIES)
    set(seen)
    while(queue)
        list(POP_FRONT queue lib)
        if(lib STREQUAL library)
            set(found TRUE)
            break()
        endif()
        # Generator expressions ($<LINK_ONLY:...>) hand on nothing.
        if(NOT TARGET ${lib} OR lib IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${lib})
        get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
        if(links)
            list(APPEND queue ${links})
        endif()
    endwhile()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

# vortelia_test_pch(<target>)
# Compiles the target's sources against the test suite's precompiled
# GoogleTest header (tests/CMakeLists.txt): the one made with SDL's flags
# when the target links SDL, the plain one otherwise. Call it once the
# target's libraries are linked. A header made with other macros than the
# target's would not be used (-Winvalid-pch says so), the sources compiling
# as without it.
function(vortelia_test_pch target)
    if(NOT TARGET vt_testpch)
        return()
    endif()
    vortelia_links_to(sdl ${target} PkgConfig::SDL)
    if(sdl)
        target_precompile_headers(${target} REUSE_FROM vt_testpch_sdl)
    else()
        target_precompile_headers(${target} REUSE_FROM vt_testpch)
    endif()
endfunction()

# vortelia_benchmark(<name> <sources>... LIBS <targets>...)
function(vortelia_benchmark name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    add_executable(bench_${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# vortelia_add_subdirectories([EXCEPT <names>...])
# Adds every folder of the calling directory that has a CMakeLists.txt, so
# a new test, benchmark or tool folder joins the build by being created.
function(vortelia_add_subdirectories)
    cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
    file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(dir ${dirs})
        get_filename_component(name ${dir} NAME)
        if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt AND NOT name IN_LIST ARG_EXCEPT)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# vortelia_compile_model(<target> <input.vtlmprep> <output.vtlm>
#                        [DEPENDS <files>...] [NO_RESOURCES])
# Compiles a model description into a binary model at build time with the
# model compiler (tools/vtlmc). A relative input is taken from the calling
# source directory, a relative output goes into the resources directory.
# DEPENDS names the OBJ and MTL files the description reads, so that editing
# them rebuilds the model. The target joins `resources` when that target
# exists, unless NO_RESOURCES is given.
function(vortelia_compile_model target input output)
    cmake_parse_arguments(ARG "NO_RESOURCES" "" "DEPENDS" ${ARGN})
    get_filename_component(in "${input}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(DEFINED VORTELIA_RESOURCES_DIR)
        set(base "${VORTELIA_RESOURCES_DIR}")
    else()
        set(base "${CMAKE_CURRENT_BINARY_DIR}")
    endif()
    get_filename_component(out "${output}" ABSOLUTE BASE_DIR "${base}")
    get_filename_component(out_dir "${out}" DIRECTORY)
    set(deps)
    foreach(dep ${ARG_DEPENDS})
        get_filename_component(dep "${dep}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND deps "${dep}")
    endforeach()
    add_custom_command(OUTPUT "${out}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
        COMMAND $<TARGET_FILE:vtlmc> compile "${in}" "${out}"
        DEPENDS vtlmc "${in}" ${deps}
        COMMENT "Compiling model ${output}"
        VERBATIM)
    add_custom_target(${target} DEPENDS "${out}")
    if(TARGET resources AND NOT ARG_NO_RESOURCES)
        add_dependencies(resources ${target})
    endif()
endfunction()

# vortelia_fuzz(<name> SOURCES <files>... LIBS <targets>... SEEDS <lines>...)
# A fuzz target fuzz_<name>: its sources define LLVMFuzzerTestOneInput
# (tests/fuzz/FuzzTarget.h), which hands one input of untrusted bytes to the
# code under test. SEEDS are the lines of its seed list (see
# tests/fuzz/FuzzSeeds.h), written to <build>/fuzz/<name>.seeds. In the clang
# fuzz build (VORTELIA_FUZZ, run by scripts/fuzz) the target links
# libFuzzer. In the GCC builds it links a replay main instead, and the test
# fuzz.<name>.Seeds runs every seed through it once: the target keeps
# compiling against the code it drives and the seeds keep loading soundly.
function(vortelia_fuzz name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
    add_executable(fuzz_${name} ${ARG_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS} vt_fuzzseeds)
    # Seeds come from the built content too.
    add_dependencies(fuzz_${name} resources)
    set(seed_list ${CMAKE_BINARY_DIR}/fuzz/${name}.seeds)
    list(JOIN ARG_SEEDS "\n" lines)
    file(WRITE ${seed_list} "${lines}\n")
    if(VORTELIA_FUZZ)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzReplay.cpp)
        add_test(NAME fuzz.${name}.Seeds COMMAND fuzz_${name} ${seed_list})
        set_tests_properties(fuzz.${name}.Seeds PROPERTIES ENVIRONMENT
            "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/fuzz_${name};VORTELIA_RESOURCES=${VORTELIA_RESOURCES_DIR};VORTELIA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
    endif()
endfunction()
