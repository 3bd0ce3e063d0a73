#pragma once
// The entry point that every fuzz target defines: libFuzzer calls it with each generated
// input, the corpus replay driver with each saved one.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
