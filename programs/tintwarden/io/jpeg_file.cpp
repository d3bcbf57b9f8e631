/*
 * Reads and writes JPEG files through libjpeg, a row at a time, and encodes whole RGB images into
 * a string. Callbacks move bytes between libjpeg and a FILE, and the error handlers end a failed
 * call by longjmp. JpegReader and JpegWriter run their decoding and encoding steps inside guarded,
 * which sets the jump's target and turns a jump into false with a text in error_. A reader goes
 * through read_header, next_row and read_end, a writer through begin, write_row and finish.
 * Metadata is taken from marker segments on reading and written ahead of the pixels.
 */
#include "io/jpeg_file.h"

#include <errno.h>
#include <limits.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "io/png_file.h"
#include "io/row_expander.h"
#include "io/sample16.h"
#include "io/srgb_input.h"

namespace tintwarden::cli {

namespace {

// libjpeg reports a fatal error through error_exit, which must not return:
// it keeps the message and jumps back to the call that began the work.
// Warnings of damaged data jump back too, when strict.
struct ErrorJump {
    // Must stay the first member: libjpeg hands back a pointer to the manager alone, and the
    // handlers cast it to the whole ErrorJump.
    jpeg_error_mgr manager;
    // Valid only while the function that called setjmp is still running, which is why guarded sets
    // it on every call.
    jmp_buf back;
    char message[JMSG_LENGTH_MAX];
    // message is already in a user's words.
    bool worded;
    // Set for reading, so that damaged data does not pass as a good image; clear for writing.
    bool strict;
};

// Stands in for libjpeg's default handler, which prints the message and exits the program. The
// text goes into the ErrorJump because that outlives the jump.
[[noreturn]] void jump_back(j_common_ptr info) {
    auto *jump = reinterpret_cast<ErrorJump *>(info->err);
    (*info->err->format_message)(info, jump->message);
    // NOLINTNEXTLINE(cert-err52-cpp): libjpeg's error_exit must not return; the jump is its way back.
    longjmp(jump->back, 1);
}

// Our own failure, worded for a user, by the same jump.
[[noreturn]] void fail_with(j_common_ptr info, const char *reason) {
    auto *jump = reinterpret_cast<ErrorJump *>(info->err);
    (void)snprintf(jump->message, sizeof jump->message, "%s", reason);
    // guarded then takes the message as it stands, without the wording it adds to libjpeg's own.
    jump->worded = true;
    // NOLINTNEXTLINE(cert-err52-cpp): libjpeg's error_exit must not return; the jump is its way back.
    longjmp(jump->back, 1);
}

// Warnings come with level -1, trace messages with 0 or more. What does not jump is dropped, so
// nothing is printed to standard error.
void on_message(j_common_ptr info, int level) {
    auto *jump = reinterpret_cast<ErrorJump *>(info->err);
    if (level < 0 && jump->strict) {
        jump_back(info);
    }
}

// jpeg_std_error fills in every handler, so these two must be put in after it; format_message
// stays libjpeg's, which jump_back calls.
void take_errors(ErrorJump &jump, bool strict) {
    jpeg_std_error(&jump.manager);
    jump.manager.error_exit = jump_back;
    jump.manager.emit_message = on_message;
    jump.strict = strict;
}

// libjpeg's message in a user's words.
std::string plain_jpeg_error(std::string_view message) {
    if (message.starts_with("Premature end of")) {
        return "truncated file";
    }
    if (message.starts_with("Insufficient memory") || message.starts_with("Backing store not supported")) {
        return "out of memory";
    }
    // Other messages keep libjpeg's text with a small first letter: "Bogus Huffman table
    // definition" becomes "damaged JPEG file: bogus Huffman table definition".
    std::string out(message);
    if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') {
        out[0] = static_cast<char>(out[0] - 'A' + 'a');
    }
    return "damaged JPEG file: " + out;
}

constexpr size_t kBufferBytes = size_t{64} << 10;
// A progressive file of more scans than this is refused: each scan makes
// libjpeg go over the whole image again.
constexpr int kMostScans = 1000;
constexpr int kIccMarker = JPEG_APP0 + 2;
// EXIF and XMP share this marker; only the header at the start of the data tells them apart.
constexpr int kExifMarker = JPEG_APP0 + 1;
// The length is spelt out because the text holds zero bytes, where a view made from the pointer
// alone would end.
constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr std::string_view kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
// Optimising the Huffman tables takes a second pass over every coefficient
// of the image, all held: done while they fit in this, else the standard
// tables (files some 5% larger) keep the memory to a few rows.
constexpr uint64_t kMostOptimisedBytes = uint64_t{64} << 20;
// What a marker segment holds beside its length.
constexpr size_t kMostMarkerBytes = 65533;

// Bytes from a FILE, after those already read to tell the format; the end
// of the file before the image's end is an error.
struct Source {
    // First member, as in ErrorJump: the callbacks cast info->src back to the whole Source.
    jpeg_source_mgr manager;
    FILE *file;
    std::array<JOCTET, kBufferBytes> buffer;
    bool at_start;
    size_t already_read;
};

// Nothing to set up: the manager starts zeroed, so libjpeg finds no bytes and calls
// fill_input_buffer for the first ones.
void init_source(j_decompress_ptr /*info*/) {}

// Refills the buffer from its start. The first call keeps the bytes the constructor put there and
// reads on behind them: with 12 already read, up to 65524 more fit in the 65536. It returns TRUE
// or jumps, so libjpeg never suspends for want of data.
boolean fill_input_buffer(j_decompress_ptr info) {
    auto *source = reinterpret_cast<Source *>(info->src);
    size_t got = 0;
    if (source->at_start) {
        got = source->already_read;
        source->at_start = false;
    }
    got += fread(source->buffer.data() + got, 1, source->buffer.size() - got, source->file);
    // A short read is passed on as it is; only one that yields nothing fails, and ferror tells a
    // read error from the end of the file.
    if (got == 0) {
        auto *const common = reinterpret_cast<j_common_ptr>(info);
        if (ferror(source->file) != 0) {
            std::array<char, 128> message{};
            (void)snprintf(message.data(), message.size(), "cannot read: %s", strerror(errno));
            fail_with(common, message.data());
        }
        fail_with(common, "truncated file");
    }
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

// Skips by reading, so that it works on a pipe too. A count beyond what is buffered takes several
// turns: 70000 with 65536 bytes held uses them up, refills and steps over 4464 more. Zero or less
// does nothing, and the end of the file leaves through the jump in fill_input_buffer.
void skip_input_data(j_decompress_ptr info, long count) {
    jpeg_source_mgr &manager = *info->src;
    while (count > 0) {
        if (manager.bytes_in_buffer == 0) {
            (void)fill_input_buffer(info);
        }
        const size_t step = std::min(static_cast<size_t>(count), manager.bytes_in_buffer);
        manager.next_input_byte += step;
        manager.bytes_in_buffer -= step;
        count -= static_cast<long>(step);
    }
}

void term_source(j_decompress_ptr /*info*/) {}

// Bytes to a FILE through a buffer.
struct Destination {
    jpeg_destination_mgr manager;
    FILE *file;
    std::array<JOCTET, kBufferBytes> buffer;
};

[[noreturn]] void write_failed(j_compress_ptr info) {
    std::array<char, 128> message{};
    (void)snprintf(message.data(), message.size(), "cannot write: %s", strerror(errno));
    fail_with(reinterpret_cast<j_common_ptr>(info), message.data());
}

// Called by libjpeg at the start, and by empty_output_buffer to begin again with an empty buffer.
void init_destination(j_compress_ptr info) {
    auto *destination = reinterpret_cast<Destination *>(info->dest);
    destination->manager.next_output_byte = destination->buffer.data();
    destination->manager.free_in_buffer = destination->buffer.size();
}

// libjpeg calls this when the buffer is full and expects all of it to be written, whatever
// free_in_buffer says at that moment.
boolean empty_output_buffer(j_compress_ptr info) {
    auto *destination = reinterpret_cast<Destination *>(info->dest);
    if (fwrite(destination->buffer.data(), 1, destination->buffer.size(), destination->file) !=
        destination->buffer.size()) {
        write_failed(info);
    }
    init_destination(info);
    return TRUE;
}

// Writes what is left in the buffer when jpeg_finish_compress ends the file. The fflush brings out
// a full disk here, while finish can still return false.
void term_destination(j_compress_ptr info) {
    auto *destination = reinterpret_cast<Destination *>(info->dest);
    const size_t used = destination->buffer.size() - destination->manager.free_in_buffer;
    if (fwrite(destination->buffer.data(), 1, used, destination->file) != used || fflush(destination->file) != 0) {
        write_failed(info);
    }
}

// libjpeg's progress hook, called repeatedly while decoding: 1000 scans pass, and the 1001st ends
// the read.
void count_scans(j_common_ptr common) {
    auto *info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > kMostScans) {
        std::array<char, 64> message{};
        (void)snprintf(message.data(), message.size(), "damaged JPEG file: more than %d scans", kMostScans);
        fail_with(common, message.data());
    }
}

// A marker's data: its header, then body.
std::vector<uint8_t> segment(std::string_view header, std::span<const uint8_t> body) {
    std::vector<uint8_t> data(header.size() + body.size());
    memcpy(data.data(), header.data(), header.size());
    // An empty span's pointer may be null, which memcpy must not be given even for no bytes.
    if (!body.empty()) {
        memcpy(data.data() + header.size(), body.data(), body.size());
    }
    return data;
}

// An 8-bit sample from a 16-bit one, rounded.
uint8_t to_8_bits(uint16_t sample) { return static_cast<uint8_t>((sample * 255U + 32767U) / 65535U); }

}  // namespace

