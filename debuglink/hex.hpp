// Hexadecimal text as the remote serial protocol uses it: two lower-case digits per byte,
// numbers without prefix or sign.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace debuglink {

// Appends two hex digits per byte, in the order the bytes are given.
void appendHex(std::string& out, std::span<const std::uint8_t> bytes);

// Appends `value` as `byteCount` bytes, least significant first (the target's byte order).
void appendHexLittleEndian(std::string& out, std::uint64_t value, unsigned byteCount);

// Decodes pairs of hex digits; nothing on an odd length or a character that is no hex digit.
std::optional<std::vector<std::uint8_t>> decodeHex(std::string_view text);

// Decodes a little-endian value of `byteCount` bytes written as 2 * byteCount hex digits.
std::optional<std::uint64_t> decodeHexLittleEndian(std::string_view text, unsigned byteCount);

// Parses a non-empty hex number that fits `maxValue`; nothing on anything else.
std::optional<std::uint64_t> parseHexNumber(std::string_view text,
                                            std::uint64_t maxValue = UINT64_MAX);

// Formats a number in hex, at least `minDigits` digits.
std::string formatHexNumber(std::uint64_t value, unsigned minDigits = 1);

}  // namespace debuglink
