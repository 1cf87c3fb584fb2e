/*
 * Carries a camera's events to script and native code and keeps the lists behind them. Pre-cull
 * and post-render messages go first to the game object's components and then to the managed
 * callbacks, and the pre-cull step also decides whether the cull goes ahead. Native callbacks are
 * stored on the camera with an event number and run from a copy. Image effects live in the
 * camera's render loop state, in two lists ordered by component position, and script behaviours
 * enter and leave them through one shared function.
 */
#include "Runtime/Camera/CameraMessages.h"
#include <cstring>
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoopState.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
// A camera without a game object is passed over silently.
void SendToGameObject(Camera& camera, const MessageIdentifier& message)
{
    if (GameObject* go = camera.GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(message, data);
    }
}

// Function, user data and event together identify a registration, so the same function can be
// registered once per event and per user data.
bool IsSameCallback(const CameraRenderCallback& entry, void (*function)(Camera&, void*), void* userData, int32_t event)
{
    return entry.function == function && entry.userData == userData && entry.event == event;
}

// Position of the component among its game object's components; -1 without one.
int32_t ComponentPosition(const Component* component)
{
    const GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    if (go == nullptr || go->GetComponentCount() == 0)
        return -1;
    return go->GetComponentIndex(component);
}

// Moves the kept entries forward in place, preserving their order: removing A from [A, B, A]
// leaves [B]. Only component and function are compared; the entry's flags play no part.
void RemoveMatching(dynamic_array<ImageEffectEntry>& list, const ImageEffectEntry& entry)
{
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].component != entry.component || list[i].function != entry.function)
            list[kept++] = list[i];
    }
    list.resize_uninitialized(kept);
}
}

void InvokeManagedCameraCallback(const char* method, Camera& camera)
{
    // Without the scripting classes or a wrapper for the camera there is nothing to invoke, and
    // the call ends quietly. An unrecognised method name fires nothing either.
    if (GetCoreScriptingClassesIfBuilt() == nullptr)
        return;
    ScriptingObjectPtr wrapper = GetScriptingWrapper(&camera);
    if (wrapper == nullptr)
        return;
    ScriptingExceptionPtr exception = nullptr;
    if (std::strcmp(method, "FireOnPreCull") == 0)
        CoreCameraFireOnPreCull::Invoke(wrapper, &exception);
    else if (std::strcmp(method, "FireOnPreRender") == 0)
        CoreCameraFireOnPreRender::Invoke(wrapper, &exception);
    else if (std::strcmp(method, "FireOnPostRender") == 0)
        CoreCameraFireOnPostRender::Invoke(wrapper, &exception);
    // A script exception is logged against the camera and goes no further, so the native cull or
    // render carries on.
    if (exception != nullptr)
        LogScriptingException(exception, camera.GetInstanceID(), "", true);
}

bool SendPreCullMessages(Camera& camera, const CameraCullingParameters& request)
{
    RenderManager* manager = GetRenderManagerPtr();
    // The current camera is remembered by id rather than by pointer, because a script run by the
    // messages below may destroy it. The id is resolved again when it is restored.
    const InstanceID previousCamera = manager != nullptr ? manager->GetCurrentCameraID() : kInstanceIDNone;
    CameraStackRenderingState* previousState = manager != nullptr ? manager->GetCurrentCameraStackState() : nullptr;
    SendToGameObject(camera, kOnPreCull);
    InvokeManagedCameraCallback("FireOnPreCull", camera);

    GameObject* go = camera.GetGameObjectPtr();
    // Checked after the messages, since their scripts may have disabled the camera or its game
    // object. A false return makes the caller skip the cull, unless the request allows inactive
    // cameras.
    const bool usable = go != nullptr && go->IsActive() && camera.GetEnabled();
    if (!usable && (request.cullFlags & kCameraCullEvenIfInactive) == 0)
        return false;
    // A script that rendered another camera leaves that one current; the cull is ours.
    if (manager != nullptr && manager->GetCurrentCameraID() != previousCamera)
        manager->SetCurrentCamera(static_cast<Camera*>(DerefCameraPPtr(previousCamera)), previousState);
    return true;
}

void SendPostRenderMessages(Camera& camera, uint32_t renderFlags)
{
    if ((renderFlags & kRenderFlagNoPostRenderMessages) == 0)
    {
        SendToGameObject(camera, kOnPostRender);
        InvokeManagedCameraCallback("FireOnPostRender", camera);
    }
    // A standalone render draws this even for a disabled camera; other renders need the camera
    // still enabled after the messages above.
    if ((renderFlags & kRenderFlagStandalone) != 0 || camera.GetEnabled())
        GetRealtimeGI().DrawDebugVisualisation(camera);
    // The device keeps no inverted front-face winding to switch off here.
    Shader::ProcessPendingChanges();
}

void AddRenderCallback(Camera& camera, void (*function)(Camera&, void*), void* userData, int32_t event)
{
    if (function == nullptr)
        return;
    dynamic_array<CameraRenderCallback>& callbacks = camera.GetRenderCallbacks();
    // Adding an identical registration twice has no effect, which is why removal can stop at its
    // first match.
    for (const CameraRenderCallback& entry : callbacks)
    {
        if (IsSameCallback(entry, function, userData, event))
            return;
    }
    // Grows the capacity by doubling, 0 to 1, 2, 4, 8, so repeated adds seldom reallocate.
    if (callbacks.size() == callbacks.capacity())
        callbacks.reserve(callbacks.capacity() == 0 ? 1 : callbacks.capacity() * 2);
    callbacks.push_back(CameraRenderCallback{function, userData, event});
}

