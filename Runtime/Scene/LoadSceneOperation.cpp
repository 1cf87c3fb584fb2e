#include "Runtime/Scene/LoadSceneOperation.h"
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Input/PlatformInputState.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Scene/ProceduralMaterials.h"
#include "Runtime/Unloading/AssetBundlesInterface.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Scene/WorldReplacement.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadData.h"

namespace
{
CallbackArray<const SceneLoadTimings&, const char*>& SceneLoadTimingCallbacks()
{
    static CallbackArray<const SceneLoadTimings&, const char*> s_Callbacks;
    return s_Callbacks;
}

// The classes whose objects a scene file shares with its assets rather than owns; they are
// integrated before the scene is activated, its own objects at activation. Shaders count as
// assets: they are handed over with the materials that use them (ahead of them, in awake order,
// and a material's dereference integrates its loaded shader at once), where a shader held back
// for activation would leave the material's awake without it. A procedural material's package
// counts for the same reason: the material takes the package's data when it is awakened, and a
// package held back would leave it broken. The classes live in modules above this layer and are
// looked up by name once.
struct SceneAssetClasses
{
    const RTTI* classes[8] = {FindTypeByName("Material"), FindTypeByName("Shader"), FindTypeByName("Sprite"),
        FindTypeByName("AnimationClip"), FindTypeByName("Texture"), FindTypeByName("AudioClip"), FindTypeByName("Mesh"),
        FindTypeByName("SubstanceArchive")};

    bool IsAsset(const RTTI* type) const
    {
        for (const RTTI* base : classes)
            if (base != nullptr && type != nullptr && type->IsDerivedFrom(base))
                return true;
        return false;
    }
};

bool IsGlobalGameManagerClass(const RTTI* type)
{
    return type != nullptr && type->IsDerivedFrom(GlobalGameManager::GetTypeStatic());
}

void ReportLoadProgress(bool busy)
{
    GetGlobalCallbacks().didUpdatePreloading.Invoke(busy);
}

// The objects of a file whose scene is loaded stay alive as objects of no file: the file is
// closed and its objects are no longer found through it.
void CloseStreamKeepingObjects(const core::string& path, AwakeQueue* queue)
{
    if (path.empty() || IsAssetBundleStream(path))
        return;
    PersistentManager& manager = GetPersistentManager();
    // Only ids already handed out: asking for every object of the file would hand out ids for
    // those that were never loaded, just to forget them again.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    manager.GetLoadedInstanceIDsOfFile(path.c_str(), ids);
    for (InstanceID id : ids)
        if (Object* object = FindObjectInIdMap(id))
            object->SetIsPersistent(false);
    if (queue != nullptr)
        for (int list = 0; list < AwakeQueue::kListCount; ++list)
            for (const AwakeQueueItem& item : queue->GetList(list))
                item.object->SetIsPersistent(false);
    manager.ForgetInstanceIDsOfFile(path.c_str());
    manager.UnloadStream(path.c_str());
}
}

bool RegisterSceneLoadTimingCallback(SceneLoadTimingCallback callback)
{
    return SceneLoadTimingCallbacks().Register(callback);
}

void UnregisterSceneLoadTimingCallback(SceneLoadTimingCallback callback)
{
    SceneLoadTimingCallbacks().Unregister(callback);
}

LoadSceneOperation::LoadSceneOperation(MemLabelIdentifier label) : LoadObjectsOperation(label)
{
    m_AwakeQueue.Init(kMemSceneLoad);
}

LoadSceneOperation::~LoadSceneOperation()
{
    if (m_Scene != nullptr)
        m_Scene->Release();
    m_AwakeQueue.Clear();
}

void LoadSceneOperation::SetScene(Scene& scene, const core::string& sceneFile, SceneLoadMode mode, bool mustCompleteNextFrame)
{
    scene.Acquire();
    if (m_Scene != nullptr)
        m_Scene->Release();
    m_Scene = &scene;
    m_SceneFile = sceneFile;
    m_LoadMode = mode;
    m_MustCompleteNextFrame = mustCompleteNextFrame;
}

void LoadSceneOperation::ReportLoadTimings(float performMs, float integrateMs, float timeSlicedMs, float totalMs)
{
    SceneLoadTimings timings = {m_Scene != nullptr ? m_Scene->GetBuildIndex() : -1, performMs, integrateMs, timeSlicedMs, totalMs};
    SceneLoadTimingCallbacks().Invoke(timings, m_Scene != nullptr ? m_Scene->GetName().c_str() : "");
}

// ---- Preload thread -------------------------------------------------------------------------------------

