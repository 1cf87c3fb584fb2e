#pragma once
// The classes the player settings refer to (textures and sprites) live in feature areas that
// this one does not link. The settings only store and remap the references, which needs
// nothing of a class but its stored name.
#include "Runtime/Objects/PPtr.h"

namespace playerreferences
{
struct Texture2D
{
    static constexpr const char* GetClassNameStatic() { return "Texture2D"; }
};
struct Sprite
{
    static constexpr const char* GetClassNameStatic() { return "Sprite"; }
};
}

typedef PPtr<playerreferences::Texture2D> TextureReference;
typedef PPtr<playerreferences::Sprite> SpriteReference;
