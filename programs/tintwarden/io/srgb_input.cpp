/*
 * Decides from an image's colour chunks whether its colours must be converted to sRGB, and
 * converts those the image object holds itself. srgb_input picks the one source that counts and
 * hands it to a helper, whose result carries a converter, a warning, an error or, when nothing
 * need be done, none of them. iccp_profile unpacks an embedded profile on the way. convert_to_srgb
 * comes second, with the converter srgb_input made: it changes the palette or background, then
 * rewrites the chunks to match.
 */
#include "io/srgb_input.h"

#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>

#include "io/big_endian.h"
#include "io/png_pixels.h"

namespace tintwarden::cli {

namespace {

// An iCCP keyword is 1 to 79 bytes.
constexpr size_t kMaxKeywordBytes = 79;

// cICP of sRGB: BT.709 primaries, the sRGB transfer, RGB (no matrix), full
// range.
constexpr std::array<uint8_t, 4> kSrgbCicp = {1, 13, 0, 1};

// The first chunk of that name, or null.
const PngChunk *first_chunk(const PngImage &image, const char (&name)[5]) {
    // Only the four letters are compared, without the literal's closing zero. The pointer leads
    // into image.chunks and is good only until that vector changes, as it does in convert_to_srgb.
    const auto found = std::ranges::find_if(
        image.chunks, [&name](const PngChunk &chunk) { return memcmp(chunk.name.data(), name, 4) == 0; });
    return found != image.chunks.end() ? &*found : nullptr;
}

// The PNG number of a gAMA or cHRM field, in units of 1 / 100000.
double fixed_point(const uint8_t *bytes) { return big_endian_32(bytes) / 100000.0; }

std::string wrong_length(const char *name, size_t length, size_t wanted) {
    return "damaged " + std::string(name) + " chunk (" + std::to_string(length) + " bytes, not " +
           std::to_string(wanted) + ")";
}

SrgbInput failure(std::string error) {
    SrgbInput input;
    input.error = std::move(error);
    return input;
}

SrgbInput converting(std::optional<sim::SrgbConverter> converter) {
    SrgbInput input;
    input.converter = std::move(converter);
    return input;
}

// Never gives a converter: the sRGB code yields an empty result, any other a warning. The length
// is checked first because the message reads four bytes by index.
SrgbInput from_cicp(const PngChunk &chunk) {
    if (chunk.data.size() != kSrgbCicp.size()) {
        return failure(wrong_length("cICP", chunk.data.size(), kSrgbCicp.size()));
    }
    SrgbInput input;
    if (!std::ranges::equal(chunk.data, kSrgbCicp)) {
        const std::vector<uint8_t> &code = chunk.data;
        input.warning = "cICP " + std::to_string(code[0]) + "/" + std::to_string(code[1]) + "/" +
                        std::to_string(code[2]) + "/" + std::to_string(code[3]) +
                        " is not sRGB and is not converted; colours taken as sRGB";
    }
    return input;
}

// what: how messages name where the profile came from.
SrgbInput from_profile(std::span<const uint8_t> profile, sim::PixelLayout layout, const std::string &what) {
    std::string error;
    std::optional<sim::SrgbConverter> converter = sim::SrgbConverter::from_icc(profile, layout, error);
    if (!converter) {
        return failure("unusable " + what + ": " + error);
    }
    if (converter->near_identity()) {
        return {};
    }
    return converting(std::move(converter));
}

SrgbInput from_gamma_and_chromaticities(const PngChunk *gamma_chunk, const PngChunk *chromaticities_chunk,
                                        sim::PixelLayout layout) {
    std::optional<double> gamma;
    if (gamma_chunk != nullptr) {
        if (gamma_chunk->data.size() != 4) {
            return failure(wrong_length("gAMA", gamma_chunk->data.size(), 4));
        }
        gamma = fixed_point(gamma_chunk->data.data());
    }
    std::optional<sim::Chromaticities> chromaticities;
    if (chromaticities_chunk != nullptr) {
        const std::vector<uint8_t> &data = chromaticities_chunk->data;
        if (data.size() != 32) {
            return failure(wrong_length("cHRM", data.size(), 32));
        }
        // White, red, green and blue, x then y, as Chromaticities holds them.
        std::array<double, 8> v{};
        // Eight fields of 4 bytes fill the 32 bytes checked above: i = 2, the red x, is read from
        // bytes 8 to 11, and i = 7 ends at byte 31.
        for (size_t i = 0; i < v.size(); ++i) {
            v[i] = fixed_point(data.data() + 4 * i);
        }
        chromaticities = sim::Chromaticities{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    }
    if (sim::is_srgb(gamma, chromaticities)) {
        return {};
    }
    std::string error;
    std::optional<sim::SrgbConverter> converter =
        sim::SrgbConverter::from_gamma_and_chromaticities(gamma, chromaticities, layout, error);
    if (!converter) {
        // srgb_input calls this with at least one of the two chunks, so a missing gamma means that
        // cHRM was there alone.
        const char *chunks = !gamma ? "cHRM chunk" : !chromaticities ? "gAMA chunk" : "gAMA and cHRM chunks";
        return failure("unusable " + std::string(chunks) + ": " + error);
    }
    return converting(std::move(converter));
}

struct InflateEnder {
    void operator()(z_stream *stream) const { (void)inflateEnd(stream); }
};

}  // namespace

std::optional<std::vector<uint8_t>> iccp_profile(std::span<const uint8_t> data, std::string &error) {
    size_t keyword = 0;
    // The count may reach 80, one past the longest keyword, to tell a name too long from one that
    // fits: 79 bytes and a zero stop at 79 and pass, 80 nonzero bytes stop at 80 and are refused.
    // Reaching data.size() means no zero byte was found.
    while (keyword < data.size() && keyword <= kMaxKeywordBytes && data[keyword] != 0) {
        ++keyword;
    }
    if (keyword == 0 || keyword > kMaxKeywordBytes || keyword == data.size()) {
        error = "no profile name of 1 to 79 bytes";
        return std::nullopt;
    }
    const std::span<const uint8_t> rest = data.subspan(keyword + 1);
    if (rest.empty()) {
        error = "no compression method";
        return std::nullopt;
    }
    if (rest[0] != 0) {
        error = "unknown compression method " + std::to_string(rest[0]);
        return std::nullopt;
    }
    const std::span<const uint8_t> compressed = rest.subspan(1);
    // avail_in is a 32-bit uInt, so the cast below would cut a larger size.
    if (compressed.size() > UINT32_MAX) {
        error = "compressed profile too large";
        return std::nullopt;
    }

    z_stream stream{};
    const int started = inflateInit(&stream);
    if (started == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (started != Z_OK) {
        error = "zlib cannot inflate";
        return std::nullopt;
    }
    // Made only after inflateInit succeeded; from here on every return or exception, also one from
    // growing the vector, ends the stream.
    const std::unique_ptr<z_stream, InflateEnder> ender(&stream);
    // zlib's interface is not const-correct; it only reads the input.
    stream.next_in = const_cast<Bytef *>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    // One byte more than the limit tells a profile that is too large.
    std::vector<uint8_t> profile(std::min(kMaxProfileBytes + 1, std::max<size_t>(compressed.size() * 4, 4096)));
    // The buffer starts at four times the input, but at least 4096 bytes, and doubles when full:
    // 5000 compressed bytes start with 20000, then 40000. Each pass goes on at total_out, and
    // next_out is set anew because resize may move the buffer.
    for (;;) {
        stream.next_out = profile.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(profile.size() - stream.total_out);
        const int status = inflate(&stream, Z_NO_FLUSH);
        // Checked before the status, so a stream that ends properly but one byte over the limit is
        // refused too. It also ensures that the resize below can still enlarge the buffer.
        if (stream.total_out > kMaxProfileBytes) {
            error = "profile larger than " + std::to_string(kMaxProfileBytes >> 20) + " MiB";
            return std::nullopt;
        }
        if (status == Z_STREAM_END) {
            break;
        }
        if (status == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        // Z_BUF_ERROR only says that no progress was possible; the two checks below find out
        // whether input or room ran out.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            error = "bad compressed data";
            if (stream.msg != nullptr) {
                error += " (" + std::string(stream.msg) + ")";
            }
            return std::nullopt;
        }
        // With room left and no input, another pass could add nothing. When the room is gone as
        // well, zlib may still hold output, so the loop goes on with a larger buffer.
        if (stream.avail_in == 0 && stream.avail_out != 0) {
            error = "compressed profile cut short";
            return std::nullopt;
        }
        if (stream.avail_out == 0) {
            profile.resize(std::min(kMaxProfileBytes + 1, profile.size() * 2));
        }
    }
    profile.resize(stream.total_out);
    return profile;
}

SrgbInput srgb_input(const PngImage &image, sim::PixelLayout layout) {
    if (image.color_type == PngColorType::grey || image.color_type == PngColorType::grey_alpha) {
        return {};
    }
    // Each source found returns at once, so a damaged cICP or iCCP chunk is an error and not a
    // reason to try the next kind.
    if (const PngChunk *cicp = first_chunk(image, "cICP")) {
        return from_cicp(*cicp);
    }
    if (const PngChunk *iccp = first_chunk(image, "iCCP")) {
        std::string error;
        const std::optional<std::vector<uint8_t>> profile = iccp_profile(iccp->data, error);
        if (!profile) {
            return failure("damaged iCCP chunk: " + error);
        }
        return from_profile(*profile, layout, "iCCP chunk");
    }
    if (!image.icc_profile.empty()) {
        return from_profile(image.icc_profile, layout, "ICC profile");
    }
    if (first_chunk(image, "sRGB") != nullptr) {
        return {};
    }
    const PngChunk *gamma = first_chunk(image, "gAMA");
    const PngChunk *chromaticities = first_chunk(image, "cHRM");
    if (gamma == nullptr && chromaticities == nullptr) {
        return {};
    }
    return from_gamma_and_chromaticities(gamma, chromaticities, layout);
}

void convert_to_srgb(PngImage &image, const sim::SrgbConverter &converter) {
    if (image.color_type == PngColorType::palette) {
        // Three bytes an entry. A palette image's background is an index, so it follows the
        // palette.
        converter.convert_row(image.palette.data(), image.palette.size() / 3);
    } else {
        (void)change_background(image, [&converter](uint8_t *pixel) {
            converter.convert_row(pixel, 1);
            return true;
        });
    }
    // Done before the insertion below, since the new sRGB chunk would be erased too. A cICP or
    // iCCP left behind would outrank that chunk in srgb_input.
    std::erase_if(image.chunks, [](const PngChunk &chunk) {
        static constexpr std::array<const char *, 5> kSpaceChunks = {"cICP", "iCCP", "sRGB", "gAMA", "cHRM"};
        return std::ranges::any_of(kSpaceChunks,
                                   [&chunk](const char *name) { return memcmp(chunk.name.data(), name, 4) == 0; });
    });
    // srgb_input reads this ahead of an sRGB chunk, and WebpWriter would store it beside pixels it
    // no longer describes.
    image.icc_profile.clear();
    // Rendering intent 0, perceptual, as the conversion used.
    image.chunks.insert(image.chunks.begin(), PngChunk{{'s', 'R', 'G', 'B'}, {0}, ChunkPlace::before_palette});
}

}  // namespace tintwarden::cli
