// The exported whole-array call.
#include "context.h"
#include "kernels.h"

// Runs the handle's filter over colors through its kernels; a null handle yields 0.
size_t tintwarden_filter_colors(const tintwarden_context *handle, tintwarden_color *colors, size_t count) {
    return handle != nullptr ? handle->kernels->filter_colors(handle->filter_type, colors, count) : 0;
}
