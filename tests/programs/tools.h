// Debian's image tools run as the tests' oracles, and the PNM files they
// read and write.
#pragma once

#include <string>
#include <vector>

#include "png_fixture.h"

// Runs a tool with standard input from in ("" for none) and standard
// output to out ("" for /dev/null); its exit status, or -1 when it cannot
// run.
int run_tool(std::vector<std::string> args, const std::string &in, const std::string &out);

// An 8-bit RGB or grey image as a PPM or PGM file.
void write_pnm(const std::string &path, const fixture::Image &image);

// A PPM, PGM or PAM (RGB or RGB_ALPHA) file of 8-bit samples.
fixture::Image read_pnm(const std::string &path);

// A Display P3 profile (the sRGB curve) made by Little CMS, padded with a
// text tag of padding bytes (past one JPEG segment, say).
std::string p3_profile(size_t padding);
