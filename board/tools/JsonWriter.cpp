/*
 * Builds JSON text by appending to one string. Values pass through beforeValue(), which consults a
 * stack with one flag per open object or list to decide whether a comma is due. Begin calls push a
 * flag and end calls pop it, so the two must be paired.
 */
#include "board/tools/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pulseboard {

// In {"a": 1, "b": 2} the comma comes from key("b") by way of string(); the 2 then finds afterKey_
// set and adds none.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasValue_.empty()) {
        if (hasValue_.back()) text_ += ", ";
        hasValue_.back() = true;
    }
}

void JsonWriter::beginObject() {
    beforeValue();
    text_ += '{';
    hasValue_.push_back(false);
}

void JsonWriter::endObject() {
    hasValue_.pop_back();
    text_ += '}';
}

void JsonWriter::beginList() {
    beforeValue();
    text_ += '[';
    hasValue_.push_back(false);
}

void JsonWriter::endList() {
    hasValue_.pop_back();
    text_ += ']';
}

void JsonWriter::key(std::string_view name) {
    string(name);
    text_ += ": ";
    afterKey_ = true;
}

void JsonWriter::string(std::string_view text) {
    beforeValue();
    text_ += '"';
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative where char is signed and
        // pass for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += c;
        } else if (byte < 0x20) {
            // Control characters must be escaped; \u form covers them all.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            text_ += escaped;
        } else {
            text_ += c;
        }
    }
    text_ += '"';
}

void JsonWriter::number(std::uint64_t value) {
    beforeValue();
    text_ += std::to_string(value);
}

void JsonWriter::number(std::int64_t value) {
    beforeValue();
    text_ += std::to_string(value);
}

void JsonWriter::number(double value) {
    // Must precede beforeValue(): null() calls that itself, and a second call would add a stray
    // comma.
    if (!std::isfinite(value)) {
        null();
        return;
    }
    beforeValue();
    // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so
    // 32 are enough.
    char digits[32];
    // The shortest text that reads back as the same double.
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text_.append(digits, end.ptr);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    text_ += value ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    text_ += "null";
}

}  // namespace pulseboard
