#pragma once
// Writes sprites the way a game stores them: Sprite objects over a texture of the same file,
// each with its rectangle, pivot, pixels per unit and mesh, and the render data built from them
// (the full-rect quad, or the tight mesh traced from the texture's pixels).
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"

class Object;

namespace databuilder
{
class FileUnderConstruction;

struct SpriteAsset
{
    std::string name;
    // The texture: an index into the file's objects handed to AddSprites, a Texture2D.
    int texture = -1;
    Rectf rect;
    Vector2f pivot = Vector2f(0.5f, 0.5f);
    float pixelsPerUnit = 100.0f;
    uint32_t extrude = 1;
    // 0: the full rectangle, 1: the tight mesh (from a texture that keeps its pixels).
    int32_t meshType = 0;
    // Of the tight mesh: 0 the fewest vertices, 1 the most; negative: chosen from the opaque area.
    float detail = -1.0f;
    Vector4f border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    std::vector<std::string> atlasTags = {};
};

// Adds the sprites to a file being written, after `fileObjects` (the objects already made for it,
// which the textures are taken from); each sprite is appended to `objects`. False (logged) for a
// texture index that names no texture of the file, or a sprite the engine would refuse to create
// (a rectangle outside the texture, pixels per unit that are not a positive number).
[[nodiscard]] bool AddSprites(FileUnderConstruction& file, const std::vector<SpriteAsset>& sprites, const std::vector<Object*>& fileObjects,
    std::vector<Object*>& objects);
}
