// Core instructions the image needs that C++ has no words for.
#pragma once

namespace cpu {

// Clears FAULTMASK with CPSIE F and does nothing else; the previous mask is neither read nor
// returned, since nobody uses it. GCC has no intrinsic of this name, and an identifier that starts
// with an underscore is reserved to the implementation at global scope: as an extern "C" function
// it would take the global link name another toolchain uses for its own intrinsic. Inside this
// namespace the name is ours, and always_inline keeps it the one instruction at the call site. The
// memory clobber keeps the compiler from moving the set-up's stores past it.
[[gnu::always_inline]] inline void _enable_interrupts() {
    asm volatile("cpsie f" ::: "memory");
}

// Branch to itself forever: the idle state and the end of every default handler. The empty asm
// statement is a side effect, so the compiler keeps the loop (an empty infinite loop may be assumed
// to end) and it compiles to a single "b ." that a debugger or the board recognises.
[[noreturn, gnu::always_inline]] inline void spinForever() {
    for (;;) {
        asm volatile("");
    }
}

// Returns the value unchanged, but the compiler can no longer see what it is. Used where a rewrite
// that gives the same number would change which instruction runs: the range of a shifted count
// (it would pick a signed conversion) and a power-of-two divisor (it would multiply by the
// inverse).
[[gnu::always_inline]] inline unsigned long opaque(unsigned long value) {
    asm("" : "+r"(value));
    return value;
}
[[gnu::always_inline]] inline float opaque(float value) {
    asm("" : "+t"(value));  // "t": a single-precision register
    return value;
}

}  // namespace cpu
