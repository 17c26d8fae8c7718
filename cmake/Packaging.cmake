# What each tree ships: `cmake --install` rules and a CPack archive per target, all named with
# the one project version. `./run package` builds them into dist/ and checks each.
#   linux-i386    launcher-<version>-linux-i386.tar.gz     static launcher, sample, README
#   windows-i686  launcher-<version>-windows-i686.zip      launcher.exe, sample, README
#   firmware      pulsetach-<version>-firmware.tar.gz      .elf .hex .bin .map, gdb commands, the
#                                                          host monitor, OpenOCD configuration, docs
#   host/release  pulseboard-<version>-linux-x86_64.tar.gz the board, its OpenOCD configuration, docs
# Every archive unpacks into one folder of its own name.

# The sample configuration in each system's own paths (Windows: drive letters, backslashes, CR-LF).
if(QB_TARGET STREQUAL "windows-i686")
    set(qb_sample_ini "${CMAKE_SOURCE_DIR}/examples/windows/launcher.ini")
else()
    set(qb_sample_ini "${CMAKE_SOURCE_DIR}/examples/installation/apps/demo/launcher.ini")
endif()

# A doc as an archive ships it: the tree's paths of what the archive holds become the archive's
# own (build/firmware/pulsetach.elf is pulsetach.elf there, scripts/openocd/ is openocd/), and a
# first line says that what is left (./run, tests/, build/) belongs to the source tree.
function(qb_install_archived_docs)
    foreach(doc IN LISTS ARGN)
        set(source "${CMAKE_SOURCE_DIR}/docs/${doc}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
        file(READ "${source}" text)
        string(REGEX REPLACE "build/[a-z0-9-]+/(board/|pulseboard/)?pulseboard([^/.a-z-])" "./pulseboard\\2"
                             text "${text}")
        string(REGEX REPLACE "build/(firmware|host/pulsetach-image)/pulsetach\\." "pulsetach." text "${text}")
        string(REPLACE "scripts/openocd/" "openocd/" text "${text}")
        string(REPLACE "scripts/gdb/" "gdb/" text "${text}")
        string(REPLACE "scripts/pulsetach-monitor" "pulsetach-monitor" text "${text}")
        string(REGEX REPLACE "^(# [^\n]*\n)" "\\1\n*As shipped in an archive: paths name the archive's files; `./run`, `tests/`, `build/` and\n`cmake/` are the source tree's.*\n" text "${text}")
        file(WRITE "${CMAKE_BINARY_DIR}/archived-docs/${doc}" "${text}")
        install(FILES "${CMAKE_BINARY_DIR}/archived-docs/${doc}" DESTINATION docs)
    endforeach()
endfunction()

if(QB_TARGET STREQUAL "linux-i386" OR QB_TARGET STREQUAL "windows-i686")
    install(TARGETS launcher RUNTIME DESTINATION .)
    install(FILES "${qb_sample_ini}" DESTINATION .)
    install(FILES "${CMAKE_SOURCE_DIR}/docs/packages/launcher.md" DESTINATION . RENAME README.md)
    set(CPACK_PACKAGE_NAME launcher)
    if(QB_TARGET STREQUAL "linux-i386")
        set(qb_package_system linux-i386)
        set(CPACK_GENERATOR TGZ)
    else()
        set(qb_package_system windows-i686)
        set(CPACK_GENERATOR ZIP)
    endif()
elseif(QB_TARGET STREQUAL "firmware")
    foreach(ending elf hex bin map)
        install(FILES "${CMAKE_BINARY_DIR}/pulsetach.${ending}" DESTINATION .)
    endforeach()
    install(FILES "${CMAKE_SOURCE_DIR}/scripts/gdb/pulsetach.py" DESTINATION gdb)
    # The host monitor that reads the firmware through OpenOCD while it runs.
    install(PROGRAMS "${CMAKE_SOURCE_DIR}/scripts/pulsetach-monitor" DESTINATION .)
    # With the board's OpenOCD configurations it reads the virtual board through, so the archive
    # holds everything its docs use.
    install(DIRECTORY "${CMAKE_SOURCE_DIR}/scripts/openocd/" DESTINATION openocd FILES_MATCHING PATTERN "*.cfg")
    qb_install_archived_docs(firmware.md debug-link.md)
    # Its dashboard (--web), with the chart library the page loads copied in from Debian's
    # libjs-chart.js, so that the page needs nothing from the network.
    install(DIRECTORY "${CMAKE_SOURCE_DIR}/scripts/pulsetach_web" DESTINATION .
            PATTERN "__pycache__" EXCLUDE)
    find_file(QB_CHART_JS chart.min.js PATHS /usr/share/javascript/chart.js NO_DEFAULT_PATH REQUIRED)
    install(FILES "${QB_CHART_JS}" DESTINATION pulsetach_web/page/vendor)
    install(FILES /usr/share/doc/libjs-chart.js/copyright DESTINATION pulsetach_web/page/vendor
            RENAME chart.js-copyright)
    install(FILES "${CMAKE_SOURCE_DIR}/docs/packages/pulsetach.md" DESTINATION . RENAME README.md)
    set(CPACK_PACKAGE_NAME pulsetach)
    set(qb_package_system firmware)
    set(CPACK_GENERATOR TGZ)
elseif(QB_TARGET STREQUAL "host" AND TARGET pulseboard)
    install(TARGETS pulseboard RUNTIME DESTINATION .)
    # OpenOCD's configuration for the board's JTAG port (pulseboard --jtag).
    install(DIRECTORY "${CMAKE_SOURCE_DIR}/scripts/openocd/" DESTINATION openocd FILES_MATCHING PATTERN "*.cfg")
    qb_install_archived_docs(board.md board-cli.md debug-link.md)
    install(FILES "${CMAKE_SOURCE_DIR}/docs/packages/pulseboard.md" DESTINATION . RENAME README.md)
    set(CPACK_PACKAGE_NAME pulseboard)
    set(qb_package_system linux-x86_64)
    set(CPACK_GENERATOR TGZ)
else()
    return()
endif()

set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${qb_package_system}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
# The source tree's own files are never packed, only what the install rules name.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
