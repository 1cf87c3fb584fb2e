// The camera component's settings, life cycle and registration with the render manager, and the
#include "Runtime/Graphics/LOD/LODGroupManager.h"
// process-wide list of every camera.
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <algorithm>
#include <vector>
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoopState.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

namespace
{
// Cameras are constructed on the loading thread as well as the main thread.
Mutex s_AllCamerasMutex;
// Stays null until the first camera is added and becomes null again after DestroyAllCamerasList,
// so each user checks it, under s_AllCamerasMutex, before reading it.
std::vector<Camera*>* s_AllCameras = nullptr;

// Resetting the pointer as well as deleting the list lets a camera destroyed later pass through
// RemoveFromAllCameras, which returns early on null.
void DestroyAllCamerasList(void*)
{
    Mutex::AutoLock lock(s_AllCamerasMutex);
    delete s_AllCameras;
    s_AllCameras = nullptr;
}
// There is no initialize callback because AddToAllCameras makes the list on demand; only the
// clean-up is registered.
RegisterRuntimeInitializeAndCleanup s_AllCamerasRegistration(nullptr, DestroyAllCamerasList);

void AddToAllCameras(Camera* camera)
{
    Mutex::AutoLock lock(s_AllCamerasMutex);
    if (s_AllCameras == nullptr)
        s_AllCameras = new std::vector<Camera*>();
    s_AllCameras->push_back(camera);
}

// Removes by moving the last entry into the gap, so the order is not kept: taking B out of A, B,
// C, D leaves A, D, C. A camera that is not listed is ignored, which matters because both
// MainThreadCleanup and the destructor call this.
void RemoveFromAllCameras(Camera* camera)
{
    Mutex::AutoLock lock(s_AllCamerasMutex);
    if (s_AllCameras == nullptr)
        return;
    std::vector<Camera*>& cameras = *s_AllCameras;
    auto it = std::find(cameras.begin(), cameras.end(), camera);
    if (it == cameras.end())
        return;
    *it = cameras.back();
    cameras.pop_back();
}

// Render textures ask the cameras through these.
bool CurrentCameraForRenderTextures(CurrentCameraInfo& info)
{
    Camera* camera = RenderManagerGetCurrentCamera();
    // Without a current camera the answer is false and info is left untouched, so its fields mean
    // something only after true.
    if (camera == nullptr)
        return false;
    info.isRendering = true;
    info.normalizedViewport = camera->GetNormalizedViewportRect();
    info.pixelRect = camera->GetScreenViewportRect();
    info.pixelWidth = camera->GetPixelWidth();
    info.pixelHeight = camera->GetPixelHeight();
    return true;
}

// Released render textures: enabled cameras still using them are reported, then the cameras drop
// their references, then the published stack forgets the texture as its target.
void DropSurfaceFromCameras(RenderSurfaceHandle surface)
{
    ReportReleasedCameraTargetSurface(surface);
    // The lambda captures nothing so that it converts to ForEachCamera's plain function pointer;
    // the surface travels through the user data instead.
    ForEachCamera([](Camera& camera, void* data) { camera.DropSurfaceReference(static_cast<RenderSurfaceHandle>(data)); }, surface);
}

void ForgetTargetTextureInCameras(RenderTexture& texture)
{
    ReportReleasedCameraTargetTexture(texture);
    ForEachCamera([](Camera& camera, void* data) { camera.ForgetTexture(*static_cast<RenderTexture*>(data)); }, &texture);
    CameraStackRenderingState* state = GetCurrentCameraStackState();
    // The key is compared first so that a stack rendering to some other texture keeps its target.
    if (state != nullptr && state->key.targetTexture == &texture)
        state->SetTargetTexture(nullptr);
}

const char* const kCameraPropertyNames[] = {
    "_CameraDepthTexture", "_CameraDepthNormalsTexture", "_LastCameraDepthTexture", "_LastCameraDepthNormalsTexture",
    "_Reflection", "_MainTex", "_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR", "_CameraDepthTexture_ST",
    "_CameraDepthNormalsTexture_ST", "_LastCameraDepthTexture_ST", "_LastCameraDepthNormalsTexture_ST",
};

void InitializeCameraClass()
{
    RegisterAllowNameConversion("Camera", "is ortho graphic", "orthographic");
    // The results are thrown away; the lookups are made at class set-up only for their own effect.
    for (const char* name : kCameraPropertyNames)
        (void)FastPropertyName::FromName(name);
    RenderTextureCameraHooks& hooks = GetRenderTextureCameraHooks();
    InstallHook(hooks.getCurrentCamera, CurrentCameraForRenderTextures);
    InstallHook(hooks.dropSurfaceReferences, DropSurfaceFromCameras);
    InstallHook(hooks.forgetTargetTexture, ForgetTargetTextureInCameras);
}

void CleanupCameraClass() {}
}

