// The exported whole-array call.
#include "filter_colors.h"

#include "context.h"

size_t tintwarden_filter_colors(const tintwarden_context *handle, tintwarden_color *colors, size_t count) {
    return tintwarden::filter_colors<tintwarden::FastestPath>(handle->filter_type, colors, count);
}
