# Builds the pulsetach firmware image from this same source tree in a nested build tree with the
# arm-none-eabi toolchain, so that host-side tests can read and run the real ELF.
#
# Defines:
#   pulsetach_image   target; depend on it (add_dependencies) before using the files below
#   PULSETACH_ELF     absolute path of the built pulsetach.elf
#   PULSETACH_BIN     absolute path of the raw flash image pulsetach.bin
#   SELFTEST_ELF      absolute path of the example test firmware selftest.elf, built alongside
#
# The nested tree is configured only with what the firmware needs: none of this tree's compiler or
# linker flags (the host's sanitizer flags among them) are handed on. It builds every time the
# host tree builds, so the image always matches the sources; with nothing changed that costs one
# ninja no-op.
include(ExternalProject)

set(PULSETACH_IMAGE_DIR "${CMAKE_BINARY_DIR}/pulsetach-image")
set(PULSETACH_ELF "${PULSETACH_IMAGE_DIR}/pulsetach.elf")
set(PULSETACH_BIN "${PULSETACH_IMAGE_DIR}/pulsetach.bin")
set(SELFTEST_ELF "${PULSETACH_IMAGE_DIR}/examples/selftest/selftest.elf")

ExternalProject_Add(pulsetach_image
    SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    BINARY_DIR "${PULSETACH_IMAGE_DIR}"
    PREFIX "${CMAKE_BINARY_DIR}/pulsetach-image-stamps"
    CMAKE_ARGS
        -DQB_TARGET=firmware
        "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/arm-none-eabi.cmake"
        -DCMAKE_BUILD_TYPE=MinSizeRel
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS "${PULSETACH_ELF}" "${PULSETACH_BIN}" "${SELFTEST_ELF}")