IMPLEMENT_OBJECT_CLASS(Camera, {.persistentTypeID = 20, .callbacks = {.initialize = InitializeCameraClass, .cleanup = CleanupCameraClass}})


void ForEachCamera(void (*visit)(Camera& camera, void* userData), void* userData)
{
    // Held across all the visits. A visitor that made or destroyed a camera would reach
    // AddToAllCameras or RemoveFromAllCameras, which take this same mutex and change the vector
    // being iterated.
    Mutex::AutoLock lock(s_AllCamerasMutex);
    if (s_AllCameras == nullptr)
        return;
    for (Camera* camera : *s_AllCameras)
        visit(*camera, userData);
}

uint32_t GetCameraCountForTests()
{
    Mutex::AutoLock lock(s_AllCamerasMutex);
    return s_AllCameras != nullptr ? uint32_t(s_AllCameras->size()) : 0u;
}

// Clear flags, clip distances, field of view and orthographic size start at zero, which is no
// usable setup; Reset gives them working defaults. The culling mask differs: it starts with all 32
// bits set, and Reset leaves it alone.
Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_ClearFlags(0), m_NearClip(0.0f), m_FarClip(0.0f), m_FieldOfView(0.0f), m_Orthographic(false), m_OrthographicSize(0.0f),
      m_Depth(0.0f), m_CullingMask(0xFFFFFFFFu), m_RenderingPath(0), m_TransparencySortAxis(0.0f, 0.0f, 1.0f)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    m_WorldToCameraMatrix = m_ProjectionMatrix = m_WorldToClipMatrix = m_SkyboxProjectionMatrix = m_CullingMatrix = identity;
    m_ViewProjectionMatrix = m_PreviousViewProjectionMatrix = m_NonJitteredProjectionMatrix = identity;
    for (int eye = 0; eye < 2; ++eye)
    {
        m_StereoViewMatrices[eye] = m_StereoProjectionMatrices[eye] = m_StereoWorldToClipMatrices[eye] = identity;
        m_StereoViewProjectionMatrices[eye] = m_PreviousStereoViewProjectionMatrices[eye] = identity;
    }
    GetTransparencySortDefaults(m_TransparencySortMode, m_TransparencySortAxis);
    // The camera owns this object and the next two. The members are void pointers, so the
    // destructor has to cast each one back to its type to destroy it.
    m_RenderEvents = RenderEventsContext::Create(kCameraRenderEventCount);
    m_RenderLoop = CameraRenderLoopState::Create(this);
    m_ShadowCache = ShadowCache::Create();
    // Comes last because a listed camera can be visited at once by ForEachCamera on another
    // thread, and by now its matrices and helper objects exist.
    AddToAllCameras(this);
}

Camera::~Camera()
{
    CameraRenderLoopState::Destroy(static_cast<CameraRenderLoopState*>(m_RenderLoop));
    ShadowCache::Destroy(static_cast<ShadowCache*>(m_ShadowCache));
    RenderEventsContext::Destroy(static_cast<RenderEventsContext*>(m_RenderEvents));
    // A camera destroyed without its main-thread clean-up must not stay listed.
    RemoveFromAllCameras(this);
}

// Restores most stored settings but not all: the culling mask, target texture, occlusion culling
// and stereo distances keep their values, as do explicit matrices and the flags that mark them.
void Camera::Reset()
{
    m_ClearFlags = kCameraClearSkybox;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_Depth = 0.0f;
    m_RenderingPath = kRenderingPathUseTier;
    m_TargetDisplay = 0;
    // A bit mask, with bit 0 for the left eye and bit 1 for the right. With 3, GetFirstTargetEye
    // gives 0 and GetEndTargetEye gives 2, so a loop over that range covers both eyes.
    m_TargetEye = 3;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
    m_Aspect = 1.0f;
    m_OpaqueSortMode = 0;
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    // Mode and axis are passed by reference, so the two plain values assigned just above are what
    // the call starts from.
    GetTransparencySortDefaults(m_TransparencySortMode, m_TransparencySortAxis);
    m_ImplicitTransparencySortSettings = true;
    m_SavedFieldOfView = 0.0f;
    m_Scene = kInstanceIDNone;
    // Clip distances, field of view and projection type have changed, so projections cached from
    // the old values must be rebuilt on the next read.
    SetDirty();
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    // Out-of-range values go to the nearest end: 7 becomes 3, deferred, and -5 becomes -1, use
    // tier.
    m_RenderingPath = std::clamp(m_RenderingPath, int32_t(kRenderingPathUseTier), int32_t(kRenderingPathDeferred));
    // Only a perspective camera needs a positive near distance, since its projection degenerates
    // at zero. An orthographic one may keep zero or a negative value.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    // Must follow the near clamp, because the lower limit for the far distance is derived from the
    // corrected near distance.
    const float smallestFar = SmallestFarClip(m_NearClip, 0.01f);
    if (m_FarClip < smallestFar)
        m_FarClip = smallestFar;
}

