#pragma once
// The parameter value buffer: one program's parameter values as one flat little-endian byte
// stream, in the order of its tables, read back by the device in the same order.
//   per value block (global first, then one per constant buffer):
//     records of int16 parameter index, uint16 element count n, n elements
//     (4 bytes per float, 16 per vector, 64 per matrix), then int16 -1, uint16 0
//   uint32 texture count, then (int32 unit, int32 sampler index, int32 texture id) per texture
//   (int32 buffer-parameter index, int32 handle) pairs, then int32 -1
//   uint32 sampler count, then (int32 bind point, int32 sampler state) per sampler
// A reader tells the element size from the parameter: matrix flag 64 bytes, one column 4, else 16.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class GfxDevice;
class ShaderPropertySheet;

struct GfxTextureBinding
{
    int32_t unit;
    int32_t samplerIndex;
    int32_t textureId;
};
static_assert(sizeof(GfxTextureBinding) == 12, "a texture record of the value stream");

struct GfxSamplerBinding
{
    int32_t bindPoint;
    int32_t samplerState;
};
static_assert(sizeof(GfxSamplerBinding) == 8, "a sampler record of the value stream");

// While a command sequence is recorded for later replay, values that may change before the replay
// are noted so that the replay can fetch them again.
struct ValuePatch
{
    uint64_t destination;      // stream position (plus the caller's base offset) of the patched data
    int32_t nameId;
    int32_t sourcePosition;    // sheet byte offset, built-in index, or -1 when missing
    int32_t extra;             // texture unit for texture patches
    int16_t extra2;            // sampler index for texture patches
    // Element counts as wide as the stream's record header: an array of up to 65,535 elements
    // keeps its count (a signed 16-bit count would turn 40,000 into a negative one).
    uint16_t availableCount;
    uint16_t neededCount;
};
static_assert(sizeof(ValuePatch) == 32, "patches are 32 bytes");

enum ValuePatchKind : int32_t
{
    kValuePatchFloat = 0,
    kValuePatchVector,
    kValuePatchMatrix,
    kValuePatchTexture,
    kValuePatchBuffer,
    kValuePatchKindCount,
};

struct ValuePatchSink
{
    dynamic_array<ValuePatch> patches[kValuePatchKindCount];
    // Elements patched per kind; one per texture or buffer patch.
    int32_t totals[kValuePatchKindCount] = {};
};

// Read a texture or sampler list at `position`, hand it to the device when it is not empty and
// return the position after it.
const uint8_t* ApplyTextureList(const uint8_t* position, GfxDevice& device, int stage);
const uint8_t* ApplySamplerList(const uint8_t* position, GfxDevice& device, int stage);

// What a caller of CollectPassProgramValues passes as its context: the global sheet and, while
// recording, where patches go.
struct ProgramValuesContext
{
    const ShaderPropertySheet* globalSheet = nullptr;
    uint64_t baseOffset = 0;
    ValuePatchSink* patches = nullptr;
    bool* missingTexture = nullptr;
};

// Makes CollectPassProgramValues gather each stage's values with PrepareValues: the property
// source is the pass's sheet, the context a ProgramValuesContext or null.
void InstallProgramValuesWriter();
