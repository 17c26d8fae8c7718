// The peripheral bus: decodes guest accesses to the memory-mapped models, logs every access when
// its log is switched on (it starts off) and turns accesses to nothing, or at a wrong width, into
// guest errors.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Types.h"
#include "board/bus/AccessLog.h"
#include "board/bus/Peripheral.h"
#include "board/engine/InstructionContext.h"

struct uc_struct;  // the engine instance, as Unicorn names it

namespace board {

class Emulator;

class BusListener {
  public:
    // After every guest access: models may have changed interrupt lines or their next event.
    virtual void afterGuestAccess(const Access& access) = 0;

  protected:
    ~BusListener() = default;
};

// The bus alone tells a guest's access from a debugger's: a model's refusal comes back from the
// dispatch as the access's result, and the bus makes it a guest error (to `errors`, with the
// register's name) or hands it back to the debugger (a debugger's bad read must not stop the
// program).
class Bus final {
  public:
    Bus(Emulator& emulator, FaultSink& errors, const InstructionContext& context,
        BusListener& listener);
    ~Bus();

    // The model answers for [base, base + size), with offsets counted from `origin` (its base
    // unless a model answers for several windows of one block). Where ranges nest, the smallest
    // that holds an address answers: a model of a few registers inside a larger block's range
    // takes those registers over. Call before map().
    void attach(std::uint32_t base, std::uint32_t size, Peripheral& model);
    void attach(std::uint32_t base, std::uint32_t size, Peripheral& model, std::uint32_t origin);
    // The ranges attached inside `range`, in the order they were attached.
    std::vector<Range> attachedWithin(const Range& range) const;
    // Maps every 4 KB page that holds a model into the engine, neighbouring pages as one region.
    void map();
    void resetModels();
    // Resets every model but the ones given (a system reset leaves the debug logic).
    void resetModelsExcept(std::initializer_list<const Peripheral*> kept);

    std::uint32_t guestRead(std::uint32_t address, unsigned bytes);
    void guestWrite(std::uint32_t address, unsigned bytes, std::uint32_t value);
    // A debugger's access of one register: no side effects of a read and no log entry. Gives
    // the model's reason ("the timer 0 control register is 16-bit") when no register answers.
    enum class Refused : std::uint8_t {
        No,
        NoRegister,  // no register starts at the address
        WrongWidth,  // one does, of another width
        Other,       // the register there refuses the access (read-only, not modelled, ...)
    };
    struct DebugResult {
        std::uint32_t value = 0;  // what was read
        Refused refused = Refused::No;
        std::string refusal;  // the model's reason
    };
    DebugResult debugRead(std::uint32_t address, unsigned bytes);
    DebugResult debugWrite(std::uint32_t address, unsigned bytes, std::uint32_t value);

    // True when the address lies in a page the bus maps.
    bool covers(std::uint32_t address) const;
    // "timer 0 control" for a register address; empty when nothing is there.
    std::string registerName(std::uint32_t address) const;

    AccessLog& log() { return log_; }
    const AccessLog& log() const { return log_; }

    // Where the attached models report a refusal of the access in flight.
    FaultSink& refusals() { return refusal_; }

  private:
    // A model's refusal of the access in flight: the first one counts.
    class Refusal final : public FaultSink {
      public:
        void guestError(const Access&, const std::string& why) override {
            refuse(Refused::Other, why);
        }
        void guestError(const std::string& message) override { refuse(Refused::Other, message); }
        void wrongWidth(const Access&, const std::string& why) override {
            refuse(Refused::WrongWidth, why);
        }
        void noRegister(const Access&, const std::string& why) override {
            refuse(Refused::NoRegister, why);
        }
        void refuse(Refused refused, const std::string& why) {
            if (kind != Refused::No) return;
            kind = refused;
            reason = why;
        }
        Refused kind = Refused::No;
        std::string reason;
    };
    // What one access gave: the value read (or written) and the model's refusal, if any.
    struct Served {
        std::uint32_t value = 0;
        Refused refused = Refused::No;
        std::string refusal;
    };

    struct Region {
        std::uint32_t base;
        std::uint32_t size;
        Peripheral* model;
        std::uint32_t origin;  // the address of the model's offset 0
    };
    // One engine mapping: a run of neighbouring pages.
    struct Page {
        Bus* bus;
        std::uint32_t base;
        std::uint32_t size;
    };
    static std::uint64_t onRead(uc_struct* uc, std::uint64_t offset, unsigned size, void* page);
    static void onWrite(uc_struct* uc, std::uint64_t offset, unsigned size, std::uint64_t value,
                        void* page);

    // The smallest region that holds the address: looked up in the flattened map once map()
    // has built it, searched for before.
    const Region* find(std::uint32_t address) const {
        // Inline for the piece found last: a handler's accesses mostly go to one peripheral.
        return address - lastBegin_ < lastSize_ ? lastPiece_ : lookUp(address);
    }
    const Region* lookUp(std::uint32_t address) const;
    const Region* smallestHolding(std::uint32_t address) const;
    void flatten();
    Served dispatch(const Access& access);
    // The model's part of an access; its refusal, if any, goes to `served`.
    void serve(const Region& region, const Access& access, Served& served);
    // Out of line: refusals are rare, and their string would give every access a larger frame.
    [[gnu::cold, gnu::noinline]] void takeRefusal(Served& served);
    // A guest's access that was refused: a guest error with the register's name.
    void reportToGuest(const Access& access, const Served& served);

    Emulator& emulator_;
    FaultSink& errors_;
    const InstructionContext& context_;
    BusListener& listener_;
    std::vector<Region> regions_;
    // The address space cut where any region begins or ends: piece k covers [cuts_[k],
    // cuts_[k + 1]) and is answered by pieces_[k] (null where no region is), so a lookup is a
    // binary search instead of a scan of every region on every access.
    std::vector<std::uint32_t> cuts_;
    std::vector<const Region*> pieces_;
    // The piece found last, [lastBegin_, lastBegin_ + lastSize_): a handler's accesses mostly go
    // to one peripheral in a row. Size 0 when none is kept.
    mutable std::uint32_t lastBegin_ = 0;
    mutable std::uint64_t lastSize_ = 0;
    mutable const Region* lastPiece_ = nullptr;
    std::vector<std::unique_ptr<Page>> pages_;
    AccessLog log_{false};
    Refusal refusal_;
};

}  // namespace board
