#pragma once
// Conversion between the engine's float samples and the kit's uncompressed sample formats, over
// one locked region of a sound. Stored values are little-endian; a value is one channel of one
// frame.
#include <cstddef>
#include <cstdint>
#include "External/SoundKit/SoundKit.h"

// The bytes one value takes in `format`: 1, 2, 3 or 4 for PCM8, PCM16, PCM24 and PCMFLOAT; 0 for
// every other format (PCM32 included), whose data counts as compressed here.
uint32_t PcmBytesPerValue(SoundKit::SoundFormat format);

// Stores values from `values` into `bytes` bytes of `out`, one per whole value that fits, and
// answers how many it stored. Integer formats clamp to [-1, 1] first and map 1.0 to the largest
// code, so that a full-scale value never wraps into a click of the opposite sign; NaN stores 0.
// Floats are copied unchanged.
size_t StorePcmValues(SoundKit::SoundFormat format, const float* values, void* out, size_t bytes);

// Reads the whole values of `bytes` bytes of `in` into `values` (code / 2^(bits-1) for the
// integer formats) and answers how many it read.
size_t LoadPcmValues(SoundKit::SoundFormat format, const void* in, size_t bytes, float* values);
