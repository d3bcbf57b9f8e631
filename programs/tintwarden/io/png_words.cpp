/*
 * Turns library error texts into reasons for a user, and tells from a file's first bytes what kind
 * of file it is when it cannot be read. An error message is split at its chunk prefix and worded
 * for that chunk, or else compared whole with known texts. Messages match by exact text, so one
 * worded otherwise falls through to a general sentence that still quotes it. A file's head is
 * tried against magic bytes, then markup tags, then plain text, so that the more specific answer
 * wins.
 */
#include "io/png_words.h"

#include <string.h>

#include <algorithm>
#include <array>

namespace tintwarden::cli {

namespace {

using namespace std::string_view_literals;

// The zlib messages about the compressed data itself.
constexpr std::array<std::string_view, 16> kZlibDamage = {
    "incorrect header check",
    "unknown compression method",
    "invalid window size",
    "invalid block type",
    "invalid stored block lengths",
    "too many length or distance symbols",
    "invalid code lengths set",
    "invalid bit length repeat",
    "invalid code -- missing end-of-block",
    "invalid literal/lengths set",
    "invalid distances set",
    "invalid literal/length code",
    "invalid distance code",
    "invalid distance too far back",
    "damaged LZ stream",
    "unexpected end of LZ stream",
};

// Lowers a leading capital unless another capital follows: "Image width" becomes "image width",
// while a name such as "IDAT" keeps its case.
std::string lower_first(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z' && (out.size() < 2 || out[1] < 'A' || out[1] > 'Z')) {
        out[0] = static_cast<char>(out[0] - 'A' + 'a');
    }
    return out;
}

// What a chunk's own error says, the chunk named.
std::string chunk_error(std::string_view chunk, std::string_view message) {
    // libpng marks some of the zlib stream's faults as found by itself.
    if (message.ends_with(" (libpng)")) {
        message.remove_suffix(9);
    }
    const bool image_data = chunk == "IDAT";
    const std::string what = image_data ? "damaged image data" : "damaged " + std::string(chunk) + " chunk";
    if (message == "CRC error") {
        return what + " (CRC mismatch)";
    }
    if (message == "incorrect data check") {
        return what + " (checksum mismatch)";
    }
    if (message == "unhandled critical chunk") {
        return "unknown critical chunk " + std::string(chunk) + " (needed to read the image)";
    }
    if (message == "invalid chunk type") {
        return "damaged file: a chunk has no valid name";
    }
    if (std::ranges::find(kZlibDamage, message) != kZlibDamage.end()) {
        return what + ": bad compressed data (" + std::string(message) + ")";
    }
    return what + ": " + lower_first(message);
}

bool starts_with(std::span<const uint8_t> head, std::string_view magic, size_t at = 0) {
    return head.size() >= at + magic.size() && memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

// Whether head, spaces and a byte-order mark skipped, starts with a tag
// named like tag, in any case.
bool starts_with_tag(std::span<const uint8_t> head, std::string_view tag) {
    // The tag must be given in lower case, since only the bytes of head are folded before the
    // comparison.
    size_t at = starts_with(head, "\xef\xbb\xbf") ? 3 : 0;
    while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n')) {
        ++at;
    }
    if (head.size() < at + tag.size()) {
        return false;
    }
    return std::equal(tag.begin(), tag.end(), head.begin() + static_cast<std::ptrdiff_t>(at), [](char a, uint8_t b) {
        return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b));
    });
}

// Bytes of text: printable ASCII, spaces, and UTF-8 beyond ASCII.
bool is_text(std::span<const uint8_t> head) {
    return std::ranges::all_of(head, [](uint8_t byte) {
        return byte >= 0x20 ? byte != 0x7f : byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
    });
}

