#pragma once
// The one registry of lens-flare sources (`LensFlare` components and lights with a flare) and of
// the cameras that draw flares (registered by their `FlareLayer`). For every pair of camera and
// source it keeps a fade value in [0, 1] that moves toward 1 while the source is visible to the
// camera and toward 0 while it is hidden, each time that camera draws its flares.
//
// Handles index the entries; entries are never removed, only set free and handed out again,
// lowest index first. Update and Remove check the handle: one that is out of range or not in use
// (a source never registered, or a stale handle) logs an error and changes nothing.
// Fade lists are keyed by the camera's instance id, taken when the camera registers, and are
// dropped when the camera goes away, so a later camera never inherits them.
//
// Threads: everything on the main thread, except the occlusion jobs of the visibility pass, which
// write only their own sources' fade values while the main thread waits for them.
#include <cstdint>
#include "Runtime/Camera/HalosAndFlares/EffectMaterial.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Transfer/InstanceID.h"

class Camera;
class Flare;
class Material;
class Transform;

struct FlareEntry
{
    ColorRGBAf color = ColorRGBAf(0, 0, 0, 0);
    // A point source's world position, or a directional source's world forward direction;
    // rewritten by every visibility pass.
    Vector3f position = Vector3f(0, 0, 0);
    InstanceID flare = kInstanceIDNone;
    Transform* transform = nullptr;
    // Kept with the entry; nothing here reads it.
    uint32_t layerBit = ~0u;
    // Colliders on these layers do not hide the source.
    uint32_t ignoreLayers = ~0u;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool inUse = true;
};

// The flares a directional source's occlusion ray may pass: it is this long.
const float kDirectionalFlareRayLength = 10000.0f;
// Sources per occlusion job.
const int32_t kFlaresPerOcclusionJob = 10;

class FlareManager
{
public:
    // The registry, made on first use.
    static FlareManager& Get();
    // Null until first use.
    static FlareManager* GetIfExists();
    // The registry for a source that registers itself, made on first use; null once the wiring's
    // removal closed it, so that a source changed afterwards makes no registry nobody destroys.
    static FlareManager* GetUnlessClosed();
    static void Destroy();
    // The wiring's removal destroys the registry and closes it until the wiring is installed
    // again, which opens it.
    static void Close();
    static void Open();

    FlareManager();
    ~FlareManager();
    FlareManager(const FlareManager&) = delete;
    FlareManager& operator=(const FlareManager&) = delete;

    // A handle whose fade is 0 for every camera.
    int32_t AddFlare();
    void UpdateFlare(int32_t handle, const Flare* flare, Transform* transform, bool directional, const ColorRGBAf& color, float brightness,
                     float fadeSpeed, uint32_t layerBit, uint32_t ignoreLayers);
    // The same with the asset as an instance id, as lights send it.
    void UpdateFlareByID(int32_t handle, InstanceID flare, Transform* transform, bool directional, const ColorRGBAf& color, float brightness,
                         float fadeSpeed, uint32_t layerBit, uint32_t ignoreLayers);
    void RemoveFlare(int32_t handle);

    // Finds or makes the camera's fade list and sets every fade to 0.
    void AddCamera(InstanceID camera);
    // A camera without a list is left alone.
    void RemoveCamera(InstanceID camera);

    // Moves the fades of the render manager's current camera (nothing when it has no list) by
    // the frame's game-time delta while the world plays, else by 1.
    void UpdateVisibility();
    // The same pass with a given frame time.
    void UpdateVisibility(float deltaTime);
    // Draws the current camera's visible flares with the camera's world-to-camera matrix; runs the
    // visibility pass first.
    void RenderFlares(const Matrix4x4f& worldToCamera, EffectPassApplier applyPass = &ApplyEffectPass);

    size_t GetEntryCount() const { return m_Entries.size(); }
    const FlareEntry& GetEntry(size_t index) const { return m_Entries[index]; }
    bool HasCamera(InstanceID camera) const { return FindFades(camera) != nullptr; }
    // The camera's fade of an entry; -1 when the camera has no list or the index is out of range.
    float GetFade(InstanceID camera, int32_t handle) const;
    void SetFade(InstanceID camera, int32_t handle, float fade);
    size_t GetCameraCount() const { return m_Cameras.size(); }

private:
    struct CameraFades
    {
        InstanceID camera;
        dynamic_array<float> fades;
    };
    bool IsValidHandle(int32_t handle, const char* operation) const;
    dynamic_array<float>* FindFades(InstanceID camera);
    const dynamic_array<float>* FindFades(InstanceID camera) const;
    void DrawFlares(Camera& camera, const Matrix4x4f& worldToCamera, Material& material, int32_t subShader, EffectPassApplier applyPass);

    dynamic_array<FlareEntry> m_Entries;
    // Ascending camera ids.
    dynamic_array<CameraFades*> m_Cameras;
    // The halo or flare material, by instance id.
    InstanceID m_Material;
};

// The viewport half of the visibility test: strictly inside the viewport and, for a point
// source, nearer than the far clip distance.
bool IsInsideFlareViewport(const Vector3f& viewportPoint, float farClip, bool directional);

// A camera's main-thread clean-up: its fade list goes with it.
void ForgetFlareCamera(InstanceID camera);
