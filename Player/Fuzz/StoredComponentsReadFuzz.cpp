// libFuzzer target: the stored forms of the component and asset classes a scene or bundle hands
// to the loader without a reader of their own under test elsewhere: particle systems, the audio
// components, filters and mixer assets, the physics components and joints, the animator, the LOD
// group, the line, trail and skinned renderers, and the flares. The first byte picks the class,
// the second the road (bit 0 the type-tree reader against the class's own tree, bit 1 the other
// byte order); the rest are the object's bytes. The object is read, checked, placed on an active
// game object as a loaded scene places it (assets stand alone), awakened, and destroyed with its
// holder. Whatever the bytes, every read stays inside them and nothing outlives the destruction.
#include "External/SoundKit/SoundKit.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioReverbZone.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/filters/AudioEffectFilters.h"
#include "Modules/Audio/filters/AudioLowPassFilter.h"
#include "Modules/Audio/filters/AudioReverbFilter.h"
#include "Modules/Audio/mixer/AudioMixer.h"
#include "Modules/Audio/mixer/AudioMixerGroup.h"
#include "Modules/Audio/mixer/AudioMixerSnapshot.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/CharacterJoint.h"
#include "Modules/Physics/ConfigurableJoint.h"
#include "Modules/Physics/ConstantForce.h"
#include "Modules/Physics/FixedJoint.h"
#include "Modules/Physics/HingeJoint.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SpringJoint.h"
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/HalosAndFlares/LensFlare.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

using fuzzsupport::FuzzInput;

namespace
{
// One class: its name (for the seeds), its own tree, and the read, awaken and destroy of one input.
struct StoredClass
{
    const char* name;
    const TypeTree& (*tree)();
    void (*run)(const dynamic_array<uint8_t>& bytes, uint8_t road);
    void (*writeSeeds)(const char* folder, uint8_t index);
};

template<class T>
const TypeTree& OwnTree()
{
    static TypeTree* s_Tree = fuzzsupport::NewOwnTypeTree<T>();
    return *s_Tree;
}

template<class T>
T* ReadStored(const dynamic_array<uint8_t>& bytes, uint8_t road)
{
    T* object = NewObject<T>();
    object->Reset();
    if ((road & 1) != 0)
        fuzzsupport::ReadObjectWithTree(*object, OwnTree<T>(), bytes, kIgnoreHierarchyLinks, (road & 2) != 0);
    else
        fuzzsupport::ReadObjectStreamed(*object, bytes, kIgnoreHierarchyLinks, (road & 2) != 0);
    object->CheckConsistency();
    return object;
}

template<class T>
void RunComponent(const dynamic_array<uint8_t>& bytes, uint8_t road)
{
    T* component = ReadStored<T>(bytes, road);
    GameObject* holder = NewObject<GameObject>();
    holder->AppendComponent(NewObject<Transform>());
    holder->AppendComponent(component);
    holder->AwakeFromLoad(kDidLoadFromDisk);
    component->AwakeFromLoad(kDidLoadFromDisk);
    holder->Activate();
    DestroyGameObjectHierarchy(*holder);
}

template<class T>
void RunAsset(const dynamic_array<uint8_t>& bytes, uint8_t road)
{
    T* asset = ReadStored<T>(bytes, road);
    asset->AwakeFromLoad(kDidLoadFromDisk);
    DestroySingleObject(asset);
}

// The default object's streamed form in both byte orders, for both roads, behind the class byte.
template<class T>
void WriteClassSeeds(const char* folder, uint8_t index)
{
    T* object = NewObject<T>();
    object->Reset();
    for (bool bigEndian : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ByteArrayCacheWriter target(bytes);
        StreamedBinaryWrite transfer(kIgnoreHierarchyLinks, bigEndian);
        transfer.GetCachedWriter().InitWrite(target);
        object->TransferStreamedWrite(transfer);
        FUZZ_CHECK(transfer.GetCachedWriter().CompleteWriting());
        for (uint8_t road : {0, 1})
        {
            std::string seed = {char(index), char(road | (bigEndian ? 2 : 0))};
            seed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            fuzzsupport::WriteSeed(folder, std::string(T::GetTypeStatic()->className) + (bigEndian ? "-big" : "") + (road != 0 ? "-tree" : ""),
                seed);
        }
    }
    DestroySingleObject(object);
}

#define COMPONENT(T) {#T, &OwnTree<T>, &RunComponent<T>, &WriteClassSeeds<T>}
#define ASSET(T) {#T, &OwnTree<T>, &RunAsset<T>, &WriteClassSeeds<T>}
const StoredClass kClasses[] = {
    COMPONENT(ParticleSystem),
    COMPONENT(AudioSource), COMPONENT(AudioListener), COMPONENT(AudioReverbZone), COMPONENT(AudioLowPassFilter),
    COMPONENT(AudioHighPassFilter), COMPONENT(AudioEchoFilter), COMPONENT(AudioDistortionFilter), COMPONENT(AudioChorusFilter),
    COMPONENT(AudioReverbFilter), ASSET(AudioMixer), ASSET(AudioMixerGroup), ASSET(AudioMixerSnapshot),
    COMPONENT(Rigidbody), COMPONENT(BoxCollider), COMPONENT(SphereCollider), COMPONENT(CapsuleCollider), COMPONENT(MeshCollider),
    COMPONENT(CharacterController), COMPONENT(ConstantForce), COMPONENT(Tovan::HingeJoint), COMPONENT(Tovan::FixedJoint), COMPONENT(Tovan::SpringJoint),
    COMPONENT(Tovan::CharacterJoint), COMPONENT(Tovan::ConfigurableJoint),
    COMPONENT(Animator), COMPONENT(LODGroup), COMPONENT(LineRenderer), COMPONENT(TrailRenderer), COMPONENT(SkinnedMeshRenderer),
    COMPONENT(LensFlare), ASSET(Flare),
};
#undef COMPONENT
#undef ASSET
const size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

void EnsureEnvironment()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    playertests::EnsurePlayerObjectModel();
    rendertest::EnsureRendererEnvironment();
    // The renderers and the particle system ask the capabilities when they awaken.
    if (GetGraphicsCapsPtr() == nullptr)
        CreateGraphicsCapsInstance();
    AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
    AudioManager* audio = NewObject<AudioManager>();
    audio->Reset();
    SetManagerInContext(kAudioManagerSlot, audio);
    audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    (void)StartFreshPhysics();
    for (const StoredClass& storedClass : kClasses)
        (void)storedClass.tree();
}

void WriteSeeds(const char* folder)
{
    EnsureEnvironment();
    for (size_t i = 0; i < kClassCount; ++i)
        kClasses[i].writeSeeds(folder, uint8_t(i));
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
    const uint8_t index = input.Byte();
    if (index >= kClassCount)
        return 0;
    const uint8_t road = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    kClasses[index].run(bytes, road);
    return 0;
}
