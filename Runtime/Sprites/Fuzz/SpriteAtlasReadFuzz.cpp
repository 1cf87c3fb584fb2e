// libFuzzer target: a SpriteAtlas read from arbitrary object bytes, through the streamed reader
// (in either byte order) or the type-tree reader against the class's own tree; the first byte
// picks the road. Whatever the bytes, the read stays inside them, and the atlas that comes out
// answers render-data and name lookups without reading outside its map or its arrays.
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Sprites/SpriteAtlas.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using fuzzsupport::FuzzInput;

namespace
{
Sprite* s_Probe = nullptr;

const TypeTree& AtlasTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        testclasses::EnsureObjectModel();
        s_Tree = fuzzsupport::NewOwnTypeTree<SpriteAtlas>();
        s_Probe = NewObject<Sprite>();
        s_Probe->SetRenderDataKey(SpriteRenderDataKey(GUID(1, 2, 3, 4), 5));
    }
    return *s_Tree;
}

void WriteSeeds(const char* folder)
{
    AtlasTree();
    SpriteAtlas* atlas = NewObject<SpriteAtlas>();
    atlas->SetTag(core::string("ui"));
    atlas->GetPackedSprites().push_back(PPtr<Sprite>::FromInstanceID(s_Probe->GetInstanceID()));
    atlas->GetPackedSpriteNames().push_back(core::string("probe"));
    atlas->GetPackedSpriteNames().push_back(core::string("extra name"));
    for (uint32_t n = 1; n <= 3; ++n)
    {
        SpriteAtlasData data;
        data.textureRect = Rectf(float(n), 0, 8, 8);
        atlas->GetRenderDataMap().insert({SpriteRenderDataKey(GUID(n, 2, 3, 4), 5), data});
    }
    fuzzsupport::WriteObjectSeeds(folder, "atlas", *atlas);
    DestroySingleObject(atlas);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AtlasTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    SpriteAtlas* atlas = NewObject<SpriteAtlas>();
    if ((choice & 1) != 0)
    {
        atlas->Reset();
        fuzzsupport::ReadObjectWithTree(*atlas, AtlasTree(), bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    }
    else
        fuzzsupport::ReadObjectStreamed(*atlas, bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    (void)atlas->FindSpriteRenderData(*s_Probe);
    dynamic_array<InstanceID> found(kMemTempAlloc);
    atlas->FindPackedSpritesByName(found, core::string("probe"), false);
    size_t entries = 0;
    for (const auto& entry : atlas->GetRenderDataMap())
        entries += entry.first == SpriteRenderDataKey() ? 0 : 1;
    FUZZ_CHECK(entries == atlas->GetRenderDataMap().size());
    DestroySingleObject(atlas);
    return 0;
}