// libjpeg keeps pointers into this struct (info.err, info.src, info.progress), so it must stay at
// one address; the reader holds it through a unique_ptr.
struct JpegDecoder {
    jpeg_decompress_struct info{};
    ErrorJump jump{};
    Source source{};
    jpeg_progress_mgr progress{};
    bool created = false;
};

struct JpegEncoder {
    jpeg_compress_struct info{};
    ErrorJump jump{};
    Destination destination{};
    bool created = false;
    // Rows of other layouts made RGB.
    std::unique_ptr<RowExpander> expander;
    // scratch is the copy of a row that is expanded, rgb the 3 bytes a pixel given to libjpeg.
    // begin sizes both, and they stay empty when no expander is needed.
    std::vector<uint8_t> scratch;
    std::vector<uint8_t> rgb;
};

// Runs step and turns a libjpeg error into false. setjmp returns 0 when it sets the target and 1
// when a handler jumps out of step. The jump runs no destructors, so a step must not own a string,
// a vector or the like; those are made before the call.
template <class Step>
bool JpegReader::guarded(Step &&step) {
    JpegDecoder &decoder = *decoder_;
    // NOLINTNEXTLINE(cert-err52-cpp): libjpeg reports errors only through error_exit, which jumps back here.
    if (setjmp(decoder.jump.back) != 0) {
        return refuse(decoder.jump.worded ? std::string(decoder.jump.message) : plain_jpeg_error(decoder.jump.message));
    }
    step();
    return true;
}

