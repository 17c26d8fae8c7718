/*
 * Turns the bytes of one Thumb instruction into an Instruction record, by letting capstone
 * disassemble it and then sorting its numeric id into a class. The constructor opens a capstone
 * handle with detail switched on, and decode() depends on that because it reads groups and
 * operands. decode() settles the class early, since the transfer count, memory operand, divide
 * registers and IT length are chosen by it. CONTROL reads and mask writes are recognised from the
 * raw halfwords instead. The helpers keep no state, so the handle is all that one call shares with
 * the next.
 */
#include "board/decode/ThumbDecoder.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

namespace board {
namespace {

using Class = InstructionClass;

// Capstone hands out ids as plain unsigned numbers; the cast brings one to the enum type of the
// list, so that like is compared with like.
bool isOneOf(unsigned id, std::initializer_list<arm_insn> ids) {
    return std::find(ids.begin(), ids.end(), static_cast<arm_insn>(id)) != ids.end();
}

// Only the first groups_count entries of the array are filled in, so the search has to end there
// and not at the array's end.
bool inGroup(const cs_detail& detail, arm_insn_group group) {
    return std::find(detail.groups, detail.groups + detail.groups_count, group) !=
           detail.groups + detail.groups_count;
}

// One matching group is enough. NEON is absent from the list because decode() tests for it first
// and never asks this about an instruction in that group.
bool isFpuInstruction(const cs_detail& detail) {
    for (arm_insn_group group :
         {ARM_GRP_VFP2, ARM_GRP_VFP3, ARM_GRP_VFP4, ARM_GRP_FPARMV8, ARM_GRP_DPVFP}) {
        if (inGroup(detail, group)) return true;
    }
    return false;
}

// Sorts by id alone, so operands play no part: vmov is FpMove whether it copies a register, loads
// a constant or crosses to a core register. Call it only for an id that isFpuInstruction() has
// accepted; an integer id would come back as FpOther.
Class fpuClass(unsigned id) {
    if (isOneOf(id, {ARM_INS_VADD, ARM_INS_VSUB, ARM_INS_VABS, ARM_INS_VNEG})) {
        return Class::FpAddSubtract;
    }
    if (isOneOf(id, {ARM_INS_VMUL, ARM_INS_VNMUL})) return Class::FpMultiply;
    if (isOneOf(id, {ARM_INS_VMLA, ARM_INS_VMLS, ARM_INS_VNMLA, ARM_INS_VNMLS, ARM_INS_VFMA,
                     ARM_INS_VFMS, ARM_INS_VFNMA, ARM_INS_VFNMS})) {
        return Class::FpMultiplyAccumulate;
    }
    if (id == ARM_INS_VDIV) return Class::FpDivide;
    if (id == ARM_INS_VSQRT) return Class::FpSquareRoot;
    if (isOneOf(id,
                {ARM_INS_VCVT, ARM_INS_VCVTA, ARM_INS_VCVTB, ARM_INS_VCVTM, ARM_INS_VCVTN,
                 ARM_INS_VCVTP, ARM_INS_VCVTT, ARM_INS_VCVTR, ARM_INS_VRINTA, ARM_INS_VRINTM,
                 ARM_INS_VRINTN, ARM_INS_VRINTP, ARM_INS_VRINTR, ARM_INS_VRINTX, ARM_INS_VRINTZ})) {
        return Class::FpConvert;
    }
    if (isOneOf(id, {ARM_INS_VCMP, ARM_INS_VCMPE})) return Class::FpCompare;
    if (id == ARM_INS_VMOV) return Class::FpMove;
    if (isOneOf(id, {ARM_INS_VMRS, ARM_INS_VMSR})) return Class::FpStatusAccess;
    if (id == ARM_INS_VLDR) return Class::FpLoad;
    if (id == ARM_INS_VSTR) return Class::FpStore;
    if (isOneOf(id, {ARM_INS_VLDMIA, ARM_INS_VLDMDB, ARM_INS_VPOP})) return Class::FpLoadMultiple;
    if (isOneOf(id, {ARM_INS_VSTMIA, ARM_INS_VSTMDB, ARM_INS_VPUSH})) {
        return Class::FpStoreMultiple;
    }
    // A floating-point instruction without a list of its own, such as vsel, is still reported as
    // floating point.
    return Class::FpOther;
}

// The lists share no id, so their order does not affect the result. The id says nothing of the
// destination: "ldr pc, ..." stays a load and "pop {pc}" a load multiple, and writesPc() is what
// reveals the jump.
Class integerClass(unsigned id) {
    if (id == ARM_INS_MUL ||
        isOneOf(id, {ARM_INS_SMULBB, ARM_INS_SMULBT, ARM_INS_SMULTB, ARM_INS_SMULTT, ARM_INS_SMULWB,
                     ARM_INS_SMULWT, ARM_INS_SMMUL, ARM_INS_SMMULR, ARM_INS_SMUAD, ARM_INS_SMUADX,
                     ARM_INS_SMUSD, ARM_INS_SMUSDX})) {
        return Class::Multiply;
    }
    if (isOneOf(id, {ARM_INS_MLA, ARM_INS_MLS, ARM_INS_SMLABB, ARM_INS_SMLABT, ARM_INS_SMLATB,
                     ARM_INS_SMLATT, ARM_INS_SMLAWB, ARM_INS_SMLAWT, ARM_INS_SMMLA, ARM_INS_SMMLAR,
                     ARM_INS_SMMLS, ARM_INS_SMMLSR, ARM_INS_SMLAD, ARM_INS_SMLADX, ARM_INS_SMLSD,
                     ARM_INS_SMLSDX, ARM_INS_USADA8})) {
        return Class::MultiplyAccumulate;
    }
    // Accumulating forms such as umlal belong here and not with MultiplyAccumulate: what counts is
    // the 64-bit result in two registers.
    if (isOneOf(id, {ARM_INS_UMULL, ARM_INS_SMULL, ARM_INS_UMLAL, ARM_INS_SMLAL, ARM_INS_UMAAL,
                     ARM_INS_SMLALBB, ARM_INS_SMLALBT, ARM_INS_SMLALTB, ARM_INS_SMLALTT,
                     ARM_INS_SMLALD, ARM_INS_SMLALDX, ARM_INS_SMLSLD, ARM_INS_SMLSLDX})) {
        return Class::MultiplyLong;
    }
    if (isOneOf(id, {ARM_INS_UDIV, ARM_INS_SDIV})) return Class::Divide;
    if (isOneOf(id, {ARM_INS_LDR, ARM_INS_LDRB, ARM_INS_LDRH, ARM_INS_LDRSB, ARM_INS_LDRSH,
                     ARM_INS_LDRD, ARM_INS_LDRT, ARM_INS_LDRBT, ARM_INS_LDRHT, ARM_INS_LDRSBT,
                     ARM_INS_LDRSHT, ARM_INS_LDREX, ARM_INS_LDREXB, ARM_INS_LDREXH})) {
        return Class::Load;
    }
    if (isOneOf(id,
                {ARM_INS_STR, ARM_INS_STRB, ARM_INS_STRH, ARM_INS_STRD, ARM_INS_STRT, ARM_INS_STRBT,
                 ARM_INS_STRHT, ARM_INS_STREX, ARM_INS_STREXB, ARM_INS_STREXH})) {
        return Class::Store;
    }
    if (isOneOf(id, {ARM_INS_LDM, ARM_INS_LDMDB, ARM_INS_POP})) return Class::LoadMultiple;
    if (isOneOf(id, {ARM_INS_STM, ARM_INS_STMDB, ARM_INS_PUSH})) return Class::StoreMultiple;
    if (isOneOf(id, {ARM_INS_B, ARM_INS_BX, ARM_INS_CBZ, ARM_INS_CBNZ, ARM_INS_TBB, ARM_INS_TBH})) {
        return Class::Branch;
    }
    if (isOneOf(id, {ARM_INS_BL, ARM_INS_BLX})) return Class::Call;
    if (id == ARM_INS_IT) return Class::IfThen;
    if (isOneOf(id, {ARM_INS_MRS, ARM_INS_MSR, ARM_INS_CPS})) return Class::StatusAccess;
    if (isOneOf(id, {ARM_INS_DMB, ARM_INS_DSB, ARM_INS_ISB})) return Class::Barrier;
    // clrex is classed as a hint, but decode() also marks it as ExclusiveAccess::Clear, so a hint
    // is not always without effect.
    if (isOneOf(id, {ARM_INS_NOP, ARM_INS_YIELD, ARM_INS_SEV, ARM_INS_HINT, ARM_INS_DBG,
                     ARM_INS_PLD, ARM_INS_PLI, ARM_INS_CLREX})) {
        return Class::Hint;
    }
    if (isOneOf(id, {ARM_INS_WFI, ARM_INS_WFE})) return Class::Wait;
    if (isOneOf(id, {ARM_INS_SVC, ARM_INS_BKPT, ARM_INS_UDF})) return Class::Exception;
    if (isOneOf(id, {ARM_INS_CDP, ARM_INS_CDP2, ARM_INS_LDC, ARM_INS_LDCL, ARM_INS_LDC2,
                     ARM_INS_LDC2L, ARM_INS_STC, ARM_INS_STCL, ARM_INS_STC2, ARM_INS_STC2L,
                     ARM_INS_MCR, ARM_INS_MCR2, ARM_INS_MCRR, ARM_INS_MCRR2, ARM_INS_MRC,
                     ARM_INS_MRC2, ARM_INS_MRRC, ARM_INS_MRRC2})) {
        return Class::Coprocessor;
    }
    // Every id not listed above ends here, add, mov and cmp among them. An id that needs a class
    // of its own must be added to a list, as nothing reports its absence.
    return Class::DataProcessing;
}

// Relies on capstone numbering D0 to D31 without a gap.
bool isDoubleRegister(int reg) {
    return reg >= ARM_REG_D0 && reg <= ARM_REG_D31;
}

// SP, LR and PC are tested one by one because capstone's ids for them lie outside the run from R0
// to R12.
bool isCoreRegister(int reg) {
    return (reg >= ARM_REG_R0 && reg <= ARM_REG_R12) || reg == ARM_REG_SP || reg == ARM_REG_LR ||
           reg == ARM_REG_PC;
}

// A core register's number, 0-15; -1 for any other register.
int coreRegisterNumber(int reg) {
    // The ids of R0 to R12 are consecutive, so the distance from R0 is the number: R7 gives 7.
    if (reg >= ARM_REG_R0 && reg <= ARM_REG_R12) return reg - ARM_REG_R0;
    if (reg == ARM_REG_SP) return 13;
    if (reg == ARM_REG_LR) return 14;
    if (reg == ARM_REG_PC) return 15;
    return -1;
}

// The registers a load or store moves; the base register of a multiple transfer is no transfer.
unsigned transfers(unsigned id, const cs_arm& arm, Class kind) {
    // The count is in 32-bit words, so a byte load counts as 1 as well. The status register of a
    // strex is not data and is not counted.
    if (kind == Class::Load || kind == Class::Store) {
        return isOneOf(id, {ARM_INS_LDRD, ARM_INS_STRD}) ? 2 : 1;
    }
    // These forms name their base as operand 0, while push, pop, vpush and vpop imply sp and list
    // nothing but data. "ldm r0!, {r1, r2, r3}" has four operands, is counted from index 1 and
    // gives 3; "push {r4, lr}" is counted from 0 and gives 2.
    const bool hasBase =
        isOneOf(id, {ARM_INS_LDM, ARM_INS_LDMDB, ARM_INS_STM, ARM_INS_STMDB, ARM_INS_VLDMIA,
                     ARM_INS_VLDMDB, ARM_INS_VSTMIA, ARM_INS_VSTMDB});
    unsigned count = 0;
    for (int index = hasBase ? 1 : 0; index < arm.op_count; ++index) {
        const cs_arm_op& operand = arm.operands[index];
        // A D register holds two words: "vpush {d8, d9}" gives 4.
        if (operand.type == ARM_OP_REG) count += isDoubleRegister(operand.reg) ? 2u : 1u;
    }
    return count;
}

// The size of one transfer, not of the whole access: ldrd falls through to 4 and, with its 2
// transfers, covers 8 bytes. The multiples get 4 too.
unsigned elementBytes(unsigned id) {
    if (isOneOf(id, {ARM_INS_LDRB, ARM_INS_LDRSB, ARM_INS_STRB, ARM_INS_LDRBT, ARM_INS_LDRSBT,
                     ARM_INS_STRBT, ARM_INS_LDREXB, ARM_INS_STREXB})) {
        return 1;
    }
    if (isOneOf(id, {ARM_INS_LDRH, ARM_INS_LDRSH, ARM_INS_STRH, ARM_INS_LDRHT, ARM_INS_LDRSHT,
                     ARM_INS_STRHT, ARM_INS_LDREXH, ARM_INS_STREXH})) {
        return 2;
    }
    return 4;
}

// The address of a load or store of core registers. A post-indexed access shows its offset as
// an operand after the memory operand; the access itself uses the base alone.
std::optional<MemoryOperand> memoryOperand(unsigned id, const cs_arm& arm, Class kind) {
    MemoryOperand memory;
    memory.elementBytes = elementBytes(id);
    if (kind == Class::LoadMultiple || kind == Class::StoreMultiple) {
        // push and pop have no base operand to read, so sp is filled in by its number. Only the
        // base is recorded for a multiple transfer; that push and ldmdb work downward from it has
        // to be taken from the instruction itself.
        if (isOneOf(id, {ARM_INS_PUSH, ARM_INS_POP})) {
            memory.base = 13;
            return memory;
        }
        // Operand 0 is the base here, the same layout that transfers() relies on when it skips
        // that operand.
        if (arm.op_count == 0 || arm.operands[0].type != ARM_OP_REG) return std::nullopt;
        const int base = coreRegisterNumber(arm.operands[0].reg);
        if (base < 0) return std::nullopt;
        memory.base = static_cast<unsigned>(base);
        return memory;
    }
    for (int at = 0; at < arm.op_count; ++at) {
        const cs_arm_op& operand = arm.operands[at];
        if (operand.type != ARM_OP_MEM) continue;
        const int base = coreRegisterNumber(static_cast<int>(operand.mem.base));
        // pc is a valid base and gives 15, as in a literal load. A base outside the core registers
        // leaves the caller without an address instead of a wrong one.
        if (base < 0) return std::nullopt;
        memory.base = static_cast<unsigned>(base);
        // Without an index register the index, shift and sign keep their defaults. For "[r1, r2,
        // lsl #2]" the base is 1, the index 2 and the shift 2.
        if (operand.mem.index != ARM_REG_INVALID) {
            const int index = coreRegisterNumber(static_cast<int>(operand.mem.index));
            if (index < 0) return std::nullopt;
            memory.index = static_cast<unsigned>(index);
            memory.shift = static_cast<unsigned>(operand.mem.lshift);
            // Capstone marks a subtracted index register with a scale of -1.
            memory.subtractIndex = operand.mem.scale < 0;
        }
        memory.offset = operand.mem.disp;
        // "ldr r0, [r1], #4" has three operands with the memory operand at 1, and 1 + 1 < 3 makes
        // it post-indexed. In "ldr r0, [r1, #4]" the memory operand is the last, 1 + 1 < 2 fails,
        // and the 4 is in the offset.
        memory.postIndexed = at + 1 < arm.op_count;
        return memory;
    }
    return std::nullopt;
}

// Recognises a move such as "vmov d0, r0, r1" by its mix of a D register and a core register, in
// either direction. decode() then counts it as double precision whether or not capstone puts it in
// the double-precision group.
bool movesPairToDouble(unsigned id, const cs_arm& arm) {
    if (id != ARM_INS_VMOV) return false;
    bool doubleRegister = false, coreRegister = false;
    for (int index = 0; index < arm.op_count; ++index) {
        if (arm.operands[index].type != ARM_OP_REG) continue;
        doubleRegister = doubleRegister || isDoubleRegister(arm.operands[index].reg);
        coreRegister = coreRegister || isCoreRegister(arm.operands[index].reg);
    }
    return doubleRegister && coreRegister;
}

// Branches and calls are answered from the class, a conditional one included, although it may fall
// through. For the rest capstone lists the registers written, which catches "pop {r4, pc}" and
// "mov pc, lr"-like forms.
bool writesPc(csh handle, const cs_insn& insn, Class kind) {
    if (kind == Class::Branch || kind == Class::Call) return true;
    cs_regs read{}, written{};
    std::uint8_t readCount = 0, writtenCount = 0;
    // If capstone cannot tell the registers, the instruction counts as one that leaves pc alone.
    if (cs_regs_access(handle, &insn, read, &readCount, written, &writtenCount) != CS_ERR_OK) {
        return false;
    }
    return std::find(written, written + writtenCount, ARM_REG_PC) != written + writtenCount;
}

// cs_free() needs the number of instructions that cs_disasm() returned, so the deleter carries it
// along with the pointer.
struct InsnDeleter {
    std::size_t count;
    void operator()(cs_insn* insn) const { cs_free(insn, count); }
};

}  // namespace

// The switch has no default, which lets a compiler warn when a new enumerator lacks a text;
// "unknown" is left for values outside those listed. The texts are literals, so the caller never
// frees them. The one for FpAddSubtract also stands for vabs and vneg.
const char* toString(InstructionClass kind) {
    switch (kind) {
        case Class::DataProcessing:
            return "data processing";
        case Class::Multiply:
            return "multiply";
        case Class::MultiplyAccumulate:
            return "multiply-accumulate";
        case Class::MultiplyLong:
            return "long multiply";
        case Class::Divide:
            return "divide";
        case Class::Load:
            return "load";
        case Class::Store:
            return "store";
        case Class::LoadMultiple:
            return "load multiple";
        case Class::StoreMultiple:
            return "store multiple";
        case Class::Branch:
            return "branch";
        case Class::Call:
            return "call";
        case Class::IfThen:
            return "if-then";
        case Class::StatusAccess:
            return "status access";
        case Class::Barrier:
            return "barrier";
        case Class::Hint:
            return "hint";
        case Class::Wait:
            return "wait";
        case Class::Exception:
            return "exception";
        case Class::Coprocessor:
            return "coprocessor";
        case Class::NotOnThisCore:
            return "not on this core";
        case Class::FpAddSubtract:
            return "floating-point add";
        case Class::FpMultiply:
            return "floating-point multiply";
        case Class::FpMultiplyAccumulate:
            return "floating-point multiply-accumulate";
        case Class::FpDivide:
            return "floating-point divide";
        case Class::FpSquareRoot:
            return "floating-point square root";
        case Class::FpConvert:
            return "floating-point convert";
        case Class::FpCompare:
            return "floating-point compare";
        case Class::FpMove:
            return "floating-point move";
        case Class::FpStatusAccess:
            return "floating-point status access";
        case Class::FpLoad:
            return "floating-point load";
        case Class::FpStore:
            return "floating-point store";
        case Class::FpLoadMultiple:
            return "floating-point load multiple";
        case Class::FpStoreMultiple:
            return "floating-point store multiple";
        case Class::FpOther:
            return "floating-point other";
    }
    return "unknown";
}

// The handle stays in a local until both steps have succeeded, and only then becomes the member.
ThumbDecoder::ThumbDecoder() {
    csh handle = 0;
    const cs_err opened =
        cs_open(CS_ARCH_ARM, static_cast<cs_mode>(CS_MODE_THUMB | CS_MODE_MCLASS), &handle);
    if (opened != CS_ERR_OK) {
        throw std::runtime_error(std::string("capstone: cs_open (Arm Thumb, M-class) failed: ") +
                                 cs_strerror(opened));
    }
    // Capstone leaves detail off by default. Without it insn->detail is not filled in, and
    // decode() dereferences it for every instruction.
    const cs_err detailed = cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    if (detailed != CS_ERR_OK) {
        // A constructor that throws gets no destructor call, so the open handle has to be closed
        // here.
        cs_close(&handle);
        throw std::runtime_error(std::string("capstone: cs_option (detail) failed: ") +
                                 cs_strerror(detailed));
    }
    handle_ = handle;
}

ThumbDecoder::~ThumbDecoder() {
    // cs_close() takes the handle's address and clears it, hence the local copy.
    csh handle = handle_;
    // Nothing can be reported from a destructor; a failed close only leaks the handle.
    static_cast<void>(cs_close(&handle));
}

namespace {
// MRS Rd, <special register> (T1): 0xF3EF, then 0b1000 Rd SYSm; CONTROL is SYSm 20.
std::optional<unsigned> controlReadInto(std::span<const std::uint8_t> bytes) {
    constexpr std::uint16_t kMrsFirst = 0xF3EF;
    constexpr std::uint16_t kMrsSecondMask = 0xF000, kMrsSecond = 0x8000;
    constexpr std::uint16_t kSysmMask = 0xFF, kSysmControl = 20;
    constexpr unsigned kRdShift = 8, kRdMask = 0xF;
    // The span may run on past the instruction. A 16-bit one followed by others still cannot
    // match, because 0xF3EF only starts a 32-bit instruction.
    if (bytes.size() < 4) return std::nullopt;
    const auto first = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    const auto second = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    if (first != kMrsFirst || (second & kMrsSecondMask) != kMrsSecond ||
        (second & kSysmMask) != kSysmControl) {
        return std::nullopt;
    }
    // For "mrs r3, control" the second halfword is 0x8314: its low byte 0x14 is 20, and 0x8314 >>
    // 8 & 0xF gives 3.
    return (second >> kRdShift) & kRdMask;
}

// CPS (T1): 0b1011'0110'011 im 0 0 I F. MSR <special register>, Rn (T1): 0xF38n, then
// 0b1000 mask 00 SYSm, with PRIMASK, BASEPRI, BASEPRI_MAX and FAULTMASK SYSm 16-19.
bool writesMasks(std::span<const std::uint8_t> bytes) {
    // The mask leaves out bit 4 (enable or disable) and bits 1 and 0 (F and I), so every form
    // matches: "cpsid i" is 0xB672, and 0xB672 & 0xFFEC is 0xB660.
    constexpr std::uint16_t kCpsMask = 0xFFEC, kCps = 0xB660;
    constexpr std::uint16_t kMsrFirstMask = 0xFFF0, kMsrFirst = 0xF380;
    constexpr std::uint16_t kMsrSecondMask = 0xF000, kMsrSecond = 0x8000;
    constexpr std::uint16_t kSysmMask = 0xFF, kSysmPrimask = 16, kSysmFaultmask = 19;
    // Reads two bytes unchecked: the caller must have made sure of them, as decode() does at its
    // start.
    const auto first = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    if ((first & kCpsMask) == kCps) return true;
    if (bytes.size() < 4 || (first & kMsrFirstMask) != kMsrFirst) return false;
    const auto second = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    const unsigned sysm = second & kSysmMask;
    // The four mask registers are neighbours, so one range test covers them. "msr basepri, r0" has
    // 0x8811 as its second halfword, whose low byte is 17.
    return (second & kMsrSecondMask) == kMsrSecond && sysm >= kSysmPrimask &&
           sysm <= kSysmFaultmask;
}
}  // namespace

unsigned ThumbDecoder::sizeOf(std::uint16_t firstHalfword) {
    // The shift leaves the top five bits: 0xF3EF gives 0x1E and so 4 bytes, while 0xE000, a 16-bit
    // branch, gives 0x1C and so 2.
    return (firstHalfword >> 11) >= 0x1D ? 4 : 2;
}

std::optional<Instruction> ThumbDecoder::decode(std::span<const std::uint8_t> bytes,
                                                std::uint32_t address) const {
    // The halfword must be there before it is read, and its size known before the second length
    // check, so these steps keep their order.
    if (bytes.size() < 2) return std::nullopt;
    const auto first = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    const std::size_t size = sizeOf(first);
    if (bytes.size() < size) return std::nullopt;
    // cs_disasm starts afresh at every call, so no IT block of an earlier call applies.
    cs_insn* raw = nullptr;
    // Capstone is shown exactly one instruction's bytes and asked for one instruction, so it
    // cannot read on into the next.
    const std::size_t count = cs_disasm(handle_, bytes.data(), size, address, 1, &raw);
    if (count == 0) return std::nullopt;
    // From here capstone's memory is released on every return. detail and arm refer into it and
    // must not outlive insn.
    const std::unique_ptr<cs_insn, InsnDeleter> insn(raw, InsnDeleter{count});
    const cs_detail& detail = *insn->detail;
    const cs_arm& arm = detail.arm;

    Instruction decoded;
    decoded.address = address;
    decoded.size = insn->size;
    decoded.mnemonic = insn->mnemonic;
    decoded.operands = insn->op_str;
    const unsigned id = insn->id;
    // NEON is tested before the FPU groups, so an instruction that belongs to both is reported as
    // not on this core.
    if (inGroup(detail, ARM_GRP_NEON)) {
        decoded.kind = Class::NotOnThisCore;
    } else {
        decoded.kind = isFpuInstruction(detail) ? fpuClass(id) : integerClass(id);
    }
    // IT's own condition is the block's, not its own.
    const bool ownCondition = arm.cc != ARM_CC_AL && arm.cc != ARM_CC_INVALID;
    // cbz and cbnz test a register and carry no condition code, so they are named. An instruction
    // inside an IT block is decoded without that block, and its condition has to come from the
    // earlier it.
    decoded.conditional =
        (ownCondition && decoded.kind != Class::IfThen) || isOneOf(id, {ARM_INS_CBZ, ARM_INS_CBNZ});
    decoded.writesPc = writesPc(handle_, *insn, decoded.kind);
    decoded.doublePrecision = inGroup(detail, ARM_GRP_DPVFP) || movesPairToDouble(id, arm);
    switch (decoded.kind) {
        case Class::Load:
        case Class::Store:
        case Class::LoadMultiple:
        case Class::StoreMultiple:
        case Class::FpLoadMultiple:
        case Class::FpStoreMultiple:
            decoded.transfers = transfers(id, arm, decoded.kind);
            if (!decoded.floatingPoint()) decoded.memory = memoryOperand(id, arm, decoded.kind);
            break;
        case Class::FpLoad:
        case Class::FpStore:
            // A D register is two words and an S register one: "vldr d0, ..." gives 2 and "vldr
            // s0, ..." gives 1. No memory operand is recorded for these.
            decoded.transfers = arm.op_count > 0 && arm.operands[0].type == ARM_OP_REG &&
                                        isDoubleRegister(arm.operands[0].reg)
                                    ? 2
                                    : 1;
            break;
        default:
            break;
    }
    // Only branches that hold their destination are listed; bx, blx, tbb and tbh take it from a
    // register or a table, so their target stays unset.
    const bool direct = isOneOf(id, {ARM_INS_B, ARM_INS_BL, ARM_INS_CBZ, ARM_INS_CBNZ});
    // The destination is the last operand: the only one of bl, but the second of "cbz r0, label".
    if (direct && arm.op_count > 0 && arm.operands[arm.op_count - 1].type == ARM_OP_IMM) {
        decoded.target = static_cast<std::uint32_t>(arm.operands[arm.op_count - 1].imm);
    }
    // udiv rd, rn, rm: the dividend is rn, the divisor rm.
    if (decoded.kind == Class::Divide && arm.op_count == 3) {
        const int dividend = coreRegisterNumber(arm.operands[1].reg);
        const int divisor = coreRegisterNumber(arm.operands[2].reg);
        // Both registers are set or neither is, so a reader never finds half a divide.
        if (dividend >= 0 && divisor >= 0) {
            decoded.dividend = static_cast<unsigned>(dividend);
            decoded.divisor = static_cast<unsigned>(divisor);
        }
    }
    decoded.controlReadInto = controlReadInto(bytes);
    decoded.writesMasks = writesMasks(bytes);
    if (isOneOf(id, {ARM_INS_LDREX, ARM_INS_LDREXB, ARM_INS_LDREXH})) {
        decoded.exclusive = ExclusiveAccess::Load;
    } else if (isOneOf(id, {ARM_INS_CLREX})) {
        // The status register is operand 0: "strex r0, r1, [r2]" reports 0. Load and Clear leave
        // exclusiveStatus alone.
        decoded.exclusive = ExclusiveAccess::Clear;
    } else if (isOneOf(id, {ARM_INS_STREX, ARM_INS_STREXB, ARM_INS_STREXH}) && arm.op_count > 0 &&
               coreRegisterNumber(arm.operands[0].reg) >= 0) {
        decoded.exclusive = ExclusiveAccess::Store;
        decoded.exclusiveStatus = static_cast<unsigned>(coreRegisterNumber(arm.operands[0].reg));
    }
    // "it", "itt", "ite", ..., "itete": one letter after the i for each instruction in the block.
    if (decoded.kind == Class::IfThen) {
        // "it" gives 2 - 1 = 1 and "itete" gives 5 - 1 = 4.
        decoded.itLength = static_cast<unsigned>(decoded.mnemonic.size()) - 1;
    }
    return decoded;
}

}  // namespace board