void LoadSceneOperation::ReadPreloadList(dynamic_array<InstanceID>& preloadIds)
{
    const core::string& sharedAssets = m_Scene->GetSharedAssetsPath();
    if (sharedAssets.empty())
        return;
    PersistentManager& manager = GetPersistentManager();
    InstanceID id = manager.GetInstanceIDFromPathAndLocalID(sharedAssets.c_str(), 1);
    Object* object = FindObjectInIdMap(id);
    if (object == nullptr)
        object = manager.LoadObjectThreadedByID(id);
    // Anything else at that place (or nothing) leaves the list empty.
    PreloadData* preload = object != nullptr && object->Is<PreloadData>() ? static_cast<PreloadData*>(object) : nullptr;
    if (preload == nullptr)
        return;
    preload->GetAssetInstanceIDs(preloadIds);
    GetAssetBundles().CollectDependencyPreloadIds(&preload->GetDependencies(), preloadIds);
}

void LoadSceneOperation::Perform()
{
    GetProceduralMaterials().StampLoad();
    GetRealtimeGI().SuspendUpdates();
    PersistentManager& manager = GetPersistentManager();

    dynamic_array<InstanceID> preloadIds(kMemSerialization);
    ReadPreloadList(preloadIds);

    core::string loadError = manager.GetLoadErrorMessage(m_SceneFile.c_str());
    if (!loadError.empty())
        ErrorString(loadError.c_str());

    // The scene file's objects without its global managers; of those, the scene's own objects
    // (not its shared assets) are awakened with the scene.
    static const SceneAssetClasses s_AssetClasses;
    dynamic_array<int64_t> keptLocalIds(kMemTempAlloc);
    dynamic_array<size_t> ownPositions(kMemTempAlloc);
    {
        manager.Lock();
        dynamic_array<int64_t> localIds(kMemTempAlloc);
        dynamic_array<const RTTI*> types(kMemTempAlloc);
        manager.GetObjectsOfFile(m_SceneFile.c_str(), localIds, types);
        for (size_t i = 0; i < localIds.size(); ++i)
        {
            if (IsGlobalGameManagerClass(types[i]))
                continue;
            if (!s_AssetClasses.IsAsset(types[i]))
                ownPositions.push_back(keptLocalIds.size());
            keptLocalIds.push_back(localIds[i]);
        }
        manager.Unlock();
    }

    BeginReadProgress(preloadIds.size() + keptLocalIds.size());
    LoadProgress progress;
    progress.callbacks.push_back({&OnObjectLoaded, this});
    manager.LoadObjectsThreaded(preloadIds.data(), int32_t(preloadIds.size()), progress, false);

    const core::string& sharedAssets = m_Scene->GetSharedAssetsPath();
    if (!sharedAssets.empty())
    {
        LoadFileResult sharedResult = manager.LoadFileCompletelyThreaded(sharedAssets.c_str(), nullptr, nullptr, -1, false, progress);
        (void)sharedResult;  // a scene without shared assets loads all the same
    }
    QueueReadObjects();

    dynamic_array<InstanceID> keptIds(keptLocalIds.size(), kInstanceIDNone, kMemTempAlloc);
    manager.Lock();
    if (!keptLocalIds.empty())
    {
        // Contiguous ids: once read, the scene's objects are no longer found through the file.
        // Its own objects wait in the awake queue, unregistered, until activation; a dereference
        // meanwhile (an early-integrated asset's awake) must not read them a second time.
        LoadFileResult sceneResult = manager.LoadFileCompletelyThreaded(m_SceneFile.c_str(), keptLocalIds.data(), keptIds.data(),
            int32_t(keptLocalIds.size()), true, progress);
        (void)sceneResult;  // its error was logged above
    }
    dynamic_array<InstanceID> ownIds(kMemTempAlloc);
    for (size_t position : ownPositions)
        ownIds.push_back(keptIds[position]);
    manager.ExtractThreadedObjects(ownIds.data(), int32_t(ownIds.size()), m_AwakeQueue);
    QueueReadObjects();

    manager.Unlock();
    SetProgress(kReadProgressScale);
}

// ---- Main thread ---------------------------------------------------------------------------------------

bool LoadSceneOperation::IntegrateTimeSliced(int32_t budgetMs)
{
    if (!DrainIntegrationQueues(budgetMs))
        return false;
    if (!m_LightingWaitStarted && GetStatus() == PreloadOperationStatus::Performed)
    {
        m_LightingWaitStarted = true;
        return false;
    }
    // Until the loading thread has performed the operation it may still be adding to the awake
    // queue: the scene's lighting is looked for only once the queue is complete.
    if (GetStatus() != PreloadOperationStatus::Performed)
        return true;
    // Without realtime GI the interface's base answers that the lighting is ready.
    for (const AwakeQueueItem& item : m_AwakeQueue.GetList(kAwakeQueueGameManagers))
        if (item.type == LightmapSettings::GetTypeStatic() && item.object != nullptr)
            return GetRealtimeGI().LoadSceneRealtimeGITimeSliced(budgetMs, m_Scene->GetHandle(), item.object, int32_t(m_LoadMode));
    return true;
}

