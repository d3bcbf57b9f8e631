/*
 * Parses JSON text into a tree of JsonValue by recursive descent and lets tests look things up in
 * that tree. parse_json makes a Reader for one call; its document method runs read_value, which
 * picks a branch from the first character and calls itself for nested values. The reading steps
 * share one cursor and one reason string: a step moves the cursor past what it accepts, and a
 * false result passes up to document, which joins reason and cursor into the error. Lookups that
 * miss record a gtest failure and return a shared null value.
 */
#include "json_value.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

namespace {

// Good for one document, since at_ and why_ are not reset. It keeps a view, so the text must
// outlive the Reader; the strings in the resulting tree are copies.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> document(std::string &error) {
        JsonValue value;
        // The comma expression skips closing white space before the end check, so a final newline
        // is accepted. If the value was read but text remains, why_ is still empty, which selects
        // "trailing text" below.
        const bool good = read_value(value, 0) && (skip_space(), at_ == text_.size());
        if (!good) {
            error = (why_.empty() ? "trailing text" : why_) + " at byte " + std::to_string(at_);
            return std::nullopt;
        }
        return value;
    }

private:
    // Bounds the recursion of read_value. The root has depth 0, so 65 nested arrays pass, the
    // innermost at depth 64, and a value inside that one is refused.
    static constexpr int kMaxDepth = 64;

    bool fail(const char *why) {
        why_ = why;
        return false;
    }
    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    // Sets no reason when c is absent, because callers also use it to probe for optional commas
    // and closers.
    bool take(char c) {
        skip_space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Leaves the cursor at the start of the word on a mismatch. What follows the word is left to
    // the caller: the x in "truex" fails as trailing text or a missing closer.
    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return fail("bad literal");
        }
        at_ += word.size();
        return true;
    }

    // Expects a default-constructed value: containers are appended to, and null leaves kind as it
    // is. On failure value may be half filled, but document then discards the whole tree.
    bool read_value(JsonValue &value, int depth) {
        if (depth > kMaxDepth) {
            return fail("too deep");
        }
        skip_space();
        if (at_ >= text_.size()) {
            return fail("unexpected end");
        }
        const char c = text_[at_];
        if (c == '{') {
            value.kind = JsonValue::Kind::object;
            ++at_;
            // The empty object is settled before the loop, so after a comma another member is
            // required: {"a":1,} fails at the closing brace. Arrays work the same way.
            if (take('}')) {
                return true;
            }
            do {
                std::string key;
                skip_space();
                if (!read_string(key) || !take(':')) {
                    // Replaces any reason read_string gave, while the cursor still shows where the
                    // key or colon went wrong.
                    return fail("bad member");
                }
                JsonValue member;
                if (!read_value(member, depth + 1)) {
                    return false;
                }
                // Duplicate keys are all kept, in document order.
                value.members.push_back({std::move(key), std::move(member)});
            } while (take(','));
            return take('}') || fail("expected }");
        }
        if (c == '[') {
            value.kind = JsonValue::Kind::array;
            ++at_;
            if (take(']')) {
                return true;
            }
            do {
                JsonValue item;
                if (!read_value(item, depth + 1)) {
                    return false;
                }
                value.items.push_back(std::move(item));
            } while (take(','));
            return take(']') || fail("expected ]");
        }
        if (c == '"') {
            value.kind = JsonValue::Kind::string;
            return read_string(value.string);
        }
        if (c == 't' || c == 'f') {
            value.kind = JsonValue::Kind::boolean;
            value.boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            return literal("null");
        }
        // Any other character lands here, so a stray letter or the bracket in [1,] is reported as
        // "bad number".
        value.kind = JsonValue::Kind::number;
        return read_number(value.number);
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool read_number(double &number) {
        const size_t start = at_;
        const auto digits = [this] {
            const size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            return at_ - from;
        };
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        const size_t integer_start = at_;
        const size_t integer = digits();
        // Refuses a missing integer part and leading zeros: "01" gives two digits starting with 0,
        // while "0" and "-0" pass.
        if (integer == 0 || (integer > 1 && text_[integer_start] == '0')) {
            return fail("bad number");
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0) {
                return fail("bad fraction");
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            if (digits() == 0) {
                return fail("bad exponent");
            }
        }
        // strtod needs a terminated string, which a view does not promise, hence the copy. It
        // would also take forms such as "inf" or hex, but the scan above has already refused them.
        // A huge exponent such as 1e999 becomes infinity without an error.
        number = strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
        return true;
    }

    // Reads four hex digits, most significant first: 00e9 gives 0, 0, 14, then 14 * 16 + 9 = 233.
    bool hex4(unsigned &code) {
        if (at_ + 4 > text_.size()) {
            return fail("short \\u escape");
        }
        code = 0;
        for (size_t i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) {
                return fail("bad \\u escape");
            }
            code = code * 16 + static_cast<unsigned>(digit);
        }
        return true;
    }

    // The length of the well-formed UTF-8 sequence text starts with, 0
    // when there is none.
    static size_t utf8_length(std::string_view text) {
        // Past the end this yields 0, which lies in no continuation range, so a truncated sequence
        // gives length 0. An ASCII lead gives 0 too; read_string calls this just for bytes from
        // 0x80 up.
        const auto byte = [&text](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U; };
        const auto within = [&byte](size_t i, unsigned low, unsigned high) { return byte(i) >= low && byte(i) <= high; };
        const unsigned lead = byte(0);
        if (lead >= 0xC2 && lead <= 0xDF) {
            return within(1, 0x80, 0xBF) ? 2 : 0;
        }
        if (lead >= 0xE0 && lead <= 0xEF) {
            // The narrower second byte after E0 excludes overlong forms, and after ED the
            // surrogates. Below, F0 and F4 likewise exclude overlong forms and codes above
            // U+10FFFF.
            return within(1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) && within(2, 0x80, 0xBF) ? 3 : 0;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            return within(1, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) && within(2, 0x80, 0xBF) &&
                           within(3, 0x80, 0xBF)
                       ? 4
                       : 0;
        }
        return 0;
    }

    // Packs six bits into each continuation byte: 0xE9 becomes C3 A9. The caller must have ruled
    // out surrogates.
    static void append_utf8(std::string &out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Appends the decoded text to out and needs the cursor on the opening quote, as it skips no
    // white space itself.
    bool read_string(std::string &out) {
        if (at_ >= text_.size() || text_[at_] != '"') {
            return fail("expected a string");
        }
        ++at_;
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return fail("control character in a string");
            }
            if (c >= 0x80) {
                // The lead byte is already consumed, so the sequence starts at at_ - 1 and the
                // cursor moves on by length - 1.
                const size_t length = utf8_length(text_.substr(at_ - 1));
                if (length == 0) {
                    return fail("not UTF-8");
                }
                out.append(text_.substr(at_ - 1, length));
                at_ += length - 1;
                continue;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= text_.size()) {
                break;
            }
            const char escape = text_[at_++];
            switch (escape) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    if (!hex4(code)) {
                        return false;
                    }
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (text_.substr(at_, 2) != "\\u") {
                            return fail("lone surrogate");
                        }
                        at_ += 2;
                        unsigned low = 0;
                        // A second escape that is malformed or outside the low range gets the same
                        // reason, replacing the one from hex4.
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                            return fail("lone surrogate");
                        }
                        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                        // 0x1F600.
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return fail("lone surrogate");
                    }
                    append_utf8(out, code);
                    break;
                }
                default: return fail("bad escape");
            }
        }
        return fail("unterminated string");
    }

    std::string_view text_;
    size_t at_ = 0;
    std::string why_;
};

// Returned by reference from failed lookups, so it needs static lifetime. Having no members or
// items, it lets a chained lookup such as v["a"]["b"] go on, with one more failure per step.
const JsonValue kNull;

}  // namespace

// A linear search, so the first of several equal keys wins. The reference points into this value
// and lasts as long as its member list is unchanged.
const JsonValue &JsonValue::operator[](std::string_view key) const {
    for (const auto &[name, value] : members) {
        if (name == key) {
            return value;
        }
    }
    ADD_FAILURE() << "no member '" << key << "'";
    return kNull;
}

const JsonValue &JsonValue::operator[](size_t index) const {
    if (index < items.size()) {
        return items[index];
    }
    ADD_FAILURE() << "no item " << index;
    return kNull;
}

// Names come in document order with duplicates kept; a value that is not an object gives an empty
// list.
std::vector<std::string> JsonValue::keys() const {
    std::vector<std::string> names(members.size());
    std::ranges::transform(members, names.begin(), &JsonMember::name);
    return names;
}

std::optional<JsonValue> parse_json(std::string_view text, std::string &error) { return Reader(text).document(error); }
