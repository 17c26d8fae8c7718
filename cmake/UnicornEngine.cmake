# The CPU engine the board runs on: Unicorn 2.1.1, compiled from Debian's own source package for
# the ARM target only, as a static library. Debian 12's packaged 2.0.1 sends every RAM store
# through the self-modifying-code check; 2.1 keeps stores to pages without translated code fast.
#
# scripts/fetch-engine-source.sh fetches and unpacks the sources (private apt configuration,
# signed index, pinned hash) into QB_ENGINE_CACHE; the engine is then configured, built and
# installed there at configure time, once per compiler: the host (sanitizer) and release trees
# share that one build, and a new build tree configures offline. The engine is third-party code:
# built with its own flags, without our warnings or sanitizers (only frame pointers, so the
# sanitizers' stack traces and profilers see through it), and its headers are SYSTEM includes.
#
# Defines the imported target qb::unicorn and, for the code that names them,
# UNICORN_INCLUDE_DIR (its headers) and UNICORN_LIBRARY (the target to link).

set(QB_ENGINE_CACHE "${CMAKE_SOURCE_DIR}/.cache/engine"
    CACHE PATH "Where the engine's sources from Debian's source package and its build are kept")
set(qb_engine_version 2.1.1)
set(qb_engine_source "${QB_ENGINE_CACHE}/unicorn-engine-${qb_engine_version}")
# One build per compiler; the build type and options below are the same for every tree.
set(qb_engine_build "${QB_ENGINE_CACHE}/build-${CMAKE_C_COMPILER_ID}-${CMAKE_C_COMPILER_VERSION}")
set(qb_engine_prefix "${qb_engine_build}/install")
set(qb_engine_library "${qb_engine_prefix}/lib/libunicorn.a")
set(qb_engine_stamp "${qb_engine_prefix}/.built")

# Runs one step of the engine's build, stopping the configure step with its log when it fails.
function(qb_engine_run what log)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_FILE "${log}" ERROR_FILE "${log}")
    if(NOT result EQUAL 0)
        file(READ "${log}" output)
        message(FATAL_ERROR "Engine: ${what} failed (${result}), see ${log}:\n${output}")
    endif()
endfunction()

function(qb_engine_build_once)
    file(MAKE_DIRECTORY "${QB_ENGINE_CACHE}")
    # Two trees configured at once must not build the engine side by side.
    file(LOCK "${QB_ENGINE_CACHE}/build.lock" GUARD FUNCTION TIMEOUT 1800)
    if(EXISTS "${qb_engine_stamp}")
        return()
    endif()
    qb_engine_run("fetching its sources" "${QB_ENGINE_CACHE}/fetch-step.log"
                  "${CMAKE_SOURCE_DIR}/scripts/fetch-engine-source.sh" "${QB_ENGINE_CACHE}")
    message(STATUS "Engine: building Unicorn ${qb_engine_version} (ARM only) once into ${qb_engine_build}")
    file(REMOVE_RECURSE "${qb_engine_build}")
    # A clean environment for its compiler: nothing of a tree's own flags reaches it.
    qb_engine_run("configuring" "${qb_engine_build}.configure.log"
        "${CMAKE_COMMAND}" -E env --unset=CFLAGS --unset=CXXFLAGS --unset=LDFLAGS
        "${CMAKE_COMMAND}" -S "${qb_engine_source}" -B "${qb_engine_build}/tree" -G Ninja
            "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}"
            -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_C_FLAGS=-fno-omit-frame-pointer
            "-DCMAKE_INSTALL_PREFIX=${qb_engine_prefix}"
            -DCMAKE_INSTALL_LIBDIR=lib
            -DBUILD_SHARED_LIBS=OFF
            -DUNICORN_ARCH=arm
            -DUNICORN_BUILD_TESTS=OFF
            -DUNICORN_INSTALL=ON)
    qb_engine_run("building" "${qb_engine_build}.build.log"
                  "${CMAKE_COMMAND}" --build "${qb_engine_build}/tree")
    qb_engine_run("installing" "${qb_engine_build}.install.log"
                  "${CMAKE_COMMAND}" --install "${qb_engine_build}/tree")
    file(TOUCH "${qb_engine_stamp}")
endfunction()

qb_engine_build_once()

find_package(Threads REQUIRED)
add_library(qb::unicorn STATIC IMPORTED GLOBAL)
set_target_properties(qb::unicorn PROPERTIES
    IMPORTED_LOCATION "${qb_engine_library}"
    # An imported target's headers are SYSTEM includes: our warnings-as-errors stop at them.
    INTERFACE_INCLUDE_DIRECTORIES "${qb_engine_prefix}/include"
    # What the engine's own pkg-config file lists as its private libraries.
    INTERFACE_LINK_LIBRARIES "Threads::Threads;m")
# Cache entries, as the find_* results they replace were, so every folder sees them.
set(UNICORN_INCLUDE_DIR "${qb_engine_prefix}/include" CACHE INTERNAL "The engine's headers")
set(UNICORN_LIBRARY qb::unicorn CACHE INTERNAL "The engine's static library, as a target")

# In a tree with LeakSanitizer, every executable that links the engine carries the suppression
# of the engine's own leak (board/engine/EngineLeaks.cpp), so the board and the tests exit cleanly
# however they are started. As object files among the engine's link items they reach each
# executable's link; a static library's member defining the hook would never be pulled in.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    add_library(qb_engine_leaks OBJECT "${CMAKE_SOURCE_DIR}/board/engine/EngineLeaks.cpp")
    qb_warnings(qb_engine_leaks)
    set_property(TARGET qb::unicorn APPEND PROPERTY
                 INTERFACE_LINK_LIBRARIES "$<TARGET_OBJECTS:qb_engine_leaks>")
    add_dependencies(qb::unicorn qb_engine_leaks)
endif()
