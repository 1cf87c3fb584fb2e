// libFuzzer target: a particle renderer read from arbitrary object bytes through the streamed
// reader or the type-tree reader against the class's own tree (first byte: bit 0 the road, bit 1
// the byte order), then checked and laid out as a frame would use it. Whatever the bytes, every
// mode indexes its tables, the stream list fits its array, and the layout holds the position.
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

using fuzzsupport::FuzzInput;

namespace
{
const TypeTree& RendererTree()
{
    static TypeTree* s_Tree = fuzzsupport::NewOwnTypeTree<ParticleSystemRenderer>();
    return *s_Tree;
}

void EnsureEnvironment()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    rendertest::EnsureRendererEnvironment();
    RendererTree();
}

void WriteSeeds(const char* folder)
{
    EnsureEnvironment();
    ParticleSystemRenderer* renderer = NewObject<ParticleSystemRenderer>();
    fuzzsupport::WriteObjectSeeds(folder, "default", *renderer);
    // Mesh mode with custom streams, a mask and a sort mode: every optional part of the form.
    const uint8_t codes[] = {kVertexStreamColor, kVertexStreamUV, kVertexStreamCenter, kVertexStreamSpeed, kVertexStreamNoiseSumXYZ};
    renderer->SetActiveVertexStreams(codes, int32_t(sizeof(codes)));
    renderer->SetRenderMode(4);
    renderer->SetSortMode(2);
    renderer->SetMaskInteraction(1);
    fuzzsupport::WriteObjectSeeds(folder, "mesh-custom", *renderer);
    DestroySingleObject(renderer);
}
} // namespace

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
    ParticleSystemRenderer* renderer = NewObject<ParticleSystemRenderer>();
    if ((choice & 1) != 0)
        fuzzsupport::ReadObjectWithTree(*renderer, RendererTree(), bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    else
        fuzzsupport::ReadObjectStreamed(*renderer, bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    renderer->CheckConsistency();

    FUZZ_CHECK(renderer->GetRenderMode() <= 5);
    FUZZ_CHECK(renderer->GetSortMode() <= 3);
    FUZZ_CHECK(renderer->GetMaskInteraction() >= 0 && renderer->GetMaskInteraction() <= 2);
    FUZZ_CHECK(GetVertexStreamCount(renderer->GetVertexStreams()) <= kMaxParticleVertexStreams);
    ParticleRendererSettings settings;
    renderer->GetSettingsCopy(settings);
    renderer->UpdateVertexStreams();
    // The layout holds Position once and each other own-channel code at most once.
    const ParticleVertexStreamList& effective = renderer->GetEffectiveVertexStreams();
    int ownChannels[4] = {};
    for (int i = 0; i < GetVertexStreamCount(effective); ++i)
        if (effective.codes[i] <= kVertexStreamColor)
            ++ownChannels[effective.codes[i]];
    FUZZ_CHECK(ownChannels[kVertexStreamPosition] == 1);
    FUZZ_CHECK(ownChannels[kVertexStreamNormal] <= 1 && ownChannels[kVertexStreamTangent] <= 1 && ownChannels[kVertexStreamColor] <= 1);
    FUZZ_CHECK(renderer->GetVertexStride() >= 12);
    DestroySingleObject(renderer);
    return 0;
}
