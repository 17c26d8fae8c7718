// One decoded Thumb instruction: its size, its class and the few facts the board, its tests and
// the coming cycle model ask about. Plain data, with no engine and no disassembler behind it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace board {

// What an instruction does, in the classes the core's timing tells apart. Loads and stores that
// write the PC stay loads (see Instruction::writesPc).
enum class InstructionClass : std::uint8_t {
    DataProcessing,      // moves, arithmetic, logic, shifts, compares, bit fields, extends, SIMD
    Multiply,            // a 32-bit product
    MultiplyAccumulate,  // a 32-bit product added or subtracted (MLA, MLS, SMLAxy, ...)
    MultiplyLong,        // a 64-bit product, with or without accumulate (UMULL, SMLAL, ...)
    Divide,              // UDIV, SDIV
    Load,                // one register, or a pair (LDRD)
    Store,
    LoadMultiple,   // LDM, POP
    StoreMultiple,  // STM, PUSH
    Branch,         // B, BX, CBZ, CBNZ, TBB, TBH
    Call,           // BL, BLX
    IfThen,         // IT
    StatusAccess,   // MRS, MSR, CPS
    Barrier,        // DMB, DSB, ISB
    Hint,           // NOP, YIELD, SEV, DBG, PLD, PLI, CLREX
    Wait,           // WFI, WFE
    Exception,      // SVC, BKPT, UDF
    Coprocessor,    // an instruction for a coprocessor other than the FPU
    NotOnThisCore,  // Advanced SIMD: decodable, but not an instruction of this core
    // The floating-point unit (coprocessors 10 and 11):
    FpAddSubtract,         // VADD, VSUB, VABS, VNEG
    FpMultiply,            // VMUL, VNMUL
    FpMultiplyAccumulate,  // VMLA, VMLS, VNMLA, VNMLS, VFMA, VFMS, VFNMA, VFNMS
    FpDivide,
    FpSquareRoot,
    FpConvert,        // VCVT in all its forms, VRINT
    FpCompare,        // VCMP, VCMPE
    FpMove,           // VMOV between any registers, VMOV of an immediate
    FpStatusAccess,   // VMRS, VMSR
    FpLoad,           // VLDR
    FpStore,          // VSTR
    FpLoadMultiple,   // VLDM, VPOP
    FpStoreMultiple,  // VSTM, VPUSH
    FpOther,          // any other instruction of the floating-point unit
};

const char* toString(InstructionClass kind);

// The instructions that use the core's local exclusive monitor.
enum class ExclusiveAccess : std::uint8_t {
    None,
    Load,   // LDREX, LDREXB, LDREXH: opens the monitor
    Store,  // STREX, STREXB, STREXH: stores only while it is open, and closes it
    Clear,  // CLREX
};

// Where a load or store of core registers takes its address: base + (index << shift) + offset,
// or the base alone after the access when it is post-indexed. LDM, STM, PUSH and POP have only
// a base (SP for PUSH and POP).
struct MemoryOperand {
    unsigned base = 0;  // core register number, 0-15
    std::optional<unsigned> index;
    unsigned shift = 0;
    bool subtractIndex = false;
    std::int32_t offset = 0;
    bool postIndexed = false;
    // Bytes of each element moved: 1, 2 or 4 (a pair or a list moves words).
    unsigned elementBytes = 4;
};

struct Instruction {
    std::uint32_t address = 0;
    unsigned size = 0;  // bytes: 2 or 4
    InstructionClass kind = InstructionClass::DataProcessing;
    std::string mnemonic;  // as an assembler writes it, data types included: "vcvt.f32.u32"
    std::string operands;  // "s15, s15"
    // Carries a condition of its own (Bcc, CBZ, CBNZ). Decoded alone, an instruction cannot know
    // whether an IT block before it makes it conditional.
    bool conditional = false;
    // Writes the PC: every branch and call, and a load, POP or move into the PC.
    bool writesPc = false;
    // Works on double-precision values: arithmetic, compares and conversions on D registers,
    // and moves between a D register and a pair of core registers (not saves of D registers).
    bool doublePrecision = false;
    // Loads and stores: the registers moved, a D register counting as two.
    unsigned transfers = 0;
    // B, BL, CBZ, CBNZ: the address branched to.
    std::optional<std::uint32_t> target;
    // IT: how many of the instructions after it it makes conditional (1 to 4).
    unsigned itLength = 0;
    // UDIV, SDIV: the core register numbers (0-15) of the dividend and the divisor, whose values
    // set the divide's time.
    unsigned dividend = 0, divisor = 0;
    ExclusiveAccess exclusive = ExclusiveAccess::None;
    // A store-exclusive: the core register number of its status result (0 stored, 1 not).
    unsigned exclusiveStatus = 0;
    // MRS Rd, CONTROL: Rd, the core register the program reads CONTROL into.
    std::optional<unsigned> controlReadInto;
    // Writes PRIMASK, BASEPRI or FAULTMASK: MSR to one of them (BASEPRI_MAX included), or CPS.
    bool writesMasks = false;
    // Loads and stores of core registers (not of the FPU's): their address.
    std::optional<MemoryOperand> memory;

    bool wide() const { return size == 4; }
    // LDM, STM, PUSH, POP, LDRD, STRD: on this core their address must be word-aligned whatever
    // CCR.UNALIGN_TRP says.
    bool multiWord() const {
        return memory && (kind == InstructionClass::LoadMultiple ||
                          kind == InstructionClass::StoreMultiple || transfers == 2);
    }
    // An instruction of the floating-point unit, which CPACR must grant.
    bool floatingPoint() const { return kind >= InstructionClass::FpAddSubtract; }
};

}  // namespace board