void LoadSceneOperation::IntegrateMainThread()
{
    SceneManager& sceneManager = GetSceneManager();
    sceneManager.PushIntegratingScene(*m_Scene);
    FreeIntegrationQueues();
    ReportLoadProgress(true);

    // The files are closed now that everything read from them is in place; their objects live on.
    CloseStreamKeepingObjects(m_SceneFile, &m_AwakeQueue);
    CloseStreamKeepingObjects(m_Scene->GetSharedAssetsPath(), nullptr);

    switch (m_LoadMode)
    {
        case kSceneLoadSingle:
            IntegrateLoadedScene();
            break;
        case kSceneLoadFirstScene:
            IntegrateLoadedScene();
            ReportLoadProgress(true);
            if (Object* physics = GetManagerFromContext(kPhysicsManagerSlot))
                physics->AwakeFromLoad(kDefaultAwakeFromLoad);
            break;
        case kSceneLoadAdditive:
            m_AwakeQueue.RegisterInstanceIds();
            AwakeSceneObjects();
            ReportLoadProgress(true);
            break;
    }

    ReportLoadProgress(true);
    SceneLoadingServices& services = GetSceneLoadingServices();
    if (services.lightmapsOnSceneLoaded != nullptr)
        services.lightmapsOnSceneLoaded(m_Scene->GetHandle(), m_AwakeQueue, m_LoadMode);
    sceneManager.FinishSceneIntegration(*m_Scene, m_LoadMode);
    if (m_LoadMode == kSceneLoadFirstScene)
        if (RuntimeInitializeOnLoadManager* initializers = GetRuntimeInitializeOnLoadManager())
            initializers->ExecuteAtLoadPoint(kAfterSceneLoaded);
    m_AwakeQueue.Clear();
    SetProgress(1.0f);
}

void LoadSceneOperation::IntegrateLoadedScene()
{
    SceneManager& sceneManager = GetSceneManager();
    // What hangs off the DontDestroyOnLoad roots is flagged so that the world's destruction
    // passes it by; the flag is taken off again afterwards.
    InstanceIDSet survivors;
    sceneManager.CollectDontDestroyOnLoadObjects(survivors);
    dynamic_array<InstanceID> flagged(kMemTempAlloc);
    for (InstanceID id : survivors)
    {
        Object* object = FindObjectInIdMap(id);
        if (object != nullptr && (object->GetHideFlags() & kKeepAcrossSceneLoadHideFlag) == 0)
        {
            object->SetHideFlags(object->GetHideFlags() | kKeepAcrossSceneLoadHideFlag);
            flagged.push_back(id);
        }
    }

    ReportLoadProgress(true);
    // Movies and cameras of the old world stop where they are; a survivor plays on when asked.
    if (IAudio* audio = GetAudioInterface())
        audio->PauseAllVideoTextures();
    DestroyWorldForSceneLoad();

    for (InstanceID id : flagged)
        if (Object* object = FindObjectInIdMap(id))
            object->SetHideFlags(object->GetHideFlags() & ~kKeepAcrossSceneLoadHideFlag);

    ResetInputAxes();
    m_AwakeQueue.RegisterInstanceIds();
    AwakeSceneObjects();

    // The engine's after-level-load sequence belongs to the frame driver, which sits above scene
    // loading; without it (tools, tests of loading alone) the load goes on without those steps.
    if (void (*afterSceneIntegrated)() = GetSceneLoadingServices().afterSceneIntegrated)
        afterSceneIntegrated();
    ReportLoadProgress(true);
    if (m_LoadMode != kSceneLoadFirstScene)
    {
        MessageData data(GetIntMessageParameterType(), int32_t(m_Scene->GetBuildIndex()));
        BroadcastMessageToAllGameObjects(kOnLevelWasLoaded, data);
    }
    GetGlobalCallbacks().didIntegrateLoadedScene.Invoke();
    if (TimeManager* time = GetTimeManagerPtr())
        time->LevelLoaded();
}

void LoadSceneOperation::AwakeSceneObjects()
{
    m_Scene->CollectSettingsObjects(m_AwakeQueue);
    // A damaged file can link objects that do not fit together; awakening walks those links.
    m_AwakeQueue.CheckConsistencyInKindOrder();
    if (m_LoadMode != kSceneLoadAdditive)
        m_Scene->ApplySettingsObjects();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.beforeLoadedSceneAwake.Invoke(m_Scene->GetHandle(), &m_AwakeQueue, m_LoadMode);
    m_AwakeQueue.AwakeAll();
    callbacks.afterLoadedSceneAwake.Invoke(m_Scene->GetHandle(), &m_AwakeQueue, m_LoadMode);
}
