// PNG reading and writing on toolkit streams, through the system's libpng.
//
// Decoding is bounded: the data come from a stream that knows its end (a truncated or
// corrupt image fails cleanly instead of reading past its buffer), and images beyond
// FXPNG_MAX_PIXELS are refused before anything is allocated.
#pragma once

#include "toolkit/FXStream.h"

// Width x height limit of a decoded image (64 Mpixel, 256 MiB of FXColor).
const FXulong FXPNG_MAX_PIXELS = 64ull * 1024 * 1024;

// Whether data of size bytes begin with a PNG signature.
bool fxcheckPNG(const void* data, std::size_t size);
// Decodes one image into a new fxmalloc array of width x height FXColor values (palette,
// transparency, grey, 16-bit and interlaced images included). False on any error, with
// data null and the sizes 0.
bool fxloadPNG(FXStream& store, FXColor*& data, FXint& width, FXint& height);
// Encodes an RGBA image. False when the stream fails.
bool fxsavePNG(FXStream& store, const FXColor* data, FXint width, FXint height);