// What kind of file head starts, by its magic bytes or its text; null
// when it is none of those known.
const char *kind_of(std::span<const uint8_t> head) {
    // An ISO media file has its box size in bytes 0 to 3, "ftyp" at 4 and its brand at 8.
    const bool iso_media = starts_with(head, "ftyp", 4);
    if (starts_with(head, "GIF87a") || starts_with(head, "GIF89a")) {
        return "a GIF file";
    }
    // The sv suffix keeps the zero bytes within the length. As a plain literal the view would end
    // at the first zero, and the JPEG XL pattern below, which starts with zeros, would be empty
    // and match every file.
    if (starts_with(head, "II*\0"sv) || starts_with(head, "MM\0*"sv)) {
        return "a TIFF file";
    }
    if (starts_with(head, "BM") && head.size() >= 14) {
        return "a BMP file";
    }
    if (iso_media && (starts_with(head, "avif", 8) || starts_with(head, "avis", 8))) {
        return "an AVIF file";
    }
    if (iso_media && (starts_with(head, "heic", 8) || starts_with(head, "mif1", 8))) {
        return "a HEIF file";
    }
    if (starts_with(head, "\xff\x0a") || starts_with(head, "\0\0\0\x0cJXL "sv)) {
        return "a JPEG XL file";
    }
    if (starts_with(head, "%PDF-")) {
        return "a PDF file";
    }
    if (starts_with_tag(head, "<!doctype html") || starts_with_tag(head, "<html")) {
        return "an HTML page";
    }
    if (starts_with_tag(head, "<svg")) {
        return "an SVG image";
    }
    // This comes last because HTML and SVG heads can be all text too. An empty head would also
    // pass, but not_png_reason answers that case before calling.
    if (is_text(head)) {
        return "a text file";
    }
    return nullptr;
}

}  // namespace

std::string plain_png_error(std::string_view message, std::string_view last_warning) {
    // libpng names the chunk it was reading: "IDAT: CRC error".
    const size_t colon = message.find(": ");
    // A prefix counts as a chunk name only at 4 to 16 characters without a space: libpng writes a
    // name byte that is not a letter as four characters, such as [00]. "IDAT: CRC error" has its
    // colon at 4, so the text from 6 on goes to chunk_error and gives "damaged image data (CRC
    // mismatch)".
    if (colon != std::string_view::npos && colon >= 4 && colon <= 16 &&
        message.substr(0, colon).find(' ') == std::string_view::npos) {
        return chunk_error(message.substr(0, colon), message.substr(colon + 2));
    }
    if (message == "Invalid IHDR data") {
        // The error itself is general and the warning before it holds the cause: "Image width is
        // zero in IHDR" loses its tail and gives "damaged header: image width is zero".
        std::string_view detail = last_warning;
        for (const std::string_view tail : {" in IHDR", " in IHDR."}) {
            if (detail.ends_with(tail)) {
                detail.remove_suffix(tail.size());
            }
        }
        return detail.empty() ? "damaged header" : "damaged header: " + lower_first(detail);
    }
    if (message == "Not enough image data") {
        return "truncated image data";
    }
    if (message == "Out of memory" || message == "Out of Memory") {
        return "out of memory";
    }
    if (message == "bad adaptive filter value") {
        return "damaged image data (a row of an unknown filter type)";
    }
    if (message == "PNG unsigned integer out of range") {
        return "damaged file: a chunk length out of range";
    }
    return "damaged file: " + lower_first(message);
}

std::string not_png_reason(std::span<const uint8_t> head) {
    if (head.empty()) {
        return "empty file";
    }
    // Only four of the signature's eight bytes are compared; the others include line ends, which a
    // transfer as text can change.
    if (starts_with(head, "\x89PNG")) {
        return "damaged PNG signature (changed by a transfer as text, perhaps)";
    }
    const char *kind = kind_of(head);
    if (kind == nullptr) {
        return "not a PNG, JPEG or WebP file";
    }
    return std::string(kind) + "; tintwarden reads PNG, JPEG and WebP files";
}

}  // namespace tintwarden::cli
