#pragma once
// A gradient merged into one ascending time table with byte colours and reciprocal steps, so a
// per-particle colour lookup needs no search over two key sets and no division. Entries come in
// groups of four for four-wide evaluation; entry 0 of the steps is unused.
#include <cstdint>
#include "Runtime/Animation/Gradient.h"

struct CompactGradient
{
    static constexpr int kMaxEntries = 16;
    ColorRGBA32 colors[kMaxEntries];
    float times[kMaxEntries];
    float reciprocalSteps[kMaxEntries];
    int32_t count;
};

// The times of both key sets, duplicates merged, ending at 1.0. A zero-width span has step 0.
// Key counts above eight are read as eight. In fixed mode each time samples just before its
// key, so an entry holds the colour that lasts up to it.
void BuildCompactGradient(const Gradient& gradient, CompactGradient& out);
