/*
 * Loads the ELF image on first use and keeps it until the program ends, so the symbol references
 * handed out from it stay valid for every test.
 */
#include "image_fixture.hpp"

#include <stdexcept>
#include <string>

namespace image {

const elfimage::ElfImage& pulsetach() {
    static const elfimage::ElfImage loaded(PULSETACH_ELF_PATH);
    return loaded;
}

const elfimage::Symbol& symbol(std::string_view name) {
    const elfimage::Symbol* found = pulsetach().findSymbol(name);
    if (found == nullptr) {
        throw std::runtime_error("pulsetach.elf has no symbol '" + std::string(name) + "'");
    }
    return *found;
}

std::uint32_t codeAddress(const elfimage::Symbol& function) {
    return function.value & ~std::uint32_t{1};
}

}  // namespace image
