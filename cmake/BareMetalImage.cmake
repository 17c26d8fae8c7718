# qb_bare_metal_image(TARGET LINKER_SCRIPT): a Cortex-M image built from freestanding C++ with the
# given linker script and no library at all, as the firmware tree's images are.
function(qb_bare_metal_image target linker_script)
    set_target_properties(${target} PROPERTIES SUFFIX ".elf" LINK_DEPENDS "${linker_script}")
    qb_warnings(${target})
    target_compile_options(${target} PRIVATE
        # Freestanding C++: no exceptions, no RTTI, no run-time support for guarded statics or atexit.
        -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit
        # There is no library to call: keep loops as loops rather than calls to memcpy/memset.
        -fno-tree-loop-distribute-patterns
        -ffunction-sections -fdata-sections
        # Symbols and types for a debugger; the code is the same without.
        -g)
    target_link_options(${target} PRIVATE -nostdlib "-T${linker_script}" -Wl,--gc-sections)
endfunction()