void RemoveRenderCallback(Camera& camera, void (*function)(Camera&, void*), void* userData, int32_t event)
{
    dynamic_array<CameraRenderCallback>& callbacks = camera.GetRenderCallbacks();
    for (size_t i = 0; i < callbacks.size(); ++i)
    {
        if (IsSameCallback(callbacks[i], function, userData, event))
        {
            callbacks.erase(callbacks.begin() + i);
            return;
        }
    }
}

void InvokeRenderCallbacks(Camera& camera, int32_t event)
{
    const dynamic_array<CameraRenderCallback>& callbacks = camera.GetRenderCallbacks();
    if (callbacks.empty())
        return;
    // A callback may add or remove entries, which moves or frees the array under a live walk.
    dynamic_array<CameraRenderCallback> snapshot(kMemTempAlloc);
    // Because the copy is walked, a callback removed by an earlier one in the same walk still
    // runs, and one that is added waits for the next invocation. User data must therefore stay
    // valid until the walk ends.
    snapshot.assign(callbacks.begin(), callbacks.end());
    for (const CameraRenderCallback& entry : snapshot)
    {
        if (entry.event == event)
            entry.function(camera, entry.userData);
    }
}

void UpdateCameraVelocity(Camera& camera)
{
    const Vector3f position = camera.GetPosition();
    TimeManager* time = GetTimeManagerPtr();
    const float inverseDelta = time != nullptr ? time->GetInverseDeltaTime() : 1.0f;
    // Velocity is the distance moved since the last call times the inverse frame time: 0.5 units
    // at 60 frames per second gives 30 units per second. Without a time manager the factor is 1
    // and the plain displacement is stored.
    camera.SetVelocityAndLastPosition((position - camera.GetLastPosition()) * inverseDelta, position);
}

ImageEffectList::ImageEffectList() : m_Opaque(kMemRenderer), m_Others(kMemRenderer)
{
}

// Both lists are searched, because the entry's opaque flag need not match the one it was added
// with.
void ImageEffectList::Remove(const ImageEffectEntry& entry)
{
    RemoveMatching(m_Opaque, entry);
    RemoveMatching(m_Others, entry);
}

void ImageEffectList::Add(const ImageEffectEntry& entry)
{
    // Removing first keeps an effect from appearing twice and lets it change lists when its opaque
    // flag has changed.
    Remove(entry);
    dynamic_array<ImageEffectEntry>& list = entry.opaque != 0 ? m_Opaque : m_Others;
    const int32_t position = ComponentPosition(entry.component);
    size_t insertAt = 0;
    // Walks from the back to the last entry that is not positioned after the new one and inserts
    // behind it. Adding position 2 to [1, 3] passes 3, stops at 1 and gives [1, 2, 3]. An entry
    // without a position also stops the walk. If nothing stops it, the new entry goes to the
    // front.
    for (size_t i = list.size(); i > 0; --i)
    {
        const int32_t other = ComponentPosition(list[i - 1].component);
        if (other < 0 || position >= other)
        {
            insertAt = i;
            break;
        }
    }
    list.insert(list.begin() + insertAt, entry);
}

// Returns null for a camera without render loop state; adding and removing then do nothing.
ImageEffectList* GetImageEffects(Camera& camera)
{
    CameraRenderLoopState* state = GetCameraRenderLoopState(camera);
    return state != nullptr ? &state->GetImageEffects() : nullptr;
}

void AddImageEffect(Camera& camera, const ImageEffectEntry& entry)
{
    if (ImageEffectList* list = GetImageEffects(camera))
        list->Add(entry);
}

void RemoveImageEffect(Camera& camera, const ImageEffectEntry& entry)
{
    if (ImageEffectList* list = GetImageEffects(camera))
        list->Remove(entry);
}

bool HasImageEffects(Camera& camera)
{
    ImageEffectList* list = GetImageEffects(camera);
    return list != nullptr && !list->IsEmpty();
}

namespace
{
// One function for every script effect, so that removal finds the entry added for the behaviour.
void RunScriptImageEffect(Component* component, RenderTexture* source, RenderTexture* destination)
{
    // The cast holds because AddScriptImageEffect, which stores this function, pairs it with a
    // MonoBehaviour.
    MonoBehaviour::RenderImageFilter(static_cast<MonoBehaviour*>(component), source, destination);
}
}

// True means that a camera was found on the game object, not that an entry was stored.
bool AddScriptImageEffect(GameObject& go, MonoBehaviour& behaviour, bool transformsToLDR, bool opaque)
{
    Camera* camera = go.QueryComponent<Camera>();
    if (camera == nullptr)
        return false;
    AddImageEffect(*camera, ImageEffectEntry{&behaviour, &RunScriptImageEffect, uint8_t(transformsToLDR ? 1 : 0), uint8_t(opaque ? 1 : 0)});
    return true;
}

bool RemoveScriptImageEffect(GameObject& go, MonoBehaviour& behaviour)
{
    Camera* camera = go.QueryComponent<Camera>();
    if (camera == nullptr)
        return false;
    // The two flags can be zero here because removal compares component and function alone.
    RemoveImageEffect(*camera, ImageEffectEntry{&behaviour, &RunScriptImageEffect, 0, 0});
    return true;
}

// Asks the game object's enabled behaviours that have been added to their manager to add their
// effects again. Repeating this is harmless for entries already listed, since Add replaces them.
void RegisterScriptImageEffectsAgain(Camera& camera)
{
    GameObject* go = camera.GetGameObjectPtr();
    if (go == nullptr)
        return;
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        Component& component = go->GetComponentAtIndex(i);
        if (!component.Is<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        if (behaviour.GetEnabled() && behaviour.IsAddedToManager())
            behaviour.AddImageEffects();
    }
}
