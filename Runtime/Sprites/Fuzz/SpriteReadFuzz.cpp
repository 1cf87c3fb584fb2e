// libFuzzer target: a Sprite read from arbitrary object bytes, through the streamed reader (in
// either byte order) or the type-tree reader against the class's own tree; the first byte picks
// the road. Whatever the bytes, the read stays inside them, and the sprite that comes out can
// prepare its texture coordinates and give its outline without reading outside its geometry.
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using fuzzsupport::FuzzInput;

namespace
{
Texture2D* s_Texture = nullptr;

const TypeTree& SpriteTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        testclasses::EnsureObjectModel();
        CreateGraphicsCapsInstance();
        s_Tree = fuzzsupport::NewOwnTypeTree<Sprite>();
        s_Texture = NewObject<Texture2D>();
        FUZZ_CHECK(s_Texture->InitTexture(64, 64, TextureFormat::RGBA32, 0, 1, -1));
    }
    return *s_Tree;
}

void WriteSeeds(const char* folder)
{
    SpriteTree();
    char error[128];
    Sprite* quad = CreateSprite(*s_Texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(0, 0, 0, 0), error, sizeof(error));
    FUZZ_CHECK(quad != nullptr);
    quad->GetAtlasTags().push_back(core::string("atlas"));
    quad->GetPhysicsShape().resize(1);
    quad->GetPhysicsShape()[0].push_back(Vector2f(0.5f, 0.25f));
    fuzzsupport::WriteObjectSeeds(folder, "quad", *quad);
    DestroySingleObject(quad);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SpriteTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    Sprite* sprite = NewObject<Sprite>();
    if ((choice & 1) != 0)
    {
        sprite->Reset();
        fuzzsupport::ReadObjectWithTree(*sprite, SpriteTree(), bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    }
    else
        fuzzsupport::ReadObjectStreamed(*sprite, bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    // The stored texture reference is whatever the bytes say: point it at the real texture.
    sprite->GetRenderData().texture = PPtr<Texture2D>(s_Texture);
    sprite->SetRenderDataDirty();
    (void)sprite->PrepareRenderData(false);
    SpriteOutlines outlines;
    sprite->GenerateOutline(0, true, outlines, 0, 0.5f);
    DestroySingleObject(sprite);
    return 0;
}
