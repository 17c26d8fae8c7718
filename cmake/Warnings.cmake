# Warnings are errors in our own code; third-party targets are left alone.
function(qb_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion -Werror)
endfunction()
