#pragma once
// What a camera tells the rest of the game: its pre-cull and post-render messages with their
// managed counterparts, the native render callbacks subsystems hang on it, its velocity, and the
// ordered image-effect lists its render-loop object keeps. Main thread.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Camera;
class Component;
class GameObject;
class MonoBehaviour;
class RenderTexture;
struct CameraCullingParameters;

// Render flag that suppresses the post-render messages.
const uint32_t kRenderFlagNoPostRenderMessages = 0x40;
const uint32_t kRenderFlagStandalone = 1;

// "OnPreCull" and the managed pre-cull callback; false when the camera may no longer be culled
// (no game object, inactive, disabled) and the request does not force it. A current camera the
// messages changed is put back.
bool SendPreCullMessages(Camera& camera, const CameraCullingParameters& request);
void SendPostRenderMessages(Camera& camera, uint32_t renderFlags);

// The render events of the callbacks, as the forward render loop raises them.
enum CameraRenderCallbackEvent : int32_t
{
    kRenderCallbackBeforeTransparent = 0,
    kRenderCallbackBeforeOpaque = 1,
    kRenderCallbackAfterTransparent = 2,
};

// Unique by all three members; a null function is ignored.
void AddRenderCallback(Camera& camera, void (*function)(Camera&, void*), void* userData, int32_t event);
void RemoveRenderCallback(Camera& camera, void (*function)(Camera&, void*), void* userData, int32_t event);
// Calls the entries of the event in array order, over a copy of the array: callbacks may add and
// remove entries while it runs.
void InvokeRenderCallbacks(Camera& camera, int32_t event);

// Velocity from the transform's movement since the last update, per second of frame time.
void UpdateCameraVelocity(Camera& camera);

// One image effect: the script component and the call that runs its image-effect method.
struct ImageEffectEntry
{
    Component* component;
    void (*function)(Component* component, RenderTexture* source, RenderTexture* destination);
    uint8_t transformsToLDR;
    uint8_t opaque;
};

// A camera's image effects, opaque ones apart; each list in the order of the components on their
// game objects.
class ImageEffectList
{
public:
    ImageEffectList();
    // Replaces any entry of the same component and function.
    void Add(const ImageEffectEntry& entry);
    // Every entry of the same component and function, from both lists.
    void Remove(const ImageEffectEntry& entry);
    const dynamic_array<ImageEffectEntry>& GetOpaque() const { return m_Opaque; }
    const dynamic_array<ImageEffectEntry>& GetOthers() const { return m_Others; }
    bool IsEmpty() const { return m_Opaque.empty() && m_Others.empty(); }

private:
    dynamic_array<ImageEffectEntry> m_Opaque;
    dynamic_array<ImageEffectEntry> m_Others;
};

// The camera's lists live with its render-loop state; null for a camera without one.
ImageEffectList* GetImageEffects(Camera& camera);
void AddImageEffect(Camera& camera, const ImageEffectEntry& entry);
void RemoveImageEffect(Camera& camera, const ImageEffectEntry& entry);
bool HasImageEffects(Camera& camera);

// A script behaviour's OnRenderImage as an image effect of its game object's camera (the
// behaviour's module hooks, filled by the camera library's wiring); false without a camera.
bool AddScriptImageEffect(GameObject& go, MonoBehaviour& behaviour, bool transformsToLDR, bool opaque);
bool RemoveScriptImageEffect(GameObject& go, MonoBehaviour& behaviour);
// Every enabled behaviour on the camera's game object that is added to its manager registers its
// image effect again (a camera made after its effects, or awakened anew).
void RegisterScriptImageEffectsAgain(Camera& camera);

// Calls the managed camera class's static method ("FireOnPreCull", "FireOnPreRender",
// "FireOnPostRender") with the camera's script object; nothing while no scripting runtime is up or
// the camera has no script object. A managed exception is logged against the camera.
void InvokeManagedCameraCallback(const char* method, Camera& camera);
