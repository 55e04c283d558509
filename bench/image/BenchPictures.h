// The pictures and bitmap files the codec benchmarks read, made alike for each of them.
#ifndef BENCH_BENCH_PICTURES_H
#define BENCH_BENCH_PICTURES_H

#include <cstddef>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// size bytes of hashed noise, for pictures no coder can shrink.
Bytes noise(size_t size);

// A table of 256 distinct colours, blue, green, red, 0.
void colourTable(unsigned char* table);

// Rows of runs of 1 to 4 pixels, as a dithered gradient codes to: a picture with as many runs
// as RLE8 can hold, coded row by row. `indices` gets the picture, one byte a pixel.
Bytes ditherStream(int width, int height, Bytes& indices);

// Rows of runs of 160 to 255 pixels with one 8-pixel literal stretch each, coded to the full
// width and closed by an end of line, as writers do; RLE4 (`four`) runs alternate two indices.
// `indices` gets the picture, one byte a pixel.
Bytes runsStream(int width, int height, bool four, Bytes& indices);

// A bottom-up RLE8 or RLE4 file of `stream` with a 40-byte header and colourTable's colours.
Bytes rleFile(int width, int height, bool four, const Bytes& stream);

bool writeBytes(const std::string& path, const Bytes& bytes);

// A PNG of RGBA pixels, through stb_image_write (stb_image_write_impl.cpp).
Bytes pngOf(const unsigned char* rgba, int width, int height);

#endif
