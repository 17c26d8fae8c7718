/* What every core test program shares: the architecture's system registers (ARMv7-M System
   Control Space and the floating-point extension's registers), the results array that both runs
   read at the end, and a way to write handlers that see their own entry state. */
#ifndef CORE_TEST_CORE_H
#define CORE_TEST_CORE_H

#include <stdint.h>

/* Raw register access: the only casts to volatile in the programs. */
#define REG32(address) (*(volatile uint32_t*)(address))
#define REG8(address) (*(volatile uint8_t*)(address))

/* System timer: 32-bit, read-write unless noted. */
#define SYST_CSR REG32(0xE000E010u)   /* control and status; COUNTFLAG clears on read */
#define SYST_RVR REG32(0xE000E014u)   /* reload value, 24 bits */
#define SYST_CVR REG32(0xE000E018u)   /* current value; any write clears it */
#define SYST_CALIB REG32(0xE000E01Cu) /* calibration, read-only, implementation-defined */
#define SYST_CSR_ENABLE (1u << 0)
#define SYST_CSR_TICKINT (1u << 1)
#define SYST_CSR_CLKSOURCE (1u << 2)
#define SYST_CSR_COUNTFLAG (1u << 16)

/* NVIC: 32-bit bit arrays, one bit per IRQ (word 0: IRQ 0-31); priorities by byte. */
#define NVIC_ISER0 REG32(0xE000E100u)           /* set-enable */
#define NVIC_ICER0 REG32(0xE000E180u)           /* clear-enable */
#define NVIC_ISPR0 REG32(0xE000E200u)           /* set-pending */
#define NVIC_ICPR0 REG32(0xE000E280u)           /* clear-pending */
#define NVIC_IABR0 REG32(0xE000E300u)           /* active, read-only */
#define NVIC_IPR(irq) REG8(0xE000E400u + (irq)) /* priority of an IRQ, 8-bit */
#define STIR REG32(0xE000EF00u)                 /* software trigger, write-only: the IRQ number */

/* System control block: 32-bit. */
#define CPUID REG32(0xE000ED00u) /* read-only */
#define ICSR REG32(0xE000ED04u)  /* interrupt control and state */
#define VTOR REG32(0xE000ED08u)  /* vector table offset */
#define AIRCR REG32(0xE000ED0Cu) /* application interrupt and reset control, keyed */
#define SCR REG32(0xE000ED10u)   /* system control (sleep) */
#define CCR REG32(0xE000ED14u)   /* configuration and control */
#define SHPR(exception) REG8(0xE000ED14u + (exception)) /* priority of system exception 4-15 */
#define SHCSR REG32(0xE000ED24u)                        /* system handler control and state */
#define CFSR REG32(0xE000ED28u)  /* configurable fault status, write-one-to-clear */
#define HFSR REG32(0xE000ED2Cu)  /* hard fault status, write-one-to-clear */
#define CPACR REG32(0xE000ED88u) /* coprocessor access control */

#define ICSR_VECTACTIVE_MASK 0x1FFu
#define ICSR_RETTOBASE (1u << 11)
#define ICSR_VECTPENDING_SHIFT 12
#define ICSR_VECTPENDING_MASK (0x1FFu << ICSR_VECTPENDING_SHIFT)
#define ICSR_ISRPENDING (1u << 22)
#define ICSR_PENDSTCLR (1u << 25)
#define ICSR_PENDSTSET (1u << 26)
#define ICSR_PENDSVCLR (1u << 27)
#define ICSR_PENDSVSET (1u << 28)
#define ICSR_NMIPENDSET (1u << 31)
#define AIRCR_VECTKEY (0x05FAu << 16) /* a write without it is ignored */
#define AIRCR_SYSRESETREQ (1u << 2)
#define AIRCR_PRIGROUP_SHIFT 8
#define SCR_SLEEPONEXIT (1u << 1)
#define CCR_UNALIGN_TRP (1u << 3)
#define CCR_DIV_0_TRP (1u << 4)
#define SHCSR_USGFAULTACT (1u << 3)
#define SHCSR_MEMFAULTENA (1u << 16)
#define SHCSR_BUSFAULTENA (1u << 17)
#define SHCSR_USGFAULTENA (1u << 18)
#define CPACR_CP10_CP11_FULL (0xFu << 20)
#define EXCEPTION_SVCALL 11
#define EXCEPTION_PENDSV 14
#define EXCEPTION_SYSTICK 15

