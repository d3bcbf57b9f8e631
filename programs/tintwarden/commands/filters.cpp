// tintwarden filters: the filters, their codes and what each does.
#include <stdio.h>

#include "commands/commands.h"
#include "text/filter_names.h"

namespace tintwarden::cli {

ExitStatus run_filters(const Options & /*options*/, const Console &console) {
    for (const FilterName &filter : kFilterNames) {
        (void)fprintf(console.out, "%u\t%.*s\t%.*s\n", static_cast<unsigned>(filter.code),
                      static_cast<int>(filter.name.size()), filter.name.data(), static_cast<int>(filter.summary.size()),
                      filter.summary.data());
    }
    return ExitStatus::success;
}

}  // namespace tintwarden::cli
