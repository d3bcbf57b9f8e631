// Text from outside (file names, arguments, lines of input) made safe to
// print on a terminal, which would otherwise obey the control sequences a
// hostile name can hold: retitle the window, clear the screen, fake a
// message.
#ifndef TINTWARDEN_TERMINAL_TEXT_H
#define TINTWARDEN_TERMINAL_TEXT_H

#include <stdio.h>

#include <string>
#include <string_view>

namespace tintwarden::cli {

// text with every byte that a terminal could take for a control shown as
// an escape instead: C0 controls and DEL as \xNN, C1 controls (U+0080 to
// U+009F) as \u00NN, bytes that are not UTF-8 as \xNN, and a backslash as
// \\, so that the rendering tells every input apart.  Printable UTF-8 stays
// as it is.
std::string terminal_safe(std::string_view text);

// Prints "tintwarden: NAME: REASON" and a newline on err, both made safe.
void print_failure(FILE *err, std::string_view name, std::string_view reason);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_TERMINAL_TEXT_H