bool Camera::IsActiveAndEnabled() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive() && GetEnabled();
}

Transform* Camera::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryTransform() : nullptr;
}

void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A changed target texture or depth takes effect.
    if ((mode & 1) == 0 && IsAddedToManager())
    {
        // Removing and adding again makes the manager place the camera anew from its current
        // settings.
        RenderManagerRemoveCamera(*this);
        RenderManagerAddCamera(*this);
    }
    if ((mode & kInstantiateOrCreateFromCodeAwakeFromLoad) != 0)
        RegisterScriptImageEffectsAgain(*this);
    if (CameraVRDevice* vr = GetCameraVRInterface(); vr != nullptr && GetStereoEnabled())
    {
        if (Transform* transform = GetTransformPtr())
            vr->SetCamera(transform->GetInstanceID());
    }
    // Loading may have replaced the clip distances or field of view directly, without going
    // through the setters.
    SetDirty();
    UpdateImplicitAspect();
}

void Camera::AddToManager()
{
    RenderManagerAddCamera(*this);
    UpdateImplicitAspect();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    // Motion history starts afresh on registration. A camera disabled at x = 0 and enabled again
    // at x = 100 would otherwise still hold 0 as its last position, and the jump would look like
    // movement.
    m_LastPosition = GetPosition();
    ResetMotionVectorMatrices();
}

void Camera::RemoveFromManager()
{
    if (PerCameraRendererScenes* scenes = GetPerCameraRendererScenes())
    {
        // The scene is emptied but its entry stays, as the camera may be enabled again;
        // MainThreadCleanup is what removes the entry.
        if (RendererScene* scene = scenes->Find(GetInstanceID()))
            scene->Clear();
    }
    RenderManagerRemoveCamera(*this);
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    // The new depth is stored before this test, so the re-add below sorts by it. A camera that is
    // not registered just keeps the value until AddToManager runs.
    if (IsActiveAndEnabled() && IsAddedToManager())
    {
        RenderManagerRemoveCamera(*this);
        RenderManagerAddCamera(*this);
    }
}

RenderTexture* Camera::GetTargetTexture() const
{
    // Most cameras render to the screen: no id lookup for them.
    return m_TargetTexture.IsNull() ? nullptr : m_TargetTexture.Get();
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    // Stored before the camera is added again, because the manager chooses between its on-screen
    // and off-screen lists by the target. Null returns the camera to the screen.
    m_TargetTexture = PPtr<RenderTexture>(texture);
    if (IsAddedToManager())
    {
        RenderManagerRemoveCamera(*this);
        RenderManagerAddCamera(*this);
    }
    // The pixel rectangle depends on the target's size, so an implicit aspect has to follow it
    // even for an unregistered camera.
    UpdateImplicitAspect();
}

void Camera::MainThreadCleanup()
{
    ForgetCameraLODData(GetInstanceID());
    // Only the command buffers go here; the context itself lives until the destructor.
    static_cast<RenderEventsContext*>(m_RenderEvents)->RemoveAllCommandBuffers();
    if (RenderTexture* target = GetTargetTexture())
        target->Release();
    // The per-frame clean-up of a render that had no culling results.
    ReleaseCameraFrameResources(*this, nullptr);
    ReleaseDepthTextures();
    // Done after the target's release, so hooks that walk the list meanwhile still reach this
    // camera. The destructor's later call then finds nothing to remove.
    RemoveFromAllCameras(this);
    // The flare data and the renderer scene are looked up by instance ID, so a camera that never
    // got one has no entry to drop.
    if (GetInstanceID() != kInstanceIDNone)
    {
        // What lens flares keep for the camera goes with it.
        ForgetFlareCamera(GetInstanceID());
        if (PerCameraRendererScenes* scenes = GetPerCameraRendererScenes())
            scenes->RemoveScene(GetInstanceID());
    }
    Super::MainThreadCleanup();
}