bool JpegReader::refuse(std::string reason) {
    error_ = std::move(reason);
    return false;
}

// The bytes read to tell the format go to the front of the buffer, where the first fill finds
// them. The reader does not close file.
JpegReader::JpegReader(FILE *file, const ReadSettings &settings, std::span<const uint8_t> already_read)
    : decoder_(std::make_unique<JpegDecoder>()), settings_(settings) {
    Source &source = decoder_->source;
    source.file = file;
    source.at_start = true;
    source.already_read = std::min(already_read.size(), source.buffer.size());
    std::copy_n(already_read.begin(), source.already_read, source.buffer.begin());
}

JpegReader::~JpegReader() {
    if (decoder_->created) {
        jpeg_destroy_decompress(&decoder_->info);
    }
}

// Sets up libjpeg, reads the markers ahead of the pixels, checks what they say and starts
// decoding. The checks stand between the two guarded steps because jpeg_start_decompress is where
// libjpeg takes its large buffers, which for a progressive file cover the whole image.
bool JpegReader::read_header() {
    JpegDecoder &decoder = *decoder_;
    jpeg_decompress_struct &info = decoder.info;
    take_errors(decoder.jump, true);
    // Set before jpeg_create_decompress, which may itself fail and which clears the rest of the
    // struct; all other fields are set after it.
    info.err = &decoder.jump.manager;
    const bool header_read = guarded([&] {
        jpeg_create_decompress(&info);
        // From here on the destructor has libjpeg's memory to free, also when a later step fails.
        decoder.created = true;
        // As for a PNG file: 8 bytes a pixel that --max-pixels allows, and
        // an allowance.
        info.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(
            settings_.max_pixels > (uint64_t{1} << 40) ? uint64_t{1} << 40 : settings_.max_pixels * PngReader::kBytesPerAllowedPixel +
                                                                            PngReader::kMemoryAllowance,
            static_cast<uint64_t>(LONG_MAX)));
        Source &source = decoder.source;
        source.manager.init_source = init_source;
        source.manager.fill_input_buffer = fill_input_buffer;
        source.manager.skip_input_data = skip_input_data;
        source.manager.resync_to_restart = jpeg_resync_to_restart;
        source.manager.term_source = term_source;
        info.src = &source.manager;
        decoder.progress.progress_monitor = count_scans;
        info.progress = &decoder.progress;
        // libjpeg discards these markers unless told to save them before jpeg_read_header. The
        // profile is saved under either policy; 0xffff takes segments of any length.
        jpeg_save_markers(&info, kIccMarker, 0xffff);
        if (settings_.chunks == ChunkPolicy::keep_safe) {
            jpeg_save_markers(&info, kExifMarker, 0xffff);
            jpeg_save_markers(&info, JPEG_COM, 0xffff);
        }
        (void)jpeg_read_header(&info, TRUE);
    });
    if (!header_read) {
        return false;
    }
    // libjpeg has no conversion from these two to RGB.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        return refuse("a CMYK JPEG file; tintwarden reads grey, YCbCr and RGB JPEG files");
    }
    if (info.data_precision != 8) {
        return refuse("a JPEG file of " + std::to_string(info.data_precision) +
                      "-bit samples; tintwarden reads 8-bit JPEG files");
    }
    const uint64_t pixels = uint64_t{info.image_width} * info.image_height;
    if (pixels > settings_.max_pixels) {
        return refuse(std::to_string(info.image_width) + " x " + std::to_string(info.image_height) +
                      " pixels is more than --max-pixels " + std::to_string(settings_.max_pixels) + " allows");
    }
    const bool grey = info.num_components == 1;
    image_.width = info.image_width;
    image_.height = info.image_height;
    image_.bit_depth = 8;
    image_.color_type = grey ? PngColorType::grey : PngColorType::rgb;
    image_.lossy = true;
    // Luma's sampling over that of the first chroma component: 2 x 2 over 1 x 1 (4:2:0) gives 2
    // and 2. A luma factor of 1 over a chroma factor of 2 divides to 0 and is raised to 1. A grey
    // file has no chroma component and keeps the defaults.
    if (!grey && info.comp_info[1].h_samp_factor > 0 && info.comp_info[1].v_samp_factor > 0) {
        // Chroma sampled more finely than luma, as no encoder does, is
        // written 4:4:4.
        image_.chroma_across = static_cast<uint8_t>(
            std::max(1, info.comp_info[0].h_samp_factor / info.comp_info[1].h_samp_factor));
        image_.chroma_down = static_cast<uint8_t>(
            std::max(1, info.comp_info[0].v_samp_factor / info.comp_info[1].v_samp_factor));
    }
    keep_markers();
    row_.resize(size_t{image_.width} * (grey ? 1 : 3));
    return guarded([&] {
        // jpeg_read_header chooses an output colour space of its own, so this is set after it and
        // before decoding starts.
        info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
        (void)jpeg_start_decompress(&info);
    });
}

