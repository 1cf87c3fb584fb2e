#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Input/PlatformInputState.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/FakeAudio.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// What the probe classes saw while a scene loaded.
struct SceneProbeJournal
{
    int liveTargets = 0;
    int targetAwakes = 0;
    Object* probe = nullptr;
    Object* seenAtProbeAwake = nullptr;
    int targetAwakesAtProbeAwake = -1;
};
SceneProbeJournal g_Probes;

// A material (an asset the scene shares, integrated before activation) that follows its
// reference when it is awakened, as a material does with its shader. The graphics side is not
// started in these tests, so the material's own awake is left out.
class SceneProbeMaterial : public Material
{
    DECLARE_OBJECT_CLASS(SceneProbeMaterial, Material)
public:
    SceneProbeMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode) override
    {
        g_Probes.probe = this;
        g_Probes.seenAtProbeAwake = m_Target.Get();
        g_Probes.targetAwakesAtProbeAwake = g_Probes.targetAwakes;
    }
    PPtr<Object> m_Target;
};

template<class TransferFunction>
void SceneProbeMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Target);
}

// Targets that count how many of them exist: a shader, and an object the scene owns.
class SceneProbeShader : public Shader
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(SceneProbeShader, Shader)
public:
    SceneProbeShader(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) { ++g_Probes.liveTargets; }
    ~SceneProbeShader() override { --g_Probes.liveTargets; }
    void AwakeFromLoad(AwakeFromLoadMode) override { ++g_Probes.targetAwakes; }
};

class SceneProbeOwnObject : public Object
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(SceneProbeOwnObject, Object)
public:
    SceneProbeOwnObject(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) { ++g_Probes.liveTargets; }
    ~SceneProbeOwnObject() override { --g_Probes.liveTargets; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Super::AwakeFromLoad(mode);
        ++g_Probes.targetAwakes;
    }
};
}

IMPLEMENT_OBJECT_CLASS(SceneProbeMaterial, {.persistentTypeID = kFirstTestPersistentTypeID + 2301})
IMPLEMENT_TRANSFERS(SceneProbeMaterial)
IMPLEMENT_OBJECT_CLASS(SceneProbeShader, {.persistentTypeID = kFirstTestPersistentTypeID + 2302})
IMPLEMENT_OBJECT_CLASS(SceneProbeOwnObject, {.persistentTypeID = kFirstTestPersistentTypeID + 2303})

namespace
{
const char kProbeLevelPath[] = "mem:/probelevel";

class SceneFileLoadFixture : public scenetests::SceneFileLoadTest
{
protected:
    void SetUp() override
    {
        scenetests::SceneFileLoadTest::SetUp();
        g_Probes = SceneProbeJournal();
    }
};

struct TargetCase
{
    const char* name;
    const RTTI* targetType;
    // A shader is an asset the scene shares: the material's awake integrates it on the spot. An
    // object the scene owns waits for activation, so the material's awake does not find it.
    bool foundAtProbeAwake;
};

TEST_F(SceneFileLoadFixture, AnAssetAwakenedBeforeActivationNeverMakesASecondCopyOfWhatItReferences)
{
    const TargetCase cases[] = {
        {"shader in the same file", SceneProbeShader::GetTypeStatic(), true},
        {"object the scene owns", SceneProbeOwnObject::GetTypeStatic(), false},
    };
    for (const TargetCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Probes = SceneProbeJournal();
        {
            persistenttests::FixtureFile level(kProbeLevelPath);
            SceneProbeMaterial* material = level.Add<SceneProbeMaterial>(1);
            Object* target = c.targetType == SceneProbeShader::GetTypeStatic() ? static_cast<Object*>(level.Add<SceneProbeShader>(2))
                                                                               : level.Add<SceneProbeOwnObject>(2);
            material->m_Target = PPtr<Object>(target);
        }
        ASSERT_EQ(g_Probes.liveTargets, 0);
        CreatePersistentManager();

        LogCapture log;
        Manager().LoadSceneSync(core::string("Assets/Probe.scene"), core::string(kProbeLevelPath), core::string(), GUID(), -1,
            kSceneLoadAdditive);

        EXPECT_FALSE(log.Contains("is already registered")) << log.All();
        ASSERT_NE(g_Probes.probe, nullptr);
        SceneProbeMaterial& probe = *static_cast<SceneProbeMaterial*>(g_Probes.probe);
        EXPECT_EQ(FindObjectInIdMap(probe.GetInstanceID()), &probe);
        Object* registered = FindObjectInIdMap(probe.m_Target.GetInstanceID());
        ASSERT_NE(registered, nullptr);
        EXPECT_EQ(registered->GetType(), c.targetType);
        EXPECT_EQ(g_Probes.liveTargets, 1);
        EXPECT_EQ(g_Probes.targetAwakes, 1);
        EXPECT_EQ(probe.m_Target.Get(), registered);
        if (c.foundAtProbeAwake)
        {
            EXPECT_EQ(g_Probes.seenAtProbeAwake, registered);
            EXPECT_EQ(g_Probes.targetAwakesAtProbeAwake, 1);
        }
        else
            EXPECT_EQ(g_Probes.seenAtProbeAwake, nullptr);
        EXPECT_FALSE(GetPersistentManager().HasThreadedObjects());

        DestroySingleObject(registered);
        DestroySingleObject(&probe);
        EXPECT_EQ(g_Probes.liveTargets, 0);
        // The next case writes its level afresh, with a manager of its own.
        DestroyPreloadManager();
        DestroyPersistentManager();
    }
}
}

