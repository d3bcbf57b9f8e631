// Text tables for a terminal.
#ifndef TINTWARDEN_TEXT_TABLE_H
#define TINTWARDEN_TEXT_TABLE_H

#include <stdio.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tintwarden::cli {

// Rows of cells printed in aligned columns, two spaces apart; a column is
// aligned left or right, and the last cell of a row is never padded.
class Table {
public:
    // alignment: 'l' or 'r' for each column.
    explicit Table(std::string_view alignment) : right_(alignment.begin(), alignment.end()) {}

    void add(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

    void print(FILE *out, std::string_view indent) const;

private:
    std::vector<char> right_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_TEXT_TABLE_H