// Copies the saved markers into image_ without their headers. The first EXIF and the first XMP
// segment win, while every comment is kept. Under colours_only those markers were not saved, so
// only a profile can be found.
void JpegReader::keep_markers() {
    jpeg_decompress_struct &info = decoder_->info;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        const std::string_view data(reinterpret_cast<const char *>(marker->data), marker->data_length);
        if (marker->marker == kExifMarker && data.starts_with(kExifHeader) && image_.exif.empty()) {
            image_.exif.assign(marker->data + kExifHeader.size(), marker->data + marker->data_length);
        } else if (marker->marker == kExifMarker && data.starts_with(kXmpHeader) && image_.xmp.empty()) {
            image_.xmp.assign(marker->data + kXmpHeader.size(), marker->data + marker->data_length);
        } else if (marker->marker == JPEG_COM) {
            image_.comments.emplace_back(data);
        }
    }
    JOCTET *profile = nullptr;
    unsigned int length = 0;
    // Joins the numbered segments of the profile into one malloc'd block, which is ours to free
    // once copied. With no usable profile it returns 0 and icc_profile stays empty.
    if (jpeg_read_icc_profile(&info, &profile, &length) != 0) {
        image_.icc_profile.assign(profile, profile + length);
        free(profile);
    }
}

uint8_t *JpegReader::next_row() {
    jpeg_decompress_struct &info = decoder_->info;
    uint8_t *row = row_.data();
    const bool read = guarded([&] {
        JSAMPROW rows[1] = {row};
        // The source never suspends, so getting no row means that the data has run out.
        if (jpeg_read_scanlines(&info, rows, 1) != 1) {
            fail_with(reinterpret_cast<j_common_ptr>(&info), "truncated file");
        }
    });
    return read ? row : nullptr;
}

