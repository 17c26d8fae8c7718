// The board's interface for tests, tools and the debug link: variables, memory, registers,
// breakpoints and watchpoints, stimulus.
#include <algorithm>

#include "board/Board.h"

namespace board {
namespace {

int engineRegister(CoreRegister reg) {
    const int index = static_cast<int>(reg);
    if (reg <= CoreRegister::R12) return UC_ARM_REG_R0 + index;
    if (reg >= CoreRegister::S0 && reg <= CoreRegister::S31) {
        return UC_ARM_REG_S0 + (index - static_cast<int>(CoreRegister::S0));
    }
    switch (reg) {
        case CoreRegister::SP:
            return UC_ARM_REG_SP;
        case CoreRegister::LR:
            return UC_ARM_REG_LR;
        case CoreRegister::PC:
            return UC_ARM_REG_PC;
        case CoreRegister::XPSR:
            return UC_ARM_REG_XPSR;
        case CoreRegister::MSP:
            return UC_ARM_REG_MSP;
        case CoreRegister::PSP:
            return UC_ARM_REG_PSP;
        case CoreRegister::PRIMASK:
            return UC_ARM_REG_PRIMASK;
        case CoreRegister::BASEPRI:
            return UC_ARM_REG_BASEPRI;
        case CoreRegister::FAULTMASK:
            return UC_ARM_REG_FAULTMASK;
        case CoreRegister::CONTROL:
            return UC_ARM_REG_CONTROL;
        case CoreRegister::FPSCR:
            return UC_ARM_REG_FPSCR;
        default:
            throw BoardError("no core register number " + std::to_string(index));
    }
}

// "cannot read 2 bytes at 0x30000000: nothing is mapped at this address", or with the byte
// where a longer access stopped: "cannot read 4 bytes at 0x40000020, stopped at 0x40000022: ...".
BoardError refusal(const char* verb, std::uint32_t address, std::size_t size,
                   const DebuggerAccess::Refusal& why) {
    std::string text = "cannot " + std::string(verb) + " " + std::to_string(size) +
                       (size == 1 ? " byte" : " bytes") + " at " + hex(address);
    if (why.address != address) text += ", stopped at " + hex(why.address);
    text += ": " + why.reason;
    if (why.partlyDone) text += "; the registers before it were written";
    return BoardError(text);
}

bool inMemory(std::uint32_t address, std::size_t size) {
    const auto length = static_cast<std::uint32_t>(size);
    return size <= Board::kRam.end &&
           (Board::kFlash.contains(address, length) || Board::kRam.contains(address, length));
}

// How many of the bytes from `address` on lie in flash or RAM before either ends.
std::size_t memoryHead(std::uint32_t address, std::size_t size) {
    for (const Range& region : {Board::kFlash, Board::kRam}) {
        if (region.contains(address)) return std::min<std::size_t>(size, region.end - address);
    }
    return 0;
}
}  // namespace

const Symbol& Board::variable(const std::string& name, std::size_t index, std::size_t size) const {
    const Symbol& symbol = image_.symbol(name);
    if ((index + 1) * size > symbol.size) {
        throw BoardError("'" + name + "' has " + std::to_string(symbol.size) + " bytes: no " +
                         std::to_string(size) + "-byte element at index " + std::to_string(index));
    }
    return symbol;
}

std::vector<std::uint8_t> Board::readMemory(std::uint32_t address, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    if (inMemory(address, size)) {
        emulator_.read(address, bytes.data(), size);
        return bytes;
    }
    // Between runs the present is the board's time, not the cycle of the last instruction (an
    // idle jump or an exception entry may have moved time on since): time-keeping registers
    // (counters) read as of now.
    context_.cycle = cycles();
    // The part in flash or RAM, then the bus, which refuses the first byte nothing holds.
    const std::size_t head = memoryHead(address, size);
    if (head != 0) emulator_.read(address, bytes.data(), head);
    const auto rest = static_cast<std::uint32_t>(address + head);
    if (auto refused = debuggerAccess_.read(rest, std::span(bytes).subspan(head))) {
        throw refusal("read", address, size, *refused);
    }
    return bytes;
}

void Board::writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (inMemory(address, bytes.size())) {
        emulator_.write(address, bytes.data(), bytes.size());
        emulator_.forgetCode(address, bytes.size());  // a debugger may patch code that has run
        if (kFlash.contains(address)) {               // the code may have changed
            const auto end = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{address} + bytes.size(), kFlash.end));
            relearnCode({address & ~1u, end});  // instructions start on halfwords
        }
        return;
    }
    // Flash and RAM end where nothing is mapped: a range that runs past them is refused whole.
    const std::size_t head = memoryHead(address, bytes.size());
    if (head != 0) {
        throw refusal(
            "write", address, bytes.size(),
            {static_cast<std::uint32_t>(address + head), "nothing is mapped at this address"});
    }
    context_.cycle = cycles();  // as for a read
    if (auto refused = debuggerAccess_.write(address, bytes)) {
        throw refusal("write", address, bytes.size(), *refused);
    }
}

