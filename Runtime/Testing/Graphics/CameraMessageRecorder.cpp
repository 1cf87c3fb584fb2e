/*
 * Relays three camera messages to one global function pointer. Class initialisation registers a
 * callback per message for the recorder component, and these callbacks pass the message's name to
 * Forward, which finds the camera on the same game object and calls the observer. With no observer
 * set, or no camera on the object, the message is dropped.
 */
#include "Runtime/Testing/Graphics/CameraMessageRecorder.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace cameratest
{
namespace
{
CameraMessageObserver s_Observer = nullptr;

void Forward(Object* receiver, const char* message)
{
    if (s_Observer == nullptr)
        return;
    // The cast holds because these callbacks are registered for the recorder's class alone, which
    // is a Component.
    Camera* camera = static_cast<Component*>(receiver)->GetGameObject().QueryComponent<Camera>();
    if (camera != nullptr)
        s_Observer(message, *camera);
}

void OnPreCull(Object* receiver, int32_t, MessageData&)
{
    Forward(receiver, "OnPreCull");
}
void OnPreRender(Object* receiver, int32_t, MessageData&)
{
    Forward(receiver, "OnPreRender");
}
void OnPostRender(Object* receiver, int32_t, MessageData&)
{
    Forward(receiver, "OnPostRender");
}

void InitializeCameraMessageRecorder()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(CameraMessageRecorder::GetTypeStatic(), kOnPreCull, &OnPreCull, nullptr);
    handler.RegisterMessageCallback(CameraMessageRecorder::GetTypeStatic(), kOnPreRender, &OnPreRender, nullptr);
    handler.RegisterMessageCallback(CameraMessageRecorder::GetTypeStatic(), kOnPostRender, &OnPostRender, nullptr);
}
}

void SetCameraMessageObserver(CameraMessageObserver observer)
{
    // One observer serves all recorders and stays set until replaced, so a test that is done with
    // it passes null.
    s_Observer = observer;
}

void AddCameraMessageRecorder(Camera& camera)
{
    camera.GetGameObject().AppendComponent(NewObject<CameraMessageRecorder>());
}

IMPLEMENT_OBJECT_CLASS(CameraMessageRecorder, {.persistentTypeID = kFirstTestPersistentTypeID + 29950, .callbacks = {.initialize = InitializeCameraMessageRecorder}})
}