// A single load resets the input axes before the new scene awakens, so that mouse movement
// gathered during the old scene does not reach the new one; an additive load leaves them alone.
TEST_F(SceneFileLoadFixture, OnlyASingleLoadResetsTheInputAxes)
{
    {
        persistenttests::FixtureFile level(kProbeLevelPath);
        level.Add<SceneProbeOwnObject>(1);
    }
    CreatePersistentManager();
    const struct
    {
        SceneLoadMode mode;
        float deltaAfter;
    } cases[] = {{kSceneLoadAdditive, 3.0f}, {kSceneLoadSingle, 0.0f}};
    for (const auto& c : cases)
    {
        GetPlatformInputState().mouseDelta = Vector2f(3.0f, 4.0f);
        Manager().LoadSceneSync(core::string("Assets/Probe.scene"), core::string(kProbeLevelPath), core::string(), GUID(), -1, c.mode);
        EXPECT_EQ(GetPlatformInputState().mouseDelta.x, c.deltaAfter) << "load mode " << int(c.mode);
    }
    GetPlatformInputState().mouseDelta = Vector2f();
    // The last load's object goes too: a later load of the same file gives its objects the same ids.
    dynamic_array<Object*> loaded(kMemTempAlloc);
    Object::FindObjectsOfType(SceneProbeOwnObject::GetTypeStatic(), loaded);
    for (Object* object : loaded)
        DestroySingleObject(object);
    DestroyPreloadManager();
    DestroyPersistentManager();
}

namespace
{
std::vector<std::string> g_LoadSteps;
}

// A single load runs the engine's after-load sequence once the new scene's objects are awake and
// the integrated-scene callbacks after it; an additive load runs neither.
TEST_F(SceneFileLoadFixture, ASingleLoadRunsTheAfterLoadSequenceBeforeTheIntegratedSceneCallbacks)
{
    {
        persistenttests::FixtureFile level(kProbeLevelPath);
        level.Add<SceneProbeOwnObject>(1);
    }
    CreatePersistentManager();
    InstallHook(GetSceneLoadingServices().afterSceneIntegrated,
        [] { g_LoadSteps.push_back("after-load sequence, " + std::to_string(g_Probes.targetAwakes) + " awake"); });
    void (*integrated)() = [] { g_LoadSteps.push_back("integrated"); };
    GetGlobalCallbacks().didIntegrateLoadedScene.Register(integrated);
    const struct
    {
        SceneLoadMode mode;
        std::vector<std::string> steps;
    } cases[] = {{kSceneLoadAdditive, {}}, {kSceneLoadSingle, {"after-load sequence, 1 awake", "integrated"}}};
    for (const auto& c : cases)
    {
        g_LoadSteps.clear();
        g_Probes.targetAwakes = 0;
        Manager().LoadSceneSync(core::string("Assets/Probe.scene"), core::string(kProbeLevelPath), core::string(), GUID(), -1, c.mode);
        EXPECT_EQ(g_LoadSteps, c.steps) << "load mode " << int(c.mode);
    }
    GetGlobalCallbacks().didIntegrateLoadedScene.Unregister(integrated);
    ClearHook(GetSceneLoadingServices().afterSceneIntegrated);
    dynamic_array<Object*> loaded(kMemTempAlloc);
    Object::FindObjectsOfType(SceneProbeOwnObject::GetTypeStatic(), loaded);
    for (Object* object : loaded)
        DestroySingleObject(object);
    DestroyPreloadManager();
    DestroyPersistentManager();
}

namespace
{
class CountingVideoPauses : public playertests::FakeAudio
{
public:
    void PauseAllVideoTextures() override { ++pauses; }
    int pauses = 0;
};
}

// A single load pauses every video texture as it integrates the new scene; an additive one
// leaves them playing.
TEST_F(SceneFileLoadFixture, ASingleLoadPausesTheVideoTextures)
{
    {
        persistenttests::FixtureFile level(kProbeLevelPath);
        level.Add<SceneProbeOwnObject>(1);
    }
    CreatePersistentManager();
    CountingVideoPauses audio;
    IAudio* before = GetAudioInterface();
    SetAudioInterface(&audio);
    const struct
    {
        SceneLoadMode mode;
        int pauses;
    } cases[] = {{kSceneLoadAdditive, 0}, {kSceneLoadSingle, 1}};
    for (const auto& c : cases)
    {
        audio.pauses = 0;
        Manager().LoadSceneSync(core::string("Assets/Probe.scene"), core::string(kProbeLevelPath), core::string(), GUID(), -1, c.mode);
        EXPECT_EQ(audio.pauses, c.pauses) << "load mode " << int(c.mode);
    }
    SetAudioInterface(before);
    dynamic_array<Object*> loaded(kMemTempAlloc);
    Object::FindObjectsOfType(SceneProbeOwnObject::GetTypeStatic(), loaded);
    for (Object* object : loaded)
        DestroySingleObject(object);
    DestroyPreloadManager();
    DestroyPersistentManager();
}
