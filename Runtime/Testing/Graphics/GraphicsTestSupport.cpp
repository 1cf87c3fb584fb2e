/*
 * Sets up the renderer environment once per process and builds and destroys game objects around
 * test renderers. Class initialisation connects the test types to the engine: the box renderer
 * gets an update job, and the visibility recorder gets callbacks that append to one shared message
 * list. EnsureRendererEnvironment has to run before renderers are made, since it creates the scene
 * and the managers and then initialises the object model. Scene, managers and message list all
 * carry over from test to test.
 */
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/Transform.h"

namespace rendertest
{
namespace
{
void BoxJob(void* jobData, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    UpdateRenderersOfType(kRendererMesh, *static_cast<RendererUpdateJobData*>(jobData), transforms, count);
}

// One callback serves both messages; the index tells them apart. An object named "Lamp" that comes
// into view adds "Lamp:OnBecameVisible".
void RecordVisibility(Object* receiver, int32_t messageIndex, MessageData&)
{
    auto* recorder = static_cast<VisibilityRecorder*>(receiver);
    ReceivedVisibilityMessages().push_back(std::string(recorder->GetName()) + ":" + GetMessageIdentifier(size_t(messageIndex)).messageName);
}
}

void TestBoxRenderer::InitializeClass()
{
    // A test program whose object model starts without the runtime's start-up (only linking this
    // support) has no renderer update manager yet when its classes initialise.
    if (GetRendererUpdateManagerPtr() == nullptr)
        CreateRendererUpdateManager();
    GetRendererUpdateManager().RegisterRendererType(kRendererMesh, &BoxJob, &RendererUpdateManager::PrepareDefaultJobData,
                                                    &RendererUpdateManager::PrepareDefaultSingleJobData,
                                                    &RendererUpdateManager::FinishDefaultJobData);
}

void VisibilityRecorder::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnBecameVisible, &RecordVisibility, nullptr);
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnBecameInvisible, &RecordVisibility, nullptr);
}

std::vector<std::string>& ReceivedVisibilityMessages()
{
    // Nothing here empties the list, so a test that checks its contents should clear it first.
    static std::vector<std::string> messages;
    return messages;
}

void EnsureRendererEnvironment()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Class initialisation registers the test types with the update manager.
    CreateRendererScene();
    // With the manager made before the object model starts, TestBoxRenderer::InitializeClass finds
    // it and does not create one of its own.
    CreateRendererUpdateManager();
    CreatePerCameraRendererScenes();
    testclasses::EnsureObjectModel();
    InitializeManagerContextTypes();
}

// The object is returned inactive and belongs to the caller, who can hand its renderer to
// DestroyRendererObject to get rid of the whole.
GameObject* NewGameObjectWith(const char* name, Renderer* renderer)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->AppendComponent(NewObject<Transform>());
    go->AppendComponent(renderer);
    go->AppendComponent(NewObject<VisibilityRecorder>());
    return go;
}

// The renderer must be attached to a game object, and the pointer is dead afterwards, because the
// renderer is destroyed along with the other components.
void DestroyRendererObject(Renderer* renderer)
{
    GameObject* go = renderer->GetGameObjectPtr();
    go->Deactivate(kWillDestroyGameObjectDeactivate);
    go->WillDestroyGameObject();
    // Components go from the back, so for an object from NewGameObjectWith the recorder goes
    // first, then the renderer, then the Transform. Each leaves the container before it is
    // destroyed, so the container does not hold a pointer to a destroyed component.
    while (go->GetComponentCount() > 0)
    {
        Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        go->GetComponentContainerInternal().pop_back();
        DestroySingleObject(c);
    }
    DestroySingleObject(go);
}

// Returns a copy of the pointers, which does not follow later changes to the scene.
std::vector<Renderer*> SceneRenderers()
{
    std::vector<Renderer*> out;
    RendererScene& scene = GetRendererScene();
    for (uint32_t i = 0; i < scene.GetNodeCount(); ++i)
        out.push_back(static_cast<Renderer*>(scene.GetNodes()[i].renderer));
    return out;
}
IMPLEMENT_OBJECT_CLASS(TestBoxRenderer, {.persistentTypeID = kFirstTestPersistentTypeID + 1701,
                                         .callbacks = {.initialize = TestBoxRenderer::InitializeClass}})
IMPLEMENT_OBJECT_CLASS(TestStripRenderer, {.persistentTypeID = kFirstTestPersistentTypeID + 1702})
IMPLEMENT_OBJECT_CLASS(VisibilityRecorder, {.persistentTypeID = kFirstTestPersistentTypeID + 1703,
                                            .callbacks = {.initialize = VisibilityRecorder::InitializeClass}})
}