bool JpegReader::read_end() {
    // libjpeg reads on to the end-of-image marker and fails when rows are left undecoded, so
    // next_row must have been called for each row first.
    return guarded([&] { (void)jpeg_finish_decompress(&decoder_->info); });
}

// Works like JpegReader::guarded, with the same rule for step, but libjpeg's own messages only get
// a prefix here, since they concern the writing and not a damaged input.
template <class Step>
bool JpegWriter::guarded(Step &&step) {
    JpegEncoder &encoder = *encoder_;
    // NOLINTNEXTLINE(cert-err52-cpp): libjpeg reports errors only through error_exit, which jumps back here.
    if (setjmp(encoder.jump.back) != 0) {
        error_ = encoder.jump.worded ? std::string(encoder.jump.message)
                                     : std::string("cannot write JPEG: ") + encoder.jump.message;
        return false;
    }
    step();
    return true;
}

JpegWriter::JpegWriter(FILE *file, int quality) : encoder_(std::make_unique<JpegEncoder>()), quality_(quality) {
    encoder_->destination.file = file;
}

// Frees libjpeg's memory without finishing the file: what is still in the buffer is not written.
JpegWriter::~JpegWriter() {
    if (encoder_->created) {
        jpeg_destroy_compress(&encoder_->info);
    }
}

