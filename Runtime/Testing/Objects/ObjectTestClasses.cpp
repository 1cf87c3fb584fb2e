#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/TypeManager.h"
#include <cstdlib>

namespace testclasses
{
// These globals are shared by all tests in the process and are not reset here.
int g_Constructed = 0;
int g_Destructed = 0;
int g_AwakeOrder[16];
int g_AwakeCount = 0;

IMPLEMENT_OBJECT_CLASS(TestLight, {.persistentTypeID = kFirstTestPersistentTypeID + 108})
IMPLEMENT_OBJECT_CLASS(TestCamera, {.persistentTypeID = kFirstTestPersistentTypeID + 20})
IMPLEMENT_OBJECT_CLASS(TestScriptBehaviour, {.persistentTypeID = kFirstTestPersistentTypeID + 114, .awakeQueueList = kAwakeQueueScripts, .isScriptClass = true})
IMPLEMENT_OBJECT_CLASS(TestTexture, {.persistentTypeID = kFirstTestPersistentTypeID + 27, .isAbstract = true, .awakeQueueList = kAwakeQueueTextures})
IMPLEMENT_OBJECT_CLASS(TestTexture2D, {.persistentTypeID = kFirstTestPersistentTypeID + 28})

void TestLight::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Only the first 16 awakes are kept; later ones leave the log and its count unchanged.
    if (g_AwakeCount < 16)
        g_AwakeOrder[g_AwakeCount++] = GetInstanceID();
    // Runs after this object's own id is logged, so the log shows it even when the awake destroys
    // another object.
    if (destroyOnAwake != 0)
        DestroySingleObject(FindObjectInIdMap(destroyOnAwake));
}

void TestScriptBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (g_AwakeCount < 16)
        g_AwakeOrder[g_AwakeCount++] = GetInstanceID();
}

static int32_t TestScriptOrder(Object* o)
{
    // The cast is unchecked, so the hook must be given only TestScriptBehaviour objects.
    return static_cast<TestScriptBehaviour*>(o)->executionOrder;
}

void EnsureObjectModel(void (*registerExtra)())
{
    // Later calls return at once and ignore their registerExtra, so extra classes must come with
    // the first call in the process.
    static bool done = false;
    if (done)
        return;
    done = true;
    InitializeObjectModel();
    RegisterMessageParameterTypes();
    TypeManager::Get()->RegisterAllLinkedClasses();
    if (registerExtra != nullptr)
        registerExtra();
    // The fuzz targets share these classes and link no test framework; a class table that
    // cannot be indexed makes every later check meaningless.
    if (!TypeManager::Get()->AssignRuntimeTypeIndices())
        std::abort();
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    // Class initialisation creates the game object and behaviour managers; test classes register
    // their message handlers there.
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    // Callbacks are resolved only after class initialisation has registered the handlers.
    GetMessageHandler().ResolveCallbacks();
    GetScriptingHooks().scriptExecutionOrder = &TestScriptOrder;
}
}
