/*
 * Turns JSON text into a tree of values by recursive descent: one function for each kind of value,
 * with any() choosing among them by the next character. All of them share one cursor, `at_`, and
 * each leaves it just past what it consumed. An error throws with the cursor's offset, so no
 * partial result gets out.
 */
#include "JsonReader.h"

#include <cstdlib>

namespace boardcli {
namespace {

// Holds a reference to the text and not a copy, so the text must outlive the reader.
class Reader {
  public:
    explicit Reader(const std::string& text) : text_(text) {}

    JsonValue document() {
        JsonValue value = any();
        skipSpace();
        // Without this check, text such as "1 2" would pass as the value 1.
        if (at_ != text_.size()) fail("text after the value");
        return value;
    }

  private:
    // Being noreturn, it lets callers go on without a return or an else after a failed check.
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("not JSON at offset " + std::to_string(at_) + ": " + what);
    }

    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\t' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    // Moves the cursor only on a match, so any() can try one word after another from the same
    // place. Near the end of the text the comparison is simply unequal.
    bool literal(const char* word) {
        const std::string w(word);
        if (text_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }

    void expect(char c) {
        skipSpace();
        if (at_ >= text_.size() || text_[at_] != c) fail(std::string("expected '") + c + "'");
        ++at_;
    }

    JsonValue any() {
        skipSpace();
        if (at_ >= text_.size()) fail("end of text");
        const char c = text_[at_];
        if (c == '{') return JsonValue{object()};
        if (c == '[') return JsonValue{list()};
        if (c == '"') return JsonValue{string()};
        if (literal("null")) return JsonValue{nullptr};
        if (literal("true")) return JsonValue{true};
        if (literal("false")) return JsonValue{false};
        return JsonValue{number()};
    }

    std::shared_ptr<JsonObject> object() {
        auto members = std::make_shared<JsonObject>();
        expect('{');
        skipSpace();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return members;
        }
        for (;;) {
            skipSpace();
            // string() does not skip space itself, so the skipSpace before it is needed.
            const std::string key = string();
            expect(':');
            // The value is parsed before the key can be found to be a duplicate, so the reported
            // offset lies after the second value.
            if (!members->emplace(key, any()).second) fail("key '" + key + "' twice");
            skipSpace();
            if (at_ < text_.size() && text_[at_] == ',') {
                // After a comma the loop insists on another key, so {"a":1,} fails in string() at
                // the closing brace.
                ++at_;
                continue;
            }
            expect('}');
            return members;
        }
    }

    std::shared_ptr<JsonList> list() {
        auto items = std::make_shared<JsonList>();
        expect('[');
        skipSpace();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return items;
        }
        for (;;) {
            // A comma must likewise be followed by an item: for [1,] any() meets the bracket,
            // falls through to number() and fails there.
            items->push_back(any());
            skipSpace();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            expect(']');
            return items;
        }
    }

    std::string string() {
        if (at_ >= text_.size() || text_[at_] != '"') fail("expected a string");
        ++at_;
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            const char c = text_[at_++];
            // The cast matters where char is signed: bytes from 0x80 up would be negative there
            // and be refused as control characters. They are copied through unchanged.
            if (static_cast<unsigned char>(c) < 0x20) fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) fail("end of text in an escape");
            const char e = text_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    if (at_ + 4 > text_.size()) fail("short \\u escape");
                    const long code = std::strtol(text_.substr(at_, 4).c_str(), nullptr, 16);
                    at_ += 4;
                    if (code >= 0x80) fail("only ASCII \\u escapes are expected here");
                    out += static_cast<char>(code);
                    break;
                }
                default:
                    fail("unknown escape");
            }
        }
        if (at_ >= text_.size()) fail("unterminated string");
        ++at_;
        return out;
    }

    double number() {
        const char* begin = text_.c_str() + at_;
        char* end = nullptr;
        const double value = std::strtod(begin, &end);
        // strtod also takes "nan", "inf" and hexadecimal, which JSON does not.
        if (end == begin || (*begin != '-' && (*begin < '0' || *begin > '9'))) fail("a value");
        // The first character alone does not settle it: 0x10 starts with a digit and -inf with a
        // minus sign, so everything strtod consumed is searched for letters of those forms.
        for (const char* p = begin; p < end; ++p) {
            if (*p == 'x' || *p == 'X' || *p == 'n' || *p == 'N' || *p == 'i' || *p == 'I') {
                fail("not a JSON number");
            }
        }
        at_ += static_cast<std::size_t>(end - begin);
        return value;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

JsonValue parseJson(const std::string& text) {
    // The temporary reader lives until the end of this statement, and the returned value owns its
    // strings and containers, so nothing refers back to `text`.
    return Reader(text).document();
}

}  // namespace boardcli
