// A small writer of one JSON document: objects, lists, strings, numbers, booleans and null, in
// the order the caller gives them. It keeps track of commas only; the caller opens and closes in
// pairs. Enough for the run's summary, no reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pulseboard {

class JsonWriter {
  public:
    void beginObject();
    void endObject();
    void beginList();
    void endList();
    // The key of the next value inside an object.
    void key(std::string_view name);

    void string(std::string_view text);
    void number(std::uint64_t value);
    void number(std::int64_t value);
    // A number that is not finite (NaN, infinity) has no JSON form: it is written as null.
    void number(double value);
    void boolean(bool value);
    void null();

    const std::string& text() const { return text_; }

  private:
    void beforeValue();

    std::string text_;
    // Per open object or list: whether it holds a value yet (the next one needs a comma).
    std::vector<bool> hasValue_;
    bool afterKey_ = false;
};

}  // namespace pulseboard
