/*
 * Turns bytes and numbers into lower-case hex text and back. The encoding side has no failure
 * result, while the decoders accept digits of either case and return nothing on malformed text, so
 * a caller must test the result before using it. No state is kept between calls.
 */
#include "hex.hpp"

namespace debuglink {
namespace {

constexpr std::string_view kDigits = "0123456789abcdef";

std::optional<unsigned> digitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace

void appendHex(std::string& out, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xFu]);
    }
}

// `byteCount` may be at most 8, since shifting a 64-bit value by 64 or more is undefined. Higher
// bytes are dropped silently: 0x12345678 with 2 bytes appends "7856".
void appendHexLittleEndian(std::string& out, std::uint64_t value, unsigned byteCount) {
    for (unsigned k = 0; k < byteCount; ++k) {
        const auto b = static_cast<std::uint8_t>(value >> (8 * k));
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xFu]);
    }
}

std::optional<std::vector<std::uint8_t>> decodeHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t k = 0; k < text.size(); k += 2) {
        const auto high = digitValue(text[k]);
        const auto low = digitValue(text[k + 1]);
        if (!high || !low) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
    }
    return bytes;
}

std::optional<std::uint64_t> decodeHexLittleEndian(std::string_view text, unsigned byteCount) {
    // The exact length is what lets the loop below index `byteCount` decoded bytes. "7856" with 2
    // bytes gives 0x78 | 0x56 << 8 = 0x5678.
    if (text.size() != 2u * byteCount) return std::nullopt;
    const auto bytes = decodeHex(text);
    if (!bytes) return std::nullopt;
    std::uint64_t value = 0;
    for (unsigned k = 0; k < byteCount; ++k) value |= std::uint64_t{(*bytes)[k]} << (8 * k);
    return value;
}

std::optional<std::uint64_t> parseHexNumber(std::string_view text, std::uint64_t maxValue) {
    // Without this check, empty text would skip the loop and read as 0.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const auto digit = digitValue(c);
        if (!digit) return std::nullopt;
        if (value > (maxValue - *digit) / 16) return std::nullopt;
        value = value * 16 + *digit;
    }
    return value;
}

std::string formatHexNumber(std::uint64_t value, unsigned minDigits) {
    std::string reversed;
    // Digits come out lowest first. The body runs at least once, so 0 gives "0"; 0xa with
    // `minDigits` 2 takes a second round that adds the leading zero of "0a".
    do {
        reversed.push_back(kDigits[value & 0xFu]);
        value >>= 4;
    } while (value != 0 || reversed.size() < minDigits);
    return {reversed.rbegin(), reversed.rend()};
}

}  // namespace debuglink
