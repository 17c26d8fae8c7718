/*
 * Turns a table of permitted writers into address ranges and judges each reported RAM write by
 * them. The constructor resolves the table's names once: functions to code ranges, variables to
 * parts sorted by size. onRamWrite maps the PC to a function and the written bytes to parts, then
 * returns a refusal text, or nothing when the write may stand. Accepted writes into the data
 * sections are counted by part and writer, and the writes overloads read those counts.
 */
#include "WriterGuard.h"

#include <elf.h>

#include <algorithm>
#include <stdexcept>

namespace onboard {
namespace {

constexpr std::uint32_t kThumbBit = 1;

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

WriterGuard::WriterGuard(const board::Board& board, const WriterTable& table)
    : data_(board.image().dataRanges()), stack_(board.image().stack()), writeAll_(table.writeAll) {
    const elfimage::ElfImage elf(board.image().path().string());
    for (const elfimage::Symbol& symbol : elf.symbols()) {
        // A symbol without a size gives an empty range that no PC falls in. It is skipped, so a
        // table that names it fails as if the function were missing.
        if (symbol.type != STT_FUNC || symbol.size == 0) continue;
        const std::uint32_t begin = symbol.value & ~kThumbBit;
        functions_.push_back({symbol.name, begin, begin + symbol.size});
    }
    const auto known = [&](const std::string& name) {
        if (!std::any_of(functions_.begin(), functions_.end(),
                         [&](const Function& f) { return f.name == name; })) {
            throw std::runtime_error("the image has no function " + name);
        }
    };
    // A misspelt writer would otherwise match nothing and show up only as a puzzling refusal
    // during a run.
    std::for_each(writeAll_.begin(), writeAll_.end(), known);
    for (const WrittenBy& entry : table.variables) {
        std::for_each(entry.functions.begin(), entry.functions.end(), known);
        const board::Symbol& symbol = board.image().symbol(entry.variable);
        Part part{entry.variable, symbol.address, symbol.address + symbol.size, entry.functions};
        // Both bounds zero means the whole variable. Elements 0 to 1 of 4 bytes become "i[0]" over
        // the first 4 bytes; elements 2 to 5 would become "i[2..4]", since the end is exclusive.
        if (entry.firstElement != 0 || entry.endElement != 0) {
            const std::uint32_t end =
                entry.endElement == 0 ? symbol.size / entry.elementSize : entry.endElement;
            part.name += "[" + std::to_string(entry.firstElement) +
                         (end == entry.firstElement + 1 ? "" : ".." + std::to_string(end - 1)) +
                         "]";
            part.begin = symbol.address + entry.firstElement * entry.elementSize;
            part.end = symbol.address + end * entry.elementSize;
        }
        parts_.push_back(part);
    }
    // A narrower part (i[0]) overrides the whole (i): look it up first.
    std::stable_sort(parts_.begin(), parts_.end(), [](const Part& a, const Part& b) {
        // Parts of equal size keep the table's order, so of two entries for one range the first
        // decides.
        return a.end - a.begin < b.end - b.begin;
    });
}

const WriterGuard::Function* WriterGuard::functionAt(std::uint32_t pc) const {
    const auto found = std::find_if(functions_.begin(), functions_.end(),
                                    [&](const Function& f) { return pc >= f.begin && pc < f.end; });
    return found == functions_.end() ? nullptr : &*found;
}

// Returns the first match, which is the narrowest part only because the constructor sorted parts_;
// null means padding.
const WriterGuard::Part* WriterGuard::partAt(std::uint32_t address) const {
    const auto found = std::find_if(parts_.begin(), parts_.end(), [&](const Part& p) {
        return address >= p.begin && address < p.end;
    });
    return found == parts_.end() ? nullptr : &*found;
}

bool WriterGuard::allowed(const std::vector<std::string>& writers, const std::string& function) {
    return std::find(writers.begin(), writers.end(), function) != writers.end();
}

std::optional<std::string> WriterGuard::onRamWrite(const board::RamWrite& write) {
    const bool inData = std::any_of(data_.begin(), data_.end(), [&](const board::Range& range) {
        return range.contains(write.address, write.size);
    });
    // The stack, or beyond the variables: the board's RAM guard looks after those.
    if (!inData || stack_.contains(write.address, write.size)) return std::nullopt;
    const Function* function = functionAt(write.pc);
    const std::string writer = function ? function->name : "code outside every function";
    // Checked before any part is looked up, so these functions may also cross variables and
    // padding. Such a write counts once, under kDataSections, and not under the variables it
    // covers.
    if (allowed(writeAll_, writer)) {
        ++writes_[{kDataSections, writer}];
        return std::nullopt;
    }
    // Byte by byte: a store that runs over the end of a variable writes its neighbour too.
    std::vector<std::string> touched, refused;
    bool inPadding = false;
    // A four-byte store at a one-byte variable followed by padding touches two names: the variable
    // and the padding's first byte. The writer needs leave for both.
    for (std::uint32_t byte = write.address; byte < write.address + write.size; ++byte) {
        const Part* part = partAt(byte);
        const bool padding = part == nullptr;
        if (padding && inPadding) continue;  // named by its first byte
        inPadding = padding;
        const std::string name = part ? part->name : "the padding at " + board::hex(byte);
        if (std::find(touched.begin(), touched.end(), name) != touched.end()) continue;
        touched.push_back(name);
        if (!part) {
            refused.push_back(name + " (no writers)");
        } else if (!allowed(part->writers, writer)) {
            refused.push_back(name + " (writers: " +
                              (part->writers.empty() ? "none" : joined(part->writers)) + ")");
        }
    }
    // One refused part refuses the whole write, and then nothing is counted, not even for the
    // parts the writer may write.
    if (!refused.empty()) {
        return joined(touched) + " written by " + writer + ", which may not write " +
               joined(refused) + "; " + joined(writeAll_) + " may write everything";
    }
    // One count per write and part, however many bytes of the part were covered.
    for (const std::string& name : touched) ++writes_[{name, writer}];
    return std::nullopt;
}

std::uint64_t WriterGuard::writes(const std::string& part) const {
    std::uint64_t total = 0;
    for (const auto& [key, count] : writes_) {
        if (key.first == part) total += count;
    }
    return total;
}

// A name that was never counted gives 0, so a misspelt part or function looks the same as one
// without writes.
std::uint64_t WriterGuard::writes(const std::string& part, const std::string& function) const {
    const auto found = writes_.find({part, function});
    return found == writes_.end() ? 0 : found->second;
}

}  // namespace onboard
