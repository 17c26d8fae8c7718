// A strict reader of one JSON document for the tests: a value that is not well-formed JSON fails
// the read, so a test that reads the run's output also checks that it is JSON at all.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace boardcli {

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonList = std::vector<JsonValue>;

struct JsonValue {
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonList>,
                 std::shared_ptr<JsonObject>>
        value;

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    double number() const { return std::get<double>(value); }
    const std::string& string() const { return std::get<std::string>(value); }
    const JsonList& list() const { return *std::get<std::shared_ptr<JsonList>>(value); }
    const JsonObject& object() const { return *std::get<std::shared_ptr<JsonObject>>(value); }
    // The member `key` of an object; throws std::out_of_range when it is missing.
    const JsonValue& operator[](const std::string& key) const { return object().at(key); }
};

// Throws std::runtime_error, with the offset, for anything that is not one JSON value.
JsonValue parseJson(const std::string& text);

}  // namespace boardcli
