# Boost.Filesystem for the MinGW tree. Debian ships Boost binaries only for Linux, so this tree
# compiles the library itself: the sources come from Debian's own source package of the very version
# whose headers are installed (libboostX.Y-dev), the headers are those installed ones. Only the
# Filesystem sources are compiled; Boost.System is header-only in this version.
#
# The sources are fetched once with `apt-get source --download-only` (needs a deb-src entry, which
# `./run setup` adds) and only libs/filesystem/src is kept, with Debian's patches to it applied, in
# QB_BOOST_SOURCE_CACHE outside the build tree, so a new build tree configures offline.
#
# Defines: Boost::headers, Boost::system (header-only) and Boost::filesystem (static).

set(QB_BOOST_SOURCE_CACHE "${CMAKE_SOURCE_DIR}/.cache/boost-source"
    CACHE PATH "Where the Boost.Filesystem sources from Debian's source package are kept")
set(QB_BOOST_HEADERS "/usr/include/boost" CACHE PATH "Debian's Boost headers (libboostX.Y-dev)")

# Reads "X.Y" from the installed headers' version.hpp.
function(qb_boost_header_version out_var)
    if(NOT EXISTS "${QB_BOOST_HEADERS}/version.hpp")
        message(FATAL_ERROR "Boost headers not found in ${QB_BOOST_HEADERS}: install libboost1.74-dev "
                            "(./run setup)")
    endif()
    file(STRINGS "${QB_BOOST_HEADERS}/version.hpp" line REGEX "^#define BOOST_VERSION [0-9]+")
    string(REGEX REPLACE "^#define BOOST_VERSION ([0-9]+).*" "\\1" number "${line}")
    math(EXPR major "${number} / 100000")
    math(EXPR minor "${number} / 100 % 1000")
    set(${out_var} "${major}.${minor}" PARENT_SCOPE)
endfunction()

# Runs a command in a folder and stops the configure step with its output when it fails.
function(qb_boost_run what dir)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}" RESULT_VARIABLE result
                    OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Boost for MinGW: ${what} failed (${result}):\n${output}")
    endif()
endfunction()

# Fetches Debian's source package <source_package>=<version> and leaves its libs/filesystem/src,
# patched as Debian patches it, in <dest>.
function(qb_boost_fetch_filesystem_sources source_package version dest)
    set(work "${dest}.download")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}/tree")
    message(STATUS "Boost for MinGW: fetching Debian's source package ${source_package} ${version}")
    qb_boost_run("apt-get source (is there a deb-src entry? ./run setup adds one)" "${work}"
                 apt-get source --download-only "${source_package}=${version}")
    file(GLOB orig "${work}/${source_package}_*.orig.tar.*")
    file(GLOB debian "${work}/${source_package}_*.debian.tar.*")
    if(NOT orig OR NOT debian)
        message(FATAL_ERROR "Boost for MinGW: no .orig and .debian tarballs in ${work}")
    endif()
    # Only the Filesystem sources leave the upstream tarball; the whole tree would take ~460 MB.
    qb_boost_run("extracting libs/filesystem/src" "${work}/tree" tar -xf "${orig}" --strip-components=1
                 --wildcards "*/libs/filesystem/src/*")
    qb_boost_run("extracting the Debian patches" "${work}/tree" tar -xf "${debian}" debian/patches)
    # Debian's patches that touch the Filesystem sources, in the series' order.
    file(STRINGS "${work}/tree/debian/patches/series" series REGEX "^[^#]")
    foreach(entry IN LISTS series)
        string(REGEX REPLACE "[ \t].*" "" patch_name "${entry}")
        set(patch_file "${work}/tree/debian/patches/${patch_name}")
        file(STRINGS "${patch_file}" touched REGEX "^\\+\\+\\+ [^/]+/libs/filesystem/src/")
        if(touched)
            qb_boost_run("applying Debian's ${patch_name}" "${work}/tree" patch -p1 --batch --quiet
                         -i "${patch_file}")
        endif()
    endforeach()
    file(REMOVE_RECURSE "${dest}")
    file(MAKE_DIRECTORY "${dest}")
    file(COPY "${work}/tree/libs/filesystem/src/" DESTINATION "${dest}")
    file(REMOVE_RECURSE "${work}")
endfunction()

qb_boost_header_version(qb_boost_version)
set(qb_boost_dev_package "libboost${qb_boost_version}-dev")
execute_process(COMMAND dpkg-query -W -f=\${Version}\\n "${qb_boost_dev_package}" RESULT_VARIABLE result
                OUTPUT_VARIABLE qb_boost_package_version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR qb_boost_package_version STREQUAL "")
    message(FATAL_ERROR "Boost for MinGW: ${qb_boost_dev_package} is not installed (./run setup)")
endif()
# With the multiarch packages installed side by side dpkg-query prints one line per architecture.
string(REGEX REPLACE "\n.*" "" qb_boost_package_version "${qb_boost_package_version}")

set(qb_boost_src "${QB_BOOST_SOURCE_CACHE}/boost${qb_boost_version}_${qb_boost_package_version}/libs/filesystem/src")
if(NOT EXISTS "${qb_boost_src}/operations.cpp")
    qb_boost_fetch_filesystem_sources("boost${qb_boost_version}" "${qb_boost_package_version}" "${qb_boost_src}")
endif()

# The MinGW compiler must not see /usr/include (glibc's headers), so Boost's headers are offered
# through a folder that holds nothing but a link to them.
set(qb_boost_include "${CMAKE_BINARY_DIR}/boost-include")
file(MAKE_DIRECTORY "${qb_boost_include}")
file(CREATE_LINK "${QB_BOOST_HEADERS}" "${qb_boost_include}/boost" SYMBOLIC)

add_library(qb_boost_headers INTERFACE)
target_include_directories(qb_boost_headers SYSTEM INTERFACE "${qb_boost_include}")
# Static linking throughout; the auto-link pragmas are for other compilers anyway.
target_compile_definitions(qb_boost_headers INTERFACE BOOST_ALL_NO_LIB BOOST_FILESYSTEM_STATIC_LINK=1
                                                      BOOST_SYSTEM_STATIC_LINK=1)
add_library(Boost::headers ALIAS qb_boost_headers)
add_library(Boost::system ALIAS qb_boost_headers)

file(GLOB qb_boost_filesystem_sources CONFIGURE_DEPENDS "${qb_boost_src}/*.cpp")
add_library(qb_boost_filesystem STATIC ${qb_boost_filesystem_sources})
target_include_directories(qb_boost_filesystem PRIVATE "${qb_boost_src}")
# BCrypt is what Boost's own build picks for Windows when the SDK has it (unique_path's random bytes).
target_compile_definitions(qb_boost_filesystem PRIVATE BOOST_FILESYSTEM_SOURCE BOOST_FILESYSTEM_HAS_BCRYPT)
# Third-party code: compiled as upstream ships it, without our warnings.
target_compile_options(qb_boost_filesystem PRIVATE -w)
target_link_libraries(qb_boost_filesystem PUBLIC qb_boost_headers bcrypt)
add_library(Boost::filesystem ALIAS qb_boost_filesystem)