bool JpegWriter::begin(const PngImage &image) {
    JpegEncoder &encoder = *encoder_;
    jpeg_compress_struct &info = encoder.info;
    // 8-bit grey and 8-bit RGB rows go to libjpeg as they are. Every other layout (palette, alpha,
    // 16-bit, grey of fewer bits or with a transparent value) is expanded and written as RGB;
    // write_row goes by whether expander is set.
    const bool grey = image.color_type == PngColorType::grey && image.bit_depth == 8 && !image.has_transparent_grey;
    if (!grey && !(image.color_type == PngColorType::rgb && image.bit_depth == 8)) {
        encoder.expander = std::make_unique<RowExpander>(image);
        encoder.scratch.resize(encoder.expander->row_bytes());
        encoder.rgb.resize(size_t{image.width} * 3);
    }
    // A PNG input's profile and EXIF data are written as a JPEG file's.
    std::vector<uint8_t> profile = image.icc_profile;
    std::vector<uint8_t> exif = image.exif;
    for (const PngChunk &chunk : image.chunks) {
        const std::string_view name(chunk.name.data(), chunk.name.size());
        // A profile from the image itself wins over the chunk. When iccp_profile gives none, the
        // JPEG is written without a profile.
        if (name == "iCCP" && profile.empty()) {
            std::string ignored;
            profile = iccp_profile(chunk.data, ignored).value_or(std::vector<uint8_t>{});
        } else if (name == "eXIf" && exif.empty()) {
            exif = chunk.data;
        }
    }
    // Puts back the header that keep_markers took off.
    const std::vector<uint8_t> exif_segment = segment(kExifHeader, exif);
    const std::vector<uint8_t> xmp_segment = segment(kXmpHeader, image.xmp);
    // With the headers counted, EXIF data may have 65533 - 6 = 65527 bytes and an XMP packet 65533
    // - 29 = 65504. More is refused here, before libjpeg has written anything.
    if (exif_segment.size() > kMostMarkerBytes || xmp_segment.size() > kMostMarkerBytes) {
        error_ = "cannot write JPEG: the EXIF data or XMP packet is larger than a JPEG segment holds";
        return false;
    }

    take_errors(encoder.jump, false);
    info.err = &encoder.jump.manager;
    return guarded([&] {
        jpeg_create_compress(&info);
        encoder.created = true;
        Destination &destination = encoder.destination;
        destination.manager.init_destination = init_destination;
        destination.manager.empty_output_buffer = empty_output_buffer;
        destination.manager.term_destination = term_destination;
        info.dest = &destination.manager;
        info.image_width = image.width;
        info.image_height = image.height;
        info.input_components = grey ? 1 : 3;
        info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
        // Works from in_color_space and resets quality, sampling and optimize_coding, so the first
        // is set above it and the others below.
        jpeg_set_defaults(&info);
        // TRUE limits the quantisation steps to 255, the most a baseline JPEG can hold.
        jpeg_set_quality(&info, quality_, TRUE);
        const uint64_t pixels = uint64_t{image.width} * image.height;
        const uint64_t chroma = grey ? 0 : 2 * pixels / (uint64_t{image.chroma_across} * image.chroma_down);
        // A coefficient takes 2 bytes. At 4:2:0, 6000 x 4000 pixels have 24000000 luma and 2 *
        // 24000000 / 4 = 12000000 chroma samples, so 72000000 bytes: over the limit of 67108864,
        // hence standard tables. 4000 x 3000 needs 36000000 and is optimised.
        info.optimize_coding = (pixels + chroma) * sizeof(JCOEF) <= kMostOptimisedBytes ? TRUE : FALSE;
        if (!grey) {
            // The ratio is put wholly on luma while chroma stays at 1 x 1, so 2 and 2 give 4:2:0.
            // The clamp keeps to the factors of 1 to 4 that JPEG allows.
            info.comp_info[0].h_samp_factor = std::clamp<int>(image.chroma_across, 1, 4);
            info.comp_info[0].v_samp_factor = std::clamp<int>(image.chroma_down, 1, 4);
            for (int i = 1; i < 3; ++i) {
                info.comp_info[i].h_samp_factor = 1;
                info.comp_info[i].v_samp_factor = 1;
            }
        }
        // libjpeg takes extra markers only between this call and the first row, so all the
        // metadata is written here.
        jpeg_start_compress(&info, TRUE);
        if (!profile.empty()) {
            jpeg_write_icc_profile(&info, profile.data(), static_cast<unsigned>(profile.size()));
        }
        if (!exif.empty()) {
            jpeg_write_marker(&info, kExifMarker, exif_segment.data(), static_cast<unsigned>(exif_segment.size()));
        }
        if (!image.xmp.empty()) {
            jpeg_write_marker(&info, kExifMarker, xmp_segment.data(), static_cast<unsigned>(xmp_segment.size()));
        }
        // A comment too long for one segment is cut at 65533 bytes, where EXIF and XMP are
        // refused.
        for (const std::string &comment : image.comments) {
            jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET *>(comment.data()),
                              static_cast<unsigned>(std::min(comment.size(), kMostMarkerBytes)));
        }
    });
}

