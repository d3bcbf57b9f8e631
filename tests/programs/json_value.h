// A strict reader of JSON (RFC 8259) for the tests: it refuses anything
// that is not one well-formed document, and keeps object members in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct JsonMember;

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string string;  // UTF-8
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;

    // The member named key; a test failure and null when there is none.
    const JsonValue &operator[](std::string_view key) const;
    const JsonValue &operator[](size_t index) const;
    std::vector<std::string> keys() const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// The document, or nothing with the reason and where in error.
std::optional<JsonValue> parse_json(std::string_view text, std::string &error);
