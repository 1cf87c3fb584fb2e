// libFuzzer target: a reflection probe or a light probe proxy volume (first byte: bit 2) read from
// arbitrary object bytes through the streamed reader or the type-tree reader against the class's
// own tree (bit 0 the road, bit 1 the byte order), checked, then placed on a game object and sized
// as a frame sizes it. Whatever the bytes, the settings stay in their ranges and a volume's grid
// stays within the largest probe texture.
#include "Runtime/Camera/Probes/LightProbeProxyVolume.h"
#include "Runtime/Camera/Probes/ReflectionProbe.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

using fuzzsupport::FuzzInput;

namespace
{
// Runs each input through one component's life: the first byte picks the class and the way of
// reading, the remaining bytes become the stored object, and the result is checked before and
// after it joins a game object. The environment and both type trees are built on the first call
// and shared by later inputs, while components and game objects live for one input. A volume is
// checked twice, as settings after the read and as a grid after the bounds and resolution updates.
const uint8_t kVolumeChoice = 4;

// The tree is built on the first call and kept for the rest of the process, so the returned
// reference stays valid across inputs.
const TypeTree& ProbeTree()
{
    static TypeTree* s_Tree = fuzzsupport::NewOwnTypeTree<ReflectionProbe>();
    return *s_Tree;
}

const TypeTree& VolumeTree()
{
    static TypeTree* s_Tree = fuzzsupport::NewOwnTypeTree<LightProbeProxyVolume>();
    return *s_Tree;
}

void EnsureEnvironment()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    rendertest::EnsureRendererEnvironment();
    // A realtime HDR probe asks the caps for its texture format.
    CreateGraphicsCapsInstance();
    ProbeTree();
    VolumeTree();
}

template<class T>
void Read(T& object, const TypeTree& tree, const dynamic_array<uint8_t>& bytes, uint8_t choice)
{
    // A choice of 3 reads through the tree with the byte-order flag set; 4 reads a volume through
    // the streamed reader with it clear.
    if ((choice & 1) != 0)
        fuzzsupport::ReadObjectWithTree(object, tree, bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    else
        fuzzsupport::ReadObjectStreamed(object, bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    // Needed before the range checks: the bytes can hold any value, and this call brings the
    // settings into range.
    object.CheckConsistency();
}

// The transform has to be there for a volume: its bounds start from the holder's Transform and
// stay zero-sized without one.
GameObject* NewHolder()
{
    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<Transform>());
    return go;
}

void CheckProbe(const dynamic_array<uint8_t>& bytes, uint8_t choice)
{
    ReflectionProbe* probe = NewObject<ReflectionProbe>();
    probe->Reset();
    Read(*probe, ProbeTree(), bytes, choice);
    FUZZ_CHECK(probe->GetMode() >= 0 && probe->GetMode() <= 2);
    FUZZ_CHECK(probe->GetImportance() >= 0);
    FUZZ_CHECK(probe->GetResolution() >= 2);
    // A comparison with NaN is false, so checks in this form also fail on a NaN distance.
    FUZZ_CHECK(probe->GetNearClip() >= 0.01f && probe->GetFarClip() >= probe->GetNearClip());
    FUZZ_CHECK(probe->GetShadowDistance() >= 0.0f && probe->GetBlendDistance() >= 0.0f && probe->GetIntensity() >= 0.0f);
    GameObject* go = NewHolder();
    go->AppendComponent(probe);
    (void)probe->GetWorldBounds();
    DestroyGameObjectHierarchy(*go);
}

void CheckVolume(const dynamic_array<uint8_t>& bytes, uint8_t choice)
{
    LightProbeProxyVolume* volume = NewObject<LightProbeProxyVolume>();
    volume->Reset();
    Read(*volume, VolumeTree(), bytes, choice);
    for (uint32_t axis : {volume->GetResolutionX(), volume->GetResolutionY(), volume->GetResolutionZ()})
        FUZZ_CHECK(axis >= 1 && axis <= kProxyVolumeMaxResolution);
    const float density = volume->GetProbeDensity();
    FUZZ_CHECK(density >= 0.01f && density <= 1.0f);
    // Until now the volume had no game object, so a custom box left at infinity could not be
    // filled from renderers; UpdateBounds does that once the holder is there.
    GameObject* go = NewHolder();
    go->AppendComponent(volume);
    volume->UpdateBounds();
    // Has to follow UpdateBounds, whose volume-space box gives the side lengths.
    volume->UpdateResolution();
    uint32_t resolution[3];
    volume->GetResolution(resolution[0], resolution[1], resolution[2]);
    for (uint32_t axis : resolution)
        FUZZ_CHECK(axis >= 1 && axis <= kProxyVolumeMaxResolution);
    (void)volume->GetProbeGridBounds();
    DestroyGameObjectHierarchy(*go);
}

void WriteSeeds(const char* folder)
{
    EnsureEnvironment();
    ReflectionProbe* probe = NewObject<ReflectionProbe>();
    probe->Reset();
    fuzzsupport::WriteObjectSeeds(folder, "probe", *probe);
    probe->SetMode(kReflectionProbeModeRealtime);
    probe->SetBoxSize(Vector3f(-4, 2, 2));
    probe->SetImportance(3);
    fuzzsupport::WriteObjectSeeds(folder, "probe-realtime", *probe);
    DestroySingleObject(probe);

    LightProbeProxyVolume* volume = NewObject<LightProbeProxyVolume>();
    volume->Reset();
    // The extra argument marks these seeds with the volume bit, so that replaying them leads to
    // CheckVolume.
    fuzzsupport::WriteObjectSeeds(folder, "volume", *volume, kVolumeChoice);
    volume->SetBoundingBoxMode(kProxyVolumeCustomBox);
    volume->SetBoundingBoxSize(Vector3f(10, 8, 3));
    volume->SetResolutionMode(kProxyVolumeCustomResolution);
    volume->SetResolutionX(8);
    fuzzsupport::WriteObjectSeeds(folder, "volume-custom", *volume, kVolumeChoice);
    DestroySingleObject(volume);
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
    if ((choice & kVolumeChoice) != 0)
        CheckVolume(bytes, choice);
    else
        CheckProbe(bytes, choice);
    return 0;
}
