#pragma once
// A script's request to draw a texture at once into a screen rectangle, in the GUI's pixel space
// (y down) under the device's current matrices: the record as the script passes it and the draw
// it leads to, which the GUI texture drawing does.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class Material;
class Texture;

// The argument record exactly as a script passes it.
struct ScriptDrawTextureArguments
{
    Rectf screenRect;
    Rectf sourceRect;
    int32_t leftBorder, rightBorder, topBorder, bottomBorder;
    // What the draw tints with: RGBA bytes, red in the lowest byte.
    uint32_t packedColor;
    // The same colour as floats; the draw reads only the packed form.
    ColorRGBAf color;
    // Not read by the draw; scripts leave it 0.
    float reserved;
    // -1 draws every pass of the material.
    int32_t pass;
    ScriptingObjectPtr texture;
    ScriptingObjectPtr material;
};
static_assert(offsetof(ScriptDrawTextureArguments, packedColor) == 48 && offsetof(ScriptDrawTextureArguments, pass) == 72 &&
                  offsetof(ScriptDrawTextureArguments, texture) == 80 && sizeof(ScriptDrawTextureArguments) == 96,
              "the layout the managed record has");

// Draws the record's rectangles, borders (one texel per border pixel), packed colour and pass with
// the given texture and material, which the caller has resolved from the record's script objects.
// A null texture is the draw's to report. Main thread.
void DrawScriptTexture(const ScriptDrawTextureArguments& arguments, Texture* texture, Material* material);