bool JpegWriter::write_row(const uint8_t *row) {
    JpegEncoder &encoder = *encoder_;
    if (encoder.expander) {
        // The caller's row is const, so the expander works on a copy. row must hold at least
        // scratch.size() bytes.
        memcpy(encoder.scratch.data(), row, encoder.scratch.size());
        const uint8_t *expanded = encoder.expander->expand(encoder.scratch.data());
        const sim::PixelLayout layout = encoder.expander->layout();
        const bool deep = layout == sim::PixelLayout::rgb16 || layout == sim::PixelLayout::rgba16;
        const bool alpha = layout == sim::PixelLayout::rgba8 || layout == sim::PixelLayout::rgba16;
        const size_t channels = alpha ? 4 : 3;
        // Takes the first three channels of each pixel and drops alpha without blending. In an
        // rgba16 row the green of pixel 2 is sample 2 * 4 + 1 = 9, which starts at byte 18.
        for (size_t x = 0; x < encoder.rgb.size() / 3; ++x) {
            for (size_t c = 0; c < 3; ++c) {
                const size_t at = x * channels + c;
                encoder.rgb[x * 3 + c] = deep ? to_8_bits(load16(expanded + 2 * at)) : expanded[at];
            }
        }
        row = encoder.rgb.data();
    }
    return guarded([&] {
        // libjpeg does not write through the row pointer.
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
        (void)jpeg_write_scanlines(&encoder.info, rows, 1);
    });
}

// chunks is not used: the metadata this JPEG holds was written by begin. libjpeg fails here when
// fewer rows were written than image_height.
bool JpegWriter::finish(std::span<const PngChunk> /*chunks*/) {
    return guarded([&] { jpeg_finish_compress(&encoder_->info); });
}

namespace {

// Only plain values live here, so that the jump skips no destructor; the
// buffer is libjpeg's (malloc'd), freed by the caller.
bool compress(const uint8_t *rgb, uint32_t width, uint32_t height, int quality, unsigned char **buffer,
              unsigned long *size, char *message) {
    jpeg_compress_struct info{};
    ErrorJump jump{};
    take_errors(jump, false);
    info.err = &jump.manager;
    // NOLINTNEXTLINE(cert-err52-cpp): libjpeg reports errors only by a jump to the caller's setjmp.
    if (setjmp(jump.back) != 0) {
        // Also reached when jpeg_create_compress itself fails; info starts zeroed, and destroying
        // a struct without a memory manager does nothing.
        jpeg_destroy_compress(&info);
        // jump ends with this function, so the text is copied out; message must have room for
        // JMSG_LENGTH_MAX characters.
        for (size_t i = 0; i < JMSG_LENGTH_MAX; ++i) {
            message[i] = jump.message[i];
        }
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    // 4:2:0: one chroma sample for each 2 x 2 luma samples.
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
    info.comp_info[1].h_samp_factor = 1;
    info.comp_info[1].v_samp_factor = 1;
    info.comp_info[2].h_samp_factor = 1;
    info.comp_info[2].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    const size_t row_bytes = size_t{width} * 3;
    // next_scanline is libjpeg's own count of the rows taken, so it moves the loop on and picks
    // the next row.
    while (info.next_scanline < info.image_height) {
        // libjpeg does not write through the row pointer.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + info.next_scanline * row_bytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool encode_jpeg(const uint8_t *rgb, uint32_t width, uint32_t height, int quality, std::string &jpeg,
                 std::string &error) {
    // A null buffer makes jpeg_mem_dest allocate one itself and enlarge it as the JPEG grows.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool done = compress(rgb, width, height, quality, &buffer, &size, message);
    // jpeg is set only on success and error only on failure; the other keeps its old value.
    if (done) {
        jpeg.assign(reinterpret_cast<const char *>(buffer), size);
    } else {
        error = std::string("cannot encode JPEG: ") + message;
    }
    free(buffer);
    return done;
}

}  // namespace tintwarden::cli