/* Floating-point context control: 32-bit. */
#define FPCCR REG32(0xE000EF34u)  /* context control */
#define FPCAR REG32(0xE000EF38u)  /* address of the S0 slot of the frame being stacked lazily */
#define FPDSCR REG32(0xE000EF3Cu) /* FPSCR for a new context in a handler */
#define FPCCR_LSPACT (1u << 0)
#define FPCCR_LSPEN (1u << 30)
#define FPCCR_ASPEN (1u << 31)

/* Feature and media registers, read-only. */
#define ID_PFR0 REG32(0xE000ED40u) /* first of twelve consecutive words up to ID_ISAR4 */
#define MVFR0 REG32(0xE000EF40u)
#define MVFR1 REG32(0xE000EF44u)

/* Bit-band alias of the SRAM region: one word per bit of 0x20000000-0x200FFFFF. */
#define SRAM_BASE 0x20000000u
#define SRAM_BITBAND_BASE 0x22000000u
#define BITBAND_SRAM(address, bit) \
    REG32(SRAM_BITBAND_BASE + ((uint32_t)(address)-SRAM_BASE) * 32u + (bit)*4u)

/* The results both runs read at results_done: `record` appends a word. A word past the array's
   end is counted but not kept, so the harness sees the overflow. */
#define RESULT_SLOTS 64
extern volatile uint32_t results[RESULT_SLOTS];
extern volatile uint32_t results_count;
extern volatile uint32_t results_unexpected; /* first unexpected exception's number, else 0 */
void record(uint32_t value);
void results_done(void) __attribute__((noreturn));

/* Handler entry state, captured before the handler's own code touches the stack. */
struct entry_state {
    uint32_t msp, psp, ipsr, control, exc_return;
};

/* Defines handler `name` that stores its entry state in `name##_entry` and then tail-calls
   `body` (void body(void)), so body's return is the exception return. Only R0-R3 and R12,
   which the hardware stacked, are used before the body. */
#define HANDLER_WITH_ENTRY(name, body)              \
    volatile struct entry_state name##_entry;       \
    void body(void);                                \
    __attribute__((naked)) void name(void) {        \
        __asm volatile("movw r12, #:lower16:" #name \
                       "_entry\n"                   \
                       "movt r12, #:upper16:" #name \
                       "_entry\n"                   \
                       "mrs r0, msp\n"              \
                       "mrs r1, psp\n"              \
                       "mrs r2, ipsr\n"             \
                       "mrs r3, control\n"          \
                       "stm r12, {r0-r3}\n"         \
                       "str lr, [r12, #16]\n"       \
                       "b " #body "\n");            \
    }

/* Special registers. */
static inline uint32_t read_ipsr(void) {
    uint32_t v;
    __asm volatile("mrs %0, ipsr" : "=r"(v));
    return v;
}
static inline uint32_t read_control(void) {
    uint32_t v;
    __asm volatile("mrs %0, control" : "=r"(v));
    return v;
}
static inline uint32_t read_msp(void) {
    uint32_t v;
    __asm volatile("mrs %0, msp" : "=r"(v));
    return v;
}
static inline uint32_t read_basepri(void) {
    uint32_t v;
    __asm volatile("mrs %0, basepri" : "=r"(v));
    return v;
}
static inline void write_basepri(uint32_t v) {
    __asm volatile("msr basepri, %0\n isb" : : "r"(v) : "memory");
}
static inline void write_basepri_max(uint32_t v) {
    __asm volatile("msr basepri_max, %0\n isb" : : "r"(v) : "memory");
}
static inline void disable_irq(void) {
    __asm volatile("cpsid i" : : : "memory");
}
/* CPSIE followed by an ISB: a pending interrupt is taken by the end of the ISB. */
static inline void enable_irq(void) {
    __asm volatile("cpsie i\n isb" : : : "memory");
}
static inline void barrier(void) {
    __asm volatile("dsb\n isb" : : : "memory");
}

/* Enables IRQ `irq` (0-31) and makes it pending. */
static inline void pend_irq(unsigned irq) {
    NVIC_ISER0 = 1u << irq;
    NVIC_ISPR0 = 1u << irq;
    barrier();
}

#endif
