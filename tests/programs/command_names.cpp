// Prints every name the command knows, one a line, from the command line's
// own tables: "command NAME", "option --NAME", "option -L" and
// "filter NAME".  The manual-page test checks the page against it.
#include <stdio.h>

#include "cli/option_table.h"
#include "text/filter_names.h"

int main() {
    using namespace tintwarden::cli;
    for (const auto &[name, command] : kCommandNames) {
        (void)printf("command %.*s\n", static_cast<int>(name.size()), name.data());
    }
    for (const OptionDefinition &option : kOptions) {
        (void)printf("option --%.*s\n", static_cast<int>(option.long_name.size()), option.long_name.data());
        if (option.short_name != 0) {
            (void)printf("option -%c\n", option.short_name);
        }
    }
    for (const FilterName &filter : kFilterNames) {
        (void)printf("filter %.*s\n", static_cast<int>(filter.name.size()), filter.name.data());
    }
    return 0;
}
