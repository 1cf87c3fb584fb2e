/*
 * Defines small stand-alone object classes for tests, records the order in which some are
 * awakened, and sets up the object model on first use.
 */
#include "Runtime/Objects/Tests/ObjectTestClasses.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/TypeManager.h"

namespace testclasses
{
int g_Constructed = 0;
int g_Destructed = 0;
int g_AwakeOrder[16];
int g_AwakeCount = 0;

IMPLEMENT_ABSTRACT_OBJECT_CLASS(EditorExtension, 18)
IMPLEMENT_OBJECT_CLASS(Component, 2)
IMPLEMENT_OBJECT_CLASS(GameObject, 1)
IMPLEMENT_OBJECT_CLASS(Transform, 4)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(Behaviour, 8)
IMPLEMENT_OBJECT_CLASS(Light, 108)
IMPLEMENT_OBJECT_CLASS(Camera, 20)
IMPLEMENT_OBJECT_CLASS(MonoBehaviour, 114)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(Texture, 27)
IMPLEMENT_OBJECT_CLASS(Texture2D, 28)

void Light::AwakeFromLoad(AwakeFromLoadMode)
{
    // Ids beyond the sixteenth are dropped, so the array cannot overflow.
    if (g_AwakeCount < 16)
        g_AwakeOrder[g_AwakeCount++] = GetInstanceID();
    // Lets a test destroy another object in the middle of awakening; 0 means none.
    if (destroyOnAwake != 0)
        DestroySingleObject(FindObjectInIdMap(destroyOnAwake));
}

void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode)
{
    if (g_AwakeCount < 16)
        g_AwakeOrder[g_AwakeCount++] = GetInstanceID();
}

static int32_t TestScriptOrder(Object* o)
{
    return static_cast<MonoBehaviour*>(o)->executionOrder;
}

void EnsureObjectModel()
{
    // The set-up runs once per process, however many tests call it.
    static bool done = false;
    if (done)
        return;
    done = true;
    InitializeObjectModel();
    TypeManager::Get()->RegisterAllLinkedClasses();
    // Numbers the classes registered just before, so the order matters.
    TypeManager::Get()->AssignRuntimeTypeIndices();
    GetScriptingHooks().scriptExecutionOrder = &TestScriptOrder;
}
}
