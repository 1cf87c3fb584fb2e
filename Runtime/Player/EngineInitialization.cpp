#include "Runtime/Player/EngineInitialization.h"
#include <algorithm>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Modules/TextRendering/TextMeshCache.h"
#include "Runtime/Core/Version/BuildInfo.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/RendererPlayerLoop.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInputState.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Objects/UnusedAssetMarking.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Player/PlayerGraphicsDevice.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopStages.h"
#include "Runtime/Player/PlayerServiceHooks.h"
#include "Runtime/Settings/HeadlessScreenManager.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderModule.h"
#include "Runtime/Threads/ThreadId.h"

static bool s_GraphicsInitialized = false;

void RegisterCoreClasses()
{
    RegisterMessageParameterTypes();
    TypeManager::Get()->RegisterAllLinkedClasses();
    // Module classes register here too, so they are indexed together with the core ones.
    InitializeEngineModulesOnce(GetEngineLifecycleCallbacks());
}

bool InitializeEngine()
{
    SetMainThreadId();
    RegisterCoreClasses();
    if (!TypeManager::Get()->AssignRuntimeTypeIndices())
        return false;
    CreateManagedAttributeManager();
    if (GetAsyncReadManager() == nullptr)
        CreateAsyncReadManager();
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    InitializeManagerContextTypes();
    CreateTempRenderTexturePool();

    EngineLifecycleCallbacks& lifecycle = GetEngineLifecycleCallbacks();
    InitializeEngineModulesOnce(lifecycle);
    lifecycle.afterEngineInitialized.Invoke();

    InstallHeadlessScreenManagerUnlessPlatformHasOne();
    if (!CreateScreenManager())
        ErrorString("The screen manager could not be created");
    if (bool (*initDisplayList)() = GetPlayerExecutableHooks().initDisplayList)
        (void)initDisplayList();
    InitPlatformInput();

    TypeManager::Get()->InitializeAllClasses();
    BuildIgnoredReferenceTypes();
    RegisterCorePlayerLoopCallbacks();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return s_GraphicsInitialized;
}

bool InitializeEngineGraphics(bool batchMode)
{
    if (s_GraphicsInitialized)
        return true;
    PrintConsole("Initialize engine version: %s\n", GetEngineVersionWithRevision());
    SetPlayerLoopBatchMode(batchMode);
    if (!CreateEngineGfxDevice())
        return false;

    if (!JobSystemExists())
        CreateJobSystem();
    TypeManager::Get()->PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    if (GetManagerFromContext(kGraphicsSettingsSlot) != nullptr)
    {
        GetGlobalCallbacks().beforeFirstScene.RegisterOnce(&WarmUpSettingsShaders);
        SelectSettingsShaderDefines(GetPlayerGfxRenderer());
    }

    GetGlobalCallbacks().unraised37.RegisterOnce(&ClearRendererScenes);
    if (GetBuiltinResourceManagerPtr() != nullptr)
        InitializeBuiltinResources();
    ResetGlobalMaximumLODOnce();
    // A data folder without the built-in resource file (as tools and tests write them) starts
    // without the error shader; the first shader that needs it then reports the file missing.
    if (GetPersistentManagerPtr() != nullptr && GetPersistentManager().GetSerializedFileOfPath("library/tovan default resources") != nullptr)
        LoadErrorShader();
    s_GraphicsInitialized = true;
    CreateDefaultPassContext();
    GetGlobalCallbacks().didInitializeEngineGraphics.Invoke();
    return true;
}

void CleanupEngine()
{
    if (GfxDevice* device = GetPlayerGfxDevice())
    {
        device->FinishPendingJobs();
        device->FinishRendering();
    }
    if (BuiltinResourceManager* builtin = GetBuiltinResourceManagerPtr())
        builtin->DestroyAllResources();
    CleanupAllObjects();

    // Every script and its cache went with the objects: nothing asks about managed attributes now.
    DestroyManagedAttributeManager();
    GetMessageHandler().Cleanup();
    TypeManager::Get()->CleanupAllClasses();
    GetEngineLifecycleCallbacks().engineCleanup.Invoke();

    ReleaseTempRenderTextures();
    if (s_GraphicsInitialized)
    {
        // After every shader that shared it is gone, and while the device can still release its programs.
        ReleaseErrorPlaceholder();
        DestroyDefaultPassContext();
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->ReleaseDeviceSurfaces();
        DestroyEngineGfxDevice();
        s_GraphicsInitialized = false;
    }
    ReleaseScreenManager();
}

static bool IsRootGameObject(Object& object)
{
    Transform* transform = static_cast<GameObject&>(object).QueryComponent<Transform>();
    return transform == nullptr || transform->GetParent() == nullptr;
}

static const uint32_t kHideFlagSurvivesSceneUnload = 4;

// Roots go first so each takes its hierarchy along; the first pass spares the objects that
// survive scene unloads, the second takes them too. Persistent objects are never destroyed here.
static void DestroyRootGameObjects(bool spareSceneUnloadSurvivors)
{
    dynamic_array<InstanceID, 16> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(GameObject::GetTypeStatic(), ids);
    for (InstanceID id : ids)
    {
        Object* object = FindObjectInIdMap(id);
        if (object == nullptr || object->IsPersistent() || !IsRootGameObject(*object))
            continue;
        if (spareSceneUnloadSurvivors && (object->GetHideFlags() & kHideFlagSurvivesSceneUnload) != 0)
            continue;
        DestroyObjectChecked(object);
    }
}

// Deletes every object of the type (every object for null) that passes the filter. Run under the
// object-creation lock.
static void DeleteObjectsLocked(const RTTI* type, bool onlyNonPersistent)
{
    // By id: an earlier deletion may have taken an object of the list with it.
    dynamic_array<InstanceID, 16> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(type != nullptr ? type : Object::GetTypeStatic(), ids);
    for (InstanceID id : ids)
    {
        Object* object = FindObjectInIdMap(id);
        if (object == nullptr || (onlyNonPersistent && object->IsPersistent()))
            continue;
        DestroyObjectWithoutLock(object);
    }
}

// The managers leave the persistent manager before the object-creation lock is taken: its
// stream lock is always taken before the object lock, never inside it.
static void DetachManagersFromFiles()
{
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    for (int32_t slot = kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerFromContext(slot);
        if (manager == nullptr || !manager->IsPersistent())
            continue;
        if (persistentManager != nullptr)
            persistentManager->DetachObjectFromFile(manager->GetInstanceID(), false);
        manager->SetIsPersistent(false);
    }
}

void CleanupAllObjects()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.beginEngineCleanup.Invoke();
    DestroyRootGameObjects(true);
    DestroyRootGameObjects(false);
    DetachManagersFromFiles();

    LockObjectCreation();
    // After the scene's game objects and before the remaining assets: the text meshes go while
    // the fonts they were made from still exist.
    FlushTextMeshCache();
    ReleaseTempRenderTextures();
    DeleteObjectsLocked(EditorExtension::GetTypeStatic(), true);
    callbacks.didDestroyObjectsAtCleanup.Invoke();
    DeleteObjectsLocked(EditorExtension::GetTypeStatic(), false);
    for (int32_t slot = kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerFromContext(slot);
        if (manager != nullptr)
            DestroyObjectWithoutLock(manager);
        SetManagerInContext(slot, nullptr);
    }
    DeleteObjectsLocked(nullptr, false);
    UnlockObjectCreation();
    callbacks.endEngineCleanup.Invoke();
}
