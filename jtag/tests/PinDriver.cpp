/*
 * Plays two level strings onto the pins, one TCK cycle per character, and collects one TDO
 * character per cycle.
 */
#include "PinDriver.h"

#include <stdexcept>

namespace jtag::testing {

std::string clockBits(JtagPins& pins, std::string_view tms, std::string_view tdi) {
    if (tms.size() != tdi.size()) throw std::invalid_argument("TMS and TDI differ in length");
    std::string tdo;
    for (std::size_t k = 0; k < tms.size(); ++k) {
        const bool tmsBit = tms[k] == '1';
        const bool tdiBit = tdi[k] == '1';
        pins.drive(false, tmsBit, tdiBit);
        tdo.push_back(pins.tdo() ? '1' : '0');
        // TCK stays high on return, so the next call begins with a falling edge.
        pins.drive(true, tmsBit, tdiBit);
    }
    return tdo;
}

}  // namespace jtag::testing
