// The exception frame: what an entry stacks and a return unstacks, on the engine's registers and
// memory, and the lazy floating-point part of the frame.
//
// Entry: the basic frame (R0-R3, R12, LR, return address, xPSR) or, with an active
// floating-point context (CONTROL.FPCA), the extended one (plus S0-S15, FPSCR and a reserved
// word), on the process stack from thread mode with CONTROL.SPSEL set, else on the main stack;
// realigned to 8 bytes with xPSR bit 9 recording it. LR = EXC_RETURN (0xFFFFFFF1 to handler mode,
// 0xFFFFFFF9 to thread mode on the main stack, 0xFFFFFFFD on the process stack; bit 4 clear for
// the extended frame); CONTROL.SPSEL and FPCA cleared; PC from the vector table at VTOR.
//
// Lazy stacking: with FPCCR.LSPEN (set at reset) the extended frame's floating-point part is only
// reserved: FPCCR.LSPACT set and FPCAR at its S0 slot; the first floating-point instruction after
// it (beforeFloatingPoint) stores S0-S15 and FPSCR there, and a return that finds LSPACT still
// set leaves the registers as they are. A floating-point instruction that opens a new context
// takes FPSCR from FPDSCR.
//
// Return: the frame unstacked from the stack EXC_RETURN names; CONTROL.SPSEL and FPCA from
// EXC_RETURN. The floating-point part costs kFpFrameCycles where it is actually stored (at entry,
// or at the lazy save) and on the return that unstacks it (S0-S15 and FPSCR, a word a cycle).
// Not modelled (stop the run): a vector without the Thumb bit, a frame outside the stack and the
// variables.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/Types.h"

namespace board {

class Emulator;
class FpContextControl;
class RamGuard;

// What the unit did before a floating-point instruction.
struct FpPreparation {
    Cycles cost = 0;       // a lazy save's
    bool restart = false;  // the engine must fetch the instruction again: it opened the context
};

class ExceptionFrame {
  public:
    static constexpr Cycles kFpFrameCycles = 17;
    static constexpr std::uint32_t kBasicWords = 8;
    static constexpr std::uint32_t kExtendedWords = 26;
    // EXC_RETURN values; bit 4 clear: the frame is the extended one.
    static constexpr std::uint32_t kReturnHandler = 0xFFFFFFF1;
    static constexpr std::uint32_t kReturnThreadBasic = 0xFFFFFFF9;
    static constexpr std::uint32_t kReturnThreadProcess = 0xFFFFFFFD;
    static constexpr std::uint32_t kReturnHandlerExtended = 0xFFFFFFE1;
    static constexpr std::uint32_t kReturnThreadExtended = 0xFFFFFFE9;
    static constexpr std::uint32_t kReturnThreadProcessExtended = 0xFFFFFFED;
    // CONTROL's bits on this core: nPRIV, SPSEL and FPCA; the others read as zero. The engine
    // sets bit 3 beside FPCA on the first floating-point instruction of a context.
    static constexpr std::uint32_t kControlImplemented = 0x7;
    // CONTROL as the engine must hold it: the core's bits, and the engine's own bit 3 set
    // exactly when FPCA is (without it every FP instruction would open a fresh context and
    // reload FPSCR from its defaults).
    static std::uint32_t engineControl(std::uint32_t control);

    // Where an EXC_RETURN value returns to.
    struct ReturnTo {
        bool handler = false;   // handler mode, on the main stack
        bool process = false;   // thread mode on the process stack
        bool extended = false;  // the frame has the floating-point part
    };
    // Nullopt for a value that is not one of the six.
    static std::optional<ReturnTo> decodeReturn(std::uint32_t excReturn);

    // The faults that could be taken at the priority an entry interrupts: a lazy entry records
    // them in FPCCR (HFRDY, MMRDY, BFRDY).
    struct FaultsReady {
        bool hardFault = false, memManage = false, busFault = false;
    };
    // What an entry stacked, and the registers the handler needs besides those startHandler sets,
    // in this order: CONTROL (left out when it stays as it is), then the stack pointer the frame
    // went on.
    struct Pushed {
        std::uint32_t excReturn;
        bool fpStored;  // the floating-point part was stored now, not reserved
        std::array<int, 2> stackRegisters;
        std::array<std::uint32_t, 2> stackValues;
        std::size_t stackWrites = 2;  // the first ones of the arrays
    };
    // The frame a return finds on the stack EXC_RETURN names: its address and basic words, and
    // CONTROL as it stands.
    struct Stacked {
        std::uint32_t address = 0;
        std::array<std::uint32_t, kExtendedWords> words{};
        std::uint32_t control = 0;
        unsigned ipsr() const;
    };

    // The parts the frame reads and writes; all must outlive it.
    struct Parts {
        Emulator& emulator;
        FpContextControl& fp;
        RamGuard& guard;
        FaultSink& faults;
    };

    explicit ExceptionFrame(Parts parts) : parts_(parts) {}

    // Stacks the frame for an exception taken before returnAddress; nullopt after a guest error.
    std::optional<Pushed> push(std::uint32_t returnAddress, const FaultsReady& ready);
    // Vectors to the exception's handler through the table at vectorTable, with the given
    // EXC_RETURN; the stacks are already as it needs them. With a frame just stacked, its registers
    // are written in the same batch. False after a guest error.
    bool startHandler(unsigned exception, std::uint32_t vectorTable, std::uint32_t excReturn,
                      const Pushed* pushed = nullptr);
    // The basic words of the frame a return to `to` unstacks; nullopt after a guest error.
    std::optional<Stacked> find(const ReturnTo& to);
    // Unstacks it and resumes where it was taken: whether the floating-point part was unstacked
    // too, nullopt after a guest error.
    std::optional<bool> unstack(Stacked stacked, const ReturnTo& to);

    // Whether the run must call beforeFloatingPoint: a lazy save is due, or new contexts take
    // an FPSCR other than the engine's 0.
    bool watchesFloatingPoint() const;
    // Where the engine resumes after the last startHandler() or unstack(): the PC they wrote,
    // without the Thumb bit.
    std::uint32_t resumesAt() const { return resumesAt_; }
    // Before a floating-point instruction runs: the lazy save, and a new context's FPSCR.
    FpPreparation beforeFloatingPoint();

  private:
    // Reads memory the program named (a vector table, a frame); false, with a guest error that
    // names `what`, where nothing is mapped. `what` is built only then.
    bool readMemory(std::uint32_t address, void* bytes, std::size_t size,
                    const std::function<std::string()>& what);

    Parts parts_;
    std::uint32_t resumesAt_ = 0;
};

}  // namespace board
