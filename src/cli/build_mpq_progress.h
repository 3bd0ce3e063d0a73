#pragma once
// The packing progress line of "build-mpq".
#include <cstdint>
#include <string>

#include "cli/cli_output.h"

namespace gf {

// "\r    packing: {percent}% ({done}/{total})   ", sizes for people.
std::string packing_progress_line(std::uint64_t done, std::uint64_t total);

// Writes the line to the output's standard stream, without a line feed.
void print_packing_progress(const CliOutput& output, std::uint64_t done, std::uint64_t total);

}  // namespace gf
