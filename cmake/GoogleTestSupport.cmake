# GoogleTest for every launcher build: the system's native libraries on the host, and the
# sources Debian ships in /usr/src/googletest compiled with the cross compiler elsewhere.
# Either way the targets GTest::gtest, GTest::gtest_main and GTest::gmock are defined.
if(CMAKE_CROSSCOMPILING)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    # SYSTEM quiets its headers in our code; its own sources are not ours to mend either (GCC 12
    # warns falsely about a string copy in them in the i386 build), so they build without warnings.
    foreach(library gtest gtest_main gmock gmock_main)
        if(TARGET ${library})
            target_compile_options(${library} PRIVATE -w)
        endif()
    endforeach()
    # googletest's own CMake defines the GTest:: aliases.
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)
