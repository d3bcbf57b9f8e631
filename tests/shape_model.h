// What the library should answer for a colour on the 0 to 255 scale, read
// off the tables of colour shapes (sorted values hi >= md >= lo) rather than
// worked out by the library's step-by-step rules, so that the two
// descriptions check each other.
#pragma once

#include <array>
#include <stdint.h>

struct ShapeModel {
    // Channel statistics.
    int32_t max, mid, min, num_max, num_min;
    // Classification.
    int equalized;
    int main_count;
    bool every_value_main;         // every channel is main, so any value is
    std::array<bool, 3> is_main;   // red, green, blue
    // The channels the selective filters act on.
    std::array<bool, 3> selective_acts;
};

ShapeModel shape_model(int r, int g, int b);
