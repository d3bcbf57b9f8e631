#include "io/jpeg_file.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace tintwarden::cli {

namespace {

// libjpeg reports a fatal error through error_exit, which must not return:
// it keeps the message and jumps back to the call that began the work.
struct ErrorJump {
    jpeg_error_mgr manager;
    jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jump_back(j_common_ptr info) {
    auto *jump = reinterpret_cast<ErrorJump *>(info->err);
    (*info->err->format_message)(info, jump->message);
    // NOLINTNEXTLINE(cert-err52-cpp): libjpeg's error_exit must not return; the jump is its way back.
    longjmp(jump->back, 1);
}

// Only plain values live here, so that the jump skips no destructor; the
// buffer is libjpeg's (malloc'd), freed by the caller.
bool compress(const uint8_t *rgb, uint32_t width, uint32_t height, int quality, unsigned char **buffer,
              unsigned long *size, char *message) {
    jpeg_compress_struct info{};
    ErrorJump jump{};
    info.err = jpeg_std_error(&jump.manager);
    jump.manager.error_exit = jump_back;
    // NOLINTNEXTLINE(cert-err52-cpp): libjpeg reports errors only by a jump to the caller's setjmp.
    if (setjmp(jump.back) != 0) {
        jpeg_destroy_compress(&info);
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
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool done = compress(rgb, width, height, quality, &buffer, &size, message);
    if (done) {
        jpeg.assign(reinterpret_cast<const char *>(buffer), size);
    } else {
        error = std::string("cannot encode JPEG: ") + message;
    }
    free(buffer);
    return done;
}

}  // namespace tintwarden::cli
