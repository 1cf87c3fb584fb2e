// libFuzzer target: lightmap settings read from arbitrary object bytes through the streamed
// reader or the type-tree reader against the class's own tree (first byte: bit 0 the road, bit 1
// the byte order), then awakened and used as scene loads use them: the mapping attributed to one
// scene, merged into another manager and cut out again. Whatever the bytes, every mapping index
// stays inside its arrays.
#include <cstring>
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/Transfer.h"

using fuzzsupport::FuzzInput;

namespace
{
const TypeTree& SettingsTree()
{
    static TypeTree* s_Tree = fuzzsupport::NewOwnTypeTree<LightmapSettings>();
    return *s_Tree;
}

void EnsureEnvironment()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    testclasses::EnsureObjectModel();
    SettingsTree();
}


void WriteSeeds(const char* folder)
{
    EnsureEnvironment();
    LightmapSettings* settings = NewObject<LightmapSettings>();
    const LightmapData lightmaps[] = {{1, 2, 3}, {4, 0, 0}};
    settings->SetLightmaps(lightmaps, 2);
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    for (int32_t i = 0; i < 3; ++i)
    {
        EnlightenRendererInformation r;
        r.renderer = 10 + i;
        r.systemId = i;
        mapping.GetRenderers().push_back(r);
        EnlightenSystemInformation s;
        s.rendererIndex = uint32_t(i);
        s.rendererSize = 1;
        s.atlasIndex = i / 2;
        mapping.GetSystems().push_back(s);
    }
    mapping.GetSystemAtlases().push_back(EnlightenSystemAtlasInformation{});
    mapping.GetSystemAtlases().push_back(EnlightenSystemAtlasInformation{.firstSystemId = 2});
    mapping.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{1, 2, 1});
    fuzzsupport::WriteObjectSeeds(folder, "settings", *settings);
    DestroySingleObject(settings);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureEnvironment();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    LightmapSettings* loaded = NewObject<LightmapSettings>();
    if ((choice & 1) != 0)
        fuzzsupport::ReadObjectWithTree(*loaded, SettingsTree(), bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    else
        fuzzsupport::ReadObjectStreamed(*loaded, bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
    EnlightenSceneMapping& mapping = loaded->GetEnlightenSceneMapping();
    FUZZ_CHECK(mapping.IsConsistent());

    LightmapSettings* current = NewObject<LightmapSettings>();
    const LightmapData one{1, 0, 0};
    current->AppendLightmaps(1, &one, 1);
    // The current manager's own scene, so that the loaded one lands behind it and can be cut out
    // of the middle later.
    if (!mapping.GetSystems().empty())
    {
        mapping.ResetSceneRanges(1);
        current->GetEnlightenSceneMapping().AppendSceneMapping(1, mapping);
    }
    (void)current->AppendLightmaps(2, loaded->GetLightmaps().data(), int32_t(loaded->GetLightmaps().size()));
    if (!mapping.GetSystems().empty())
    {
        mapping.ResetSceneRanges(2);
        current->GetEnlightenSceneMapping().AppendSceneMapping(2, mapping);
    }
    FUZZ_CHECK(current->GetEnlightenSceneMapping().IsConsistent());
    Vector4f scaleOffset;
    (void)current->GetEnlightenSceneMapping().GetTerrainChunkScaleOffset(10, Hash128{}, scaleOffset);
    EnlightenSceneMapping& merged = current->GetEnlightenSceneMapping();
    (void)merged.RemoveSceneRange(merged.FindSceneRange(1));
    FUZZ_CHECK(merged.IsConsistent());
    (void)current->RemoveSceneLightmaps(1);
    DestroySingleObject(current);
    DestroySingleObject(loaded);
    return 0;
}
