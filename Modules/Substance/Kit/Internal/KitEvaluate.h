#pragma once
// Runs one output's node program over a width x height image.
#include <cstdint>
#include "Modules/Substance/Kit/Internal/KitFormat.h"

namespace skit
{
// Where a program reads its inputs.
class ValueSource
{
public:
    virtual ~ValueSource() = default;
    // The current value of the input with this uid; false when the graph has no such input.
    virtual bool Value(uint32_t uid, float value[4]) = 0;
    // The record of an image input, asked for at width x height; false, a null buffer or a
    // format the kit does not read gives opaque black.
    virtual bool Image(uint32_t uid, uint32_t width, uint32_t height, SubstanceKitTextureInput& image) = 0;
    // The value of the seed input, 0 without one.
    virtual uint32_t RandomSeed(uint32_t seedUid) = 0;
};

// Writes width x height RGBA8 pixels, rows top first. False when the kit allocator refused the
// working images.
bool EvaluateProgram(const KitOutput& output, uint32_t width, uint32_t height, ValueSource& source, uint8_t* pixels);
} // namespace skit
