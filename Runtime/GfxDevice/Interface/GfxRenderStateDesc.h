#pragma once
// The engine's descriptions of render states, handed to a device's state creators by value. A
// device gives one object per distinct description, so every byte (padding included) takes part
// in the comparison: build descriptions from a zeroed record.
#include <cstdint>

const int kBlendDescTargetCount = 8;

// Write mask bits: 8 red, 4 green, 2 blue, 1 alpha. Factors: 0 zero, 1 one, ...; operation 0 add.
struct GfxBlendTargetDesc
{
    uint8_t writeMask;
    uint8_t sourceColor;
    uint8_t destinationColor;
    uint8_t sourceAlpha;
    uint8_t destinationAlpha;
    uint8_t colorOperation;
    uint8_t alphaOperation;
    uint8_t spare;
};

struct GfxBlendStateDesc
{
    GfxBlendTargetDesc targets[kBlendDescTargetCount];
    uint8_t alphaToMask;
    uint8_t separateTargetBlend;
    uint8_t spare[2];
};
static_assert(sizeof(GfxBlendStateDesc) == 68, "the blend description is 64 target bytes and a word");

// Compare functions: 0 disabled, 1 never, 2 less, 3 equal, 4 less-equal, 5 greater, 6 not equal,
// 7 greater-equal, 8 always.
struct GfxDepthStateDesc
{
    uint8_t write;
    uint8_t compareFunction;
};

struct GfxStencilFaceDesc
{
    uint8_t compareFunction;
    uint8_t passOperation;
    uint8_t failOperation;
    uint8_t depthFailOperation;
};

struct GfxStencilStateDesc
{
    uint8_t enabled;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t spare;
    GfxStencilFaceDesc front;
    GfxStencilFaceDesc back;
};
static_assert(sizeof(GfxStencilStateDesc) == 12, "the stencil description is twelve bytes");

// Cull mode 0 off, 1 front, 2 back.
struct GfxRasterStateDesc
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
    uint8_t depthClip;
    uint8_t spare[3];
};
