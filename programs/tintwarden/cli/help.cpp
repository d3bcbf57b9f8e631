/*
 * Builds the text of --help from two sources: a hand-written description for the command and an
 * option list generated from kOptions. make_help takes the description, has option_block lay out
 * the options that apply, and joins the two with an empty line. option_block measures the terms
 * first, so that append_wrapped can start every help text at the same column. The descriptions
 * carry their own line breaks and do not pass through the wrapping; the option texts do.
 */
#include "cli/help.h"

#include <stddef.h>

#include <algorithm>

#include "cli/option_table.h"

namespace tintwarden::cli {

namespace {

// --help wraps its option lines to this many columns.
constexpr size_t kHelpColumns = 79;

// What --help says before the options: the usage and what the command does.
std::string_view description(Command command) {
    // Each text ends with a newline, which make_help counts on when it adds one more to form the
    // empty line before the options. There is no default case, so a compiler that warns about
    // unhandled enumerators can point out a new command without a text.
    switch (command) {
        case Command::none: break;
        case Command::filters:
            return "Usage: tintwarden filters\n"
                   "Lists every filter: its code, its name and what it does, one a line,\n"
                   "tab-separated.  Wherever a filter is asked for, its name or its code works;\n"
                   "a name in any case, with _ for -, or as the C header's macro names it\n"
                   "(SELECTIVE_DESSATURATE_RED).\n";
        // The exit status 1 named in this text is ExitStatus::failure, written out by hand, so the
        // two have to change together.
        case Command::color:
            return "Usage: tintwarden color FILTER [COLOR...] [--json]\n"
                   "Recolours colours given as text.  A COLOR is #rrggbb, #rgb, rrggbb,\n"
                   "rgb(r, g, b) or r,g,b, the decimal values from 0 to 65535, or a CSS colour\n"
                   "name in any case (teal, RebeccaPurple).  Without COLOR arguments, colours\n"
                   "are read from standard input, any number a line, separated by spaces or\n"
                   "commas (decimal values joined by commas are read three at a time as r,g,b).\n"
                   "\n"
                   "Each colour gives a line: the colour as given, the result (#rrggbb, or\n"
                   "r,g,b when a channel is above 255) and 'applied' or 'unchanged',\n"
                   "tab-separated.  A word that is not a colour is reported and skipped, and\n"
                   "the exit status is then 1.\n";
        // The two usage lines are the two forms take_files accepts: exactly one input and one
        // output, or -o DIR with at least one input.
        case Command::image:
            return "Usage: tintwarden image FILTER IN.png OUT.png [OPTION...]\n"
                   "       tintwarden image FILTER -o DIR IN.png... [OPTION...]\n"
                   "Recolours PNG images of every colour type and bit depth.  Palette images\n"
                   "are recoloured through their palette, grey images and alpha are kept as\n"
                   "they are.  OUT may be IN; '-' reads standard input or writes standard\n"
                   "output.  An output is written whole or not at all.\n";
        case Command::sample:
            return "Usage: tintwarden sample OUT.png [--level N]\n"
                   "Writes a sample image to try the filters on: a chart of distinct colour\n"
                   "swatches above a sweep across the RGB cube.\n";
        case Command::simulate:
            return "Usage: tintwarden simulate TYPE IN.png OUT.png [OPTION...]\n"
                   "       tintwarden simulate TYPE -o DIR IN.png... [OPTION...]\n"
                   "Shows PNG images as a viewer with deficient colour vision sees them.  TYPE\n"
                   "is protan, deutan or tritan (or protanopia, deuteranopia, tritanopia): the\n"
                   "red, green or blue cones missing at severity 1, shifted below it.  Images of\n"
                   "every colour type and bit depth are read; palette images are simulated\n"
                   "through their palette, grey images and alpha are kept as they are.  An\n"
                   "image whose chunks say it is not sRGB (an ICC profile, or gAMA and cHRM\n"
                   "other than sRGB's) is converted to sRGB first and written marked as sRGB.\n"
                   "OUT may be IN; '-' reads standard input or writes standard output.  An\n"
                   "output is written whole or not at all.\n";
        // This text holds characters of more than one byte, which is harmless here because its
        // lines are broken by hand; append_wrapped counts bytes and would break such lines too
        // early.
        case Command::adapt:
            return "Usage: tintwarden adapt VIEWER IN.png OUT.png [OPTION...]\n"
                   "       tintwarden adapt VIEWER -o DIR IN.png... [OPTION...]\n"
                   "       tintwarden adapt VIEWER --colors LIST | --colors-file FILE [OPTION...]\n"
                   "Recolours an image or a palette for one kind of viewer (protan, deutan,\n"
                   "tritan) or for all three at once (all), by a colour map computed for its\n"
                   "own colours: each image's significant colours (as 'tintwarden score' finds\n"
                   "them) that the viewer finds confused or weak are moved apart along what the\n"
                   "viewer still sees, and the moves spread smoothly over every colour; greys\n"
                   "stay put.  An image is read twice, once for its colours and once to\n"
                   "recolour it; standard input is first copied to a temporary file.  Images\n"
                   "are kept as 'tintwarden image' keeps them: palette images through their\n"
                   "palette, alpha, 16 bits and chunks.  With --colors or --colors-file, prints\n"
                   "each colour as '#before -> #after  ΔE 3.2' (the CIEDE2000 moved).  With\n"
                   "--cube FILE and a lone IN, writes only the map.\n";
        // The input is in brackets because take_score_input accepts score and report without one,
        // while it refuses check without one.
        case Command::score:
            return "Usage: tintwarden score [IN.png | --colors LIST | --colors-file FILE] [OPTION...]\n"
                   "Scores every filter for protan, deutan and tritan viewers on the significant\n"
                   "colours of a PNG image (near-identical colours merged, blends and colours\n"
                   "under --min-share left out), on a list of colours, or without either on the\n"
                   "sample image.  A pair that normal vision tells apart is confused, weak or\n"
                   "clear for a viewer, as simulated.  A filter's gain is how much of what is\n"
                   "confused (1) or weak (1/2) it makes clear, pairs it makes worse counting\n"
                   "against it, and is undefined (—) when nothing is confused or weak; its cost\n"
                   "is how far it moves the colours (mean CIEDE2000: 2 just noticeable, 10\n"
                   "another colour, 25 another hue); merged counts the pairs it makes alike in\n"
                   "normal vision.\n"
                   "\n"
                   "Prints the colours, a table of the nine filters and the daltonization\n"
                   "reference, the filter recommended for each viewer (one that merges nothing,\n"
                   "worsens nothing, keeps --min-gain at the severity and at 0.6 and costs at\n"
                   "most --max-cost) or none with the reason, and each viewer's confused and\n"
                   "weak pairs.\n";
        // Status 3 is ExitStatus::confused, again written as a number.
        case Command::check:
            return "Usage: tintwarden check IN.png [OPTION...]\n"
                   "       tintwarden check --colors LIST | --colors-file FILE [OPTION...]\n"
                   "Lists, for protan, deutan and tritan viewers, the pairs of colours of a PNG\n"
                   "image or a list that normal vision tells apart and the viewer finds\n"
                   "confused or weak, as 'tintwarden score' finds them.  Exits with status 3\n"
                   "when any pair is confused (with --fail-on weak, or weak), 0 otherwise.\n";
        case Command::report:
            return "Usage: tintwarden report [IN.png | --colors LIST | --colors-file FILE]\n"
                   "                         [-o PAGE.html] [OPTION...]\n"
                   "Writes one HTML page that shows the input through every filter and the\n"
                   "daltonization reference, each as normal vision and as protan, deutan and\n"
                   "tritan viewers see it, with the scores of 'tintwarden score'.  Images are\n"
                   "shown at most 512 pixels on a side; colours as swatches.  Without an input,\n"
                   "the sample image of 'tintwarden sample'.  Prints the page's path and the\n"
                   "filter recommended for each viewer.\n";
    }
    // Reached for Command::none. The command list and its columns are typed by hand, so a new
    // command needs a line here as well as its own case above and an entry in kCommandNames.
    return "Usage: tintwarden COMMAND [ARGUMENT...] [OPTION...]\n"
           "Recolours colours so that they are easier to tell apart for viewers with\n"
           "deficient colour vision.\n"
           "\n"
           "Commands:\n"
           "  filters                        list the filters, their codes and effects\n"
           "  color FILTER [COLOR...]        recolour colours given as text\n"
           "  image FILTER IN.png OUT.png    recolour a PNG image\n"
           "  image FILTER -o DIR IN.png...  recolour PNG images into DIR\n"
           "  sample OUT.png                 write a sample image to try the filters on\n"
           "  simulate TYPE IN.png OUT.png   simulate deficient colour vision on a PNG image\n"
           "  adapt VIEWER IN.png OUT.png    recolour an image by a map made for its colours\n"
           "  adapt VIEWER --colors LIST     adapt a palette: each colour before and after\n"
           "  score [IN.png | --colors LIST] score the filters for each kind of viewer\n"
           "  check IN.png | --colors LIST   list confused and weak pairs; 3 if confused\n"
           "  report [IN.png] [-o PAGE]      a page of every filter as each viewer sees it\n"
           "\n"
           "A FILTER is a name from 'tintwarden filters' (in any case, _ for -) or its\n"
           "code, 0 to 8.\n"
           "Options may stand anywhere; '--' ends them.\n";
}

// "-o, --output-dir DIR", "--strip".
std::string option_term(const OptionDefinition &option) {
    // The term is also what option_block measures, so anything added here widens the left column
    // by itself. Options without a letter start directly with their dashes and are not indented to
    // line up with those that have one.
    std::string term;
    // A short name of 0 means none; appending it would put a NUL character into the text.
    if (option.short_name != 0) {
        term += std::string("-") + option.short_name + ", ";
    }
    term += "--" + std::string(option.long_name);
    if (option.takes_value()) {
        term += " " + std::string(option.value_name);
    }
    return term;
}

// Appends text to out in lines of at most kHelpColumns, the first
// continuing out's last line at column indent, the others indented by it.
void append_wrapped(std::string &out, std::string_view text, size_t indent) {
    // Starts at indent because the caller has already filled out's last line up to there; if it
    // had not, the first line would break at the wrong place. Column counts bytes, which equals
    // columns as long as the option texts stay ASCII.
    size_t column = indent;
    bool line_start = true;
    while (!text.empty()) {
        // find gives npos when no space is left, and the minimum turns that into the length of the
        // rest, so the last word needs no case of its own.
        const size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        // Drops the word and the space after it. After the last word there is no space, and end +
        // 1 would be one past the size, which remove_prefix does not allow; hence the minimum.
        text.remove_prefix(std::min(end + 1, text.size()));
        // The 1 is the space before the word. At column 70 a word of 8 still fits, as 70 + 1 + 8
        // is 79, while one of 9 goes to the next line. A word too long for any line is not split:
        // at the start of a line it is written whole, even past the limit, so the loop moves on
        // each time.
        if (!line_start && column + 1 + word.size() > kHelpColumns) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            line_start = true;
        }
        // The space is written only once the word is known to stay on this line, so wrapped lines
        // have no trailing space.
        if (!line_start) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_start = false;
    }
    // Ends the last line even for an empty text, so the next option starts on a line of its own.
    out += '\n';
}

// The options of kOptions that shows picks, aligned in two columns.
template <class Shows>
std::string option_block(const Shows &shows) {
    // First pass: the longest term among the options that will be shown. Options of other commands
    // do not count, so a command with short options gets a narrow column.
    size_t width = 0;
    for (const OptionDefinition &option : kOptions) {
        if (shows(option)) {
            width = std::max(width, option_term(option).size());
        }
    }
    std::string block;
    for (const OptionDefinition &option : kOptions) {
        if (!shows(option)) {
            continue;
        }
        // width is at least this term's size, because the first pass measured the same options.
        // That holds only while shows gives the same answer both times; otherwise the unsigned
        // subtraction below would wrap round to a huge padding.
        const std::string term = option_term(option);
        // Two spaces before the term and at least two after it put the help at width + 4, the
        // indent handed to append_wrapped. In the overview the widest term is '-h, --help' with 10
        // characters, so '--version' with 9 gets 3 spaces and both help texts start after 14.
        block += "  " + term + std::string(width - term.size() + 2, ' ');
        append_wrapped(block, option.help, width + 4);
    }
    return block;
}

std::string make_help(Command command) {
    std::string text(description(command));
    // kEveryCommand has all bits set, so testing a command's bit alone would also match --help and
    // --version. They are excluded by an exact comparison and appear in the overview alone.
    const std::string block = option_block([command](const OptionDefinition &option) {
        return command == Command::none ? option.commands == kEveryCommand
                                        : option.commands != kEveryCommand && (option.commands & bit(command)) != 0;
    });
    // filters has no options of its own, so its block is empty and its help ends with the
    // description, without a stray empty line.
    return block.empty() ? text : text + "\n" + block;
}

}  // namespace

// Gives the file-local make_help its public name; Command::none yields the overview of all
// commands.
std::string help_text(Command command) { return make_help(command); }

}  // namespace tintwarden::cli