std::uint32_t Board::readRegister(CoreRegister reg) const {
    const std::uint32_t value = emulator_.reg(engineRegister(reg));
    // The engine may hold CONTROL bits that this core does not have.
    return reg == CoreRegister::CONTROL ? value & ExceptionUnit::kControlImplemented : value;
}

void Board::writeRegister(CoreRegister reg, std::uint32_t value) {
    if (reg == CoreRegister::PC && !kFlash.contains(value & ~1u) && !kRam.contains(value & ~1u)) {
        throw BoardError("cannot set the PC to " + hex(value) +
                         ": code runs only from flash and RAM (the device would fault on "
                         "fetching there)");
    }
    // The core only runs Thumb code; the engine takes bit 0 of the PC as the state. CONTROL's
    // bits beyond the core's own are ignored, as the core ignores them.
    std::uint32_t engineValue = value;
    if (reg == CoreRegister::PC) engineValue |= 1u;
    if (reg == CoreRegister::CONTROL) engineValue = ExceptionUnit::engineControl(value);
    emulator_.setReg(engineRegister(reg), engineValue);
    if (reg == CoreRegister::PC) runner_.pcMoved();
    if (reg == CoreRegister::PRIMASK || reg == CoreRegister::BASEPRI ||
        reg == CoreRegister::FAULTMASK) {
        exceptions_.refreshMasks();
        runner_.wake();  // a request the mask held off may be due now
    }
}

void Board::addPulseSource(PulseProfile profile) {
    addPulseSource(std::move(profile), wiring().pulseInput.port, wiring().pulseInput.pin);
}

void Board::addPulseSource(PulseProfile profile, unsigned port, unsigned pin) {
    addPinDriver(std::make_unique<PulseTrain>(std::move(profile)), port, pin);
}

void Board::addPinLevels(std::vector<Transition> transitions) {
    addPinLevels(std::move(transitions), wiring().recordStart.port, wiring().recordStart.pin);
}

void Board::addPinLevels(std::vector<Transition> transitions, unsigned port, unsigned pin) {
    addPinDriver(std::make_unique<TransitionList>(std::move(transitions)), port, pin);
}

void Board::addPinDriver(std::unique_ptr<Waveform> waveform, unsigned port, unsigned pin) {
    drivers_.push_back(
        std::make_unique<PinDriver>(ports_, port, pin, std::move(waveform), timebase_));
    drivers_.back()->restart(cycles());
    scheduler_.add(*drivers_.back());
    runner_.wake();
}

void Board::scheduleBytes(const std::string& name, std::size_t index, const void* bytes,
                          std::size_t size, double seconds) {
    const Symbol& symbol = variable(name, index, size);
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    hostWrites_.add({seconds, symbol.address + static_cast<std::uint32_t>(index * size),
                     std::vector<std::uint8_t>(first, first + size)});
    runner_.wake();
}

}  // namespace board
