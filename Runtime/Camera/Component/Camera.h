#pragma once
// The component that renders the scene from its game object's position: its settings and stored
// form, its life with the render manager, and the matrices, rectangles and conversions derived
// from its settings and its Transform. Matrices are column-major; view space looks down -z while
// the camera looks along its transform's +z. Implicit matrices are rebuilt on read (the
// projections behind dirty flags); explicit ones stay until reset.
#include <cstdint>
#include "Runtime/Graphics/BitField.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MatrixInverseCache.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class RenderTexture;
class Shader;
class Transform;
struct Plane;

// A native callback a subsystem hangs on a camera for one render event; entries are unique by
// all three members.
struct CameraRenderCallback
{
    void (*function)(Camera& camera, void* userData);
    void* userData;
    int32_t event;
};

enum CameraClearFlags : uint32_t
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepth = 3,
    kCameraClearNothing = 4,
};

enum CameraDepthTextureMode : uint32_t
{
    kDepthTextureModeDepth = 1,
    kDepthTextureModeDepthNormals = 2,
    kDepthTextureModeMotionVectors = 4,
};

enum CameraType : int32_t
{
    kCameraTypeGame = 1,
    kCameraTypePreview = 4,
    kCameraTypeVR = 8,
};

enum RenderingPath : int32_t
{
    kRenderingPathUseTier = -1,
    kRenderingPathVertexLit = 0,
    kRenderingPathForward = 1,
    kRenderingPathLegacyDeferred = 2,
    kRenderingPathDeferred = 3,
};

// Eye 2 is the mono eye.
enum CameraEye : int32_t
{
    kCameraEyeLeft = 0,
    kCameraEyeRight = 1,
    kCameraEyeMono = 2,
};

// Built-in render-texture kinds the camera answers itself.
enum CameraBuiltinTexture : int32_t
{
    kCameraTargetTexture = 2,
    kCameraDepthTexture = 3,
    kCameraDepthNormalsTexture = 4,
};

// What the render setup gets of a camera.
struct CameraRenderingParams
{
    Matrix4x4f matView;
    Matrix4x4f matProj;
    Vector3f worldPosition;
};

struct CameraProjectionState
{
    int32_t renderingPath;
    float fieldOfView;
    float aspect;
    uint8_t implicitAspect;
};

// The camera's main matrices saved around a pass that changes them.
struct CameraMatrixState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f skyboxProjection;
    bool implicitWorldToCamera;
    bool implicitProjection;
    bool implicitSkyboxProjection;
};

struct CameraRay
{
    Vector3f origin;
    Vector3f direction;
};

class Camera : public Behaviour
{
    DECLARE_OBJECT_CLASS(Camera, Behaviour)
public:
    Camera(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Camera() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // ---- settings ----
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    float GetDepth() const { return m_Depth; }
    // Re-adds an active, enabled camera so it takes its place in the depth order.
    void SetDepth(float depth);
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    int32_t GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int32_t path) { m_RenderingPath = path; }
    int32_t GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(int32_t display);
    int32_t GetTargetEye() const { return m_TargetEye; }
    void SetStereoTargetEye(int32_t mask);
    bool GetAllowHDR() const { return m_HDR; }
    void SetAllowHDR(bool allow) { m_HDR = allow; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    void SetAllowMSAA(bool allow) { m_AllowMSAA = allow; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool enabled) { m_OcclusionCulling = enabled; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    int32_t GetCameraType() const { return m_CameraType; }
    void SetCameraType(int32_t type) { m_CameraType = type; }
    int32_t GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    // Setting either transparency sort value leaves the default sort settings.
    void SetTransparencySortMode(int32_t mode) { m_TransparencySortMode = mode; m_ImplicitTransparencySortSettings = false; }
    void SetTransparencySortAxis(const Vector3f& axis) { m_TransparencySortAxis = axis; m_ImplicitTransparencySortSettings = false; }
    void ResetTransparencySortSettings() { m_ImplicitTransparencySortSettings = true; }
    void SetOpaqueSortMode(int32_t mode) { m_OpaqueSortMode = mode; }
    void SetForceIntoRT(bool force) { m_ForceIntoRT = force; }
    void SetStereoConvergence(float convergence) { m_StereoConvergence = convergence; }
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool clear) { m_ClearStencilAfterLightingPass = clear; }
    void SetUseJitteredProjectionMatrixForTransparentRendering(bool use) { m_UseJitteredProjectionMatrixForTransparentRendering = use; }
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    float GetNear() const { return m_NearClip; }
    void SetNear(float distance);
    float GetFar() const { return m_FarClip; }
    void SetFar(float distance);
    float GetSavedFieldOfView() const { return m_SavedFieldOfView; }
    void ClearSavedFieldOfView() { m_SavedFieldOfView = 0.0f; }
    // Another camera's placement, layer and settings; its per-render state is not copied.
    void CopyFrom(const Camera& other);

    // ---- render manager ----
    // The target texture; a reference that no longer resolves counts as none.
    RenderTexture* GetTargetTexture() const;
    // Moves a registered camera between the on-screen and off-screen lists.
    void SetTargetTexture(RenderTexture* texture);
    bool IsAddedToManagerForTests() const { return IsAddedToManager(); }

    // ---- matrices ----
    const Matrix4x4f& GetWorldToCameraMatrix();
    void CalculateWorldToCameraMatrix(Matrix4x4f& out) const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    void GetCameraToWorldMatrix(Matrix4x4f& out);
    const Matrix4x4f& GetProjectionMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    // False while a script's projection matrix replaces the one the camera computes.
    bool IsImplicitProjectionMatrix() const { return m_ImplicitProjectionMatrix; }
    void CalculateProjectionMatrix(float zNear, float zFar, float fieldOfView, float aspect, Matrix4x4f& out) const;
    void CalculateProjectionMatrixWithNear(float zNear, Matrix4x4f& out);
    void GetSkyboxProjectionMatrix(float zNear, Matrix4x4f& out);
    bool IsSkyboxProjectionImplicit() const { return m_ImplicitSkyboxProjectionMatrix; }
    const Matrix4x4f& GetWorldToClipMatrix();
    void GetClipToWorldMatrix(Matrix4x4f& out);
    const Matrix4x4f& GetCullingMatrix();
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix();
    const Matrix4x4f& GetNonJitteredProjectionMatrix();
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);
    bool HasNonJitteredProjectionMatrix() const { return m_HasNonJitteredProjectionMatrix; }
    float GetProjectionNear();
    float GetProjectionFar();
    // Planes in the order left, right, bottom, top, near, far.
    void CalculateFrustumPlanes(const Matrix4x4f& worldToClip, Plane* planes, float& baseFarDistance, bool useCameraAxis, float farDistance);
    void SetViewProjectionMatrix(const Matrix4x4f& matrix) { m_ViewProjectionMatrix = matrix; }
    void SetStereoViewProjectionMatrix(int eye, const Matrix4x4f& matrix) { m_StereoViewProjectionMatrices[eye] = matrix; }
    const Matrix4x4f& GetViewProjectionMatrix() const { return m_ViewProjectionMatrix; }
    const Matrix4x4f& GetPreviousViewProjectionMatrix() const { return m_PreviousViewProjectionMatrix; }
    const Matrix4x4f& GetPreviousStereoViewProjectionMatrix(int eye) const { return m_PreviousStereoViewProjectionMatrices[eye]; }
    // Once a frame: the current view-projections become the previous ones.
    void UpdatePreviousViewProjectionMatrices();
    void ResetMotionVectorMatrices();
    void GetCameraRenderingParams(CameraRenderingParams& out);

    // ---- projection parameters ----
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    void ResetAspect();
    bool IsAspectImplicit() const { return m_ImplicitAspect; }
    // Follows the pixel rectangle while the aspect is implicit.
    void UpdateImplicitAspect();
    float GetFov();
    void SetFov(float fieldOfView);
    void ResetFieldOfView() { SetFov(60.0f); }
    void RestoreSavedFieldOfView();
    void GetProjectionState(CameraProjectionState& out) const;
    void SetProjectionState(const CameraProjectionState& state);

    // ---- rectangles and conversions ----
    Rectf GetScreenViewportRect() const;
    Rectf GetRenderRectangle() const;
    int32_t GetPixelWidth() const;
    int32_t GetPixelHeight() const;
    void SetPixelRect(const Rectf& rect);
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point);
    Vector3f ViewportToWorldPoint(const Vector3f& point);
    Vector3f WorldToScreenPoint(const Vector3f& point);
    Vector3f WorldToViewportPoint(const Vector3f& point);
    CameraRay ScreenPointToRay(float x, float y);
    CameraRay ViewportPointToRay(float x, float y);
    Vector3f ViewportToCameraPoint(const Vector3f& point);
    // The same for count points with one inverse of the projection (out may not alias points).
    void ViewportToCameraPoints(const Vector3f* points, int count, Vector3f* out);
    // Matrix4x4f::InvertGeneral of a projection this camera renders with, as `projection`.
    // InvertGeneral's writes and answer exactly: the camera keeps the last inverse while the
    // projection it is asked for keeps its bits (every light quad and camera set-up of a frame).
    const Matrix4x4f& InverseOfProjection(const Matrix4x4f& projection, bool* invertible = nullptr)
    {
        return m_ProjectionInverses.InverseOf(projection, invertible);
    }
    // Corners of a viewport rectangle (0..1) at depth z, in a camera space whose +z is forward.
    void CalculateFrustumCorners(const Rectf& viewport, float z, int eye, Vector3f* corners);
    float CalculateFarPlaneWorldSpaceLength();
    float CalculateNearPlaneWorldSpaceLength();

    // ---- stereo ----
    bool GetStereoEnabled() const;
    bool IsSinglePassStereo() const;
    bool IsStereoDeviceCamera() const;
    const Matrix4x4f& GetStereoViewMatrix(int eye);
    const Matrix4x4f& GetStereoProjectionMatrix(int eye);
    const Matrix4x4f& GetStereoWorldToClipMatrix(int eye);
    void GetStereoSkyboxProjectionMatrix(int eye, float zNear, Matrix4x4f& out);
    void SetStereoViewMatrix(int eye, const Matrix4x4f& matrix);
    void SetStereoViewMatrices(const Matrix4x4f& left, const Matrix4x4f& right, int mode);
    void ResetStereoViewMatrices() { m_StereoViewMatrixMode = 0; }
    int32_t GetStereoViewMatrixMode() const { return m_StereoViewMatrixMode; }
    void SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix);
    void ResetStereoProjectionMatrices() { m_ImplicitStereoProjectionMatrices = true; }
    bool AreStereoProjectionsImplicit() const { return m_ImplicitStereoProjectionMatrices; }
    void SetStereoViewMatrixMode(int32_t mode) { m_StereoViewMatrixMode = mode; }
    float GetStereoSeparation() const;
    // The device's separation when it supplies one, else the camera's setting.
    float GetStereoSeparationIgnoringMode() const;
    void SetStereoSeparation(float separation) { m_StereoSeparation = separation; }
    int GetFirstTargetEye() const { return (m_TargetEye & 1) != 0 ? 0 : 1; }
    int GetEndTargetEye() const { return (m_TargetEye & 2) != 0 ? 2 : 1; }
    bool AreStereoViewMatricesWithinSingleCullTolerance();
    int32_t GetStereoActiveEye() const;
    void SetStereoPassActive(bool active) { m_IsStereoPassActive = active; }
    bool IsStereoPassActive() const { return m_IsStereoPassActive; }

    // ---- render state (the camera render road sets these) ----
    // Set while the camera renders: further renders of it are refused.
    bool GetIsRendering() const { return m_IsRendering; }
    void SetIsRendering(bool rendering) { m_IsRendering = rendering; }
    // Set while a script-requested render of the camera runs: nested requests return at once.
    bool GetIsStandaloneRendering() const { return m_IsStandaloneRendering; }
    void SetIsStandaloneRendering(bool rendering) { m_IsStandaloneRendering = rendering; }
    bool IsUsingHDRTarget() const { return m_UsingHDRTarget; }
    void SetUsingHDRTarget(bool hdr) { m_UsingHDRTarget = hdr; }

    // ---- matrix state and per-camera queries ----
    void GetMatrixState(CameraMatrixState& out) const;
    void SetMatrixState(const CameraMatrixState& state);
    void SetLayerCullDistances(const float* distances);
    // The raw per-layer distances (0: the far clip) and the switch for culling layers by sphere.
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    void SetVelocityAndLastPosition(const Vector3f& velocity, const Vector3f& lastPosition)
    {
        m_Velocity = velocity;
        m_LastPosition = lastPosition;
    }
    bool IsCulling() const { return m_IsCulling; }
    void SetIsCulling(bool culling) { m_IsCulling = culling; }
    // The replacement shader every render of this camera uses, with its tag; none by default.
    const PPtr<Shader>& GetReplacementShader() const { return m_ReplacementShader; }
    const core::string& GetReplacementTag() const { return m_ReplacementTag; }
    void SetReplacementShader(const PPtr<Shader>& shader, const core::string& tag)
    {
        m_ReplacementShader = shader;
        m_ReplacementTag = tag;
    }
    dynamic_array<CameraRenderCallback>& GetRenderCallbacks() { return m_RenderCallbacks; }
    void* GetRenderLoop() const { return m_RenderLoop; }
    void* GetShadowCache() const { return m_ShadowCache; }
    bool GetUseJitteredProjectionMatrixForTransparentRendering() const { return m_UseJitteredProjectionMatrixForTransparentRendering; }
    // The scene the camera is bound to; none for a camera that sees every scene.
    InstanceID GetScene() const { return m_Scene; }
    void SetScene(InstanceID scene) { m_Scene = scene; }
    void GetLayerFarCullDistances(float offset, float* out) const;
    float GetShadowDistance() const;
    bool AreShadowsEnabled() const;
    Vector3f GetPosition() const;
    int32_t CalculateRenderingPath();
    bool GetExtraCullingFlag() const { return false; }

    // ---- textures, targets and warnings ----
    RenderTexture* GetBuiltinRenderTexture(int kind) const;
    // The render-event lists the render loops made through the hooks (null without them).
    void* GetRenderEvents() const { return m_RenderEvents; }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetDepthTextures(RenderTexture* depth, RenderTexture* depthNormals);
    void ReleaseDepthTextures();
    bool IsCurrentTargetHDR() const;
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(uint32_t mode);
    // Why the camera's buffers cannot be what its settings ask for, in a fixed order.
    void GetCameraBufferWarnings(dynamic_array<core::string>& out);
    // Explicit colour and depth targets (script SetTargetBuffers).
    void SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture* const* owners);
    // Forgets explicit targets that use this surface.
    void DropSurfaceReference(RenderSurfaceHandle surface);
    // A render texture going away: every reference to it is dropped.
    void ForgetTexture(RenderTexture& texture);
    RenderSurfaceHandle GetTargetColorBuffer(int index) const { return m_TargetColorBuffers[index]; }
    RenderSurfaceHandle GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    int32_t GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderTexture* GetTargetBufferTexture(int index) const { return m_TargetBufferTextures[index]; }
    bool GetTargetBuffersSetExplicitly() const { return m_TargetBuffersSetExplicitly; }

private:
    void AddToManager() override;
    void RemoveFromManager() override;
    void SetDirty() { m_DirtyProjectionMatrix = m_DirtySkyboxProjectionMatrix = true; }
    Transform* GetTransformPtr() const;
    bool IsActiveAndEnabled() const;
    bool IsVRDriven() const;
    void GetImplicitProjectionMatrix(float zNear, Matrix4x4f& out);
    // The inverse of a view matrix of this camera; cheap while the view follows the transform.
    void GetCameraToWorldFromView(const Matrix4x4f& view, Matrix4x4f& out) const;
    void ConvertToDeviceProjection(Matrix4x4f& projection) const;
    // Target size of the screen viewport rectangle.
    void GetTargetSize(float& width, float& height) const;
    void ClearRenderTargetState();
    void CopySettingsFrom(const Camera& other);
    void CopyMatricesFrom(const Camera& other);

    // Stored settings, in stream order.
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    BitField m_CullingMask;
    int32_t m_RenderingPath;
    PPtr<RenderTexture> m_TargetTexture;
    int32_t m_TargetDisplay = 0;
    int32_t m_TargetEye = 3;
    bool m_HDR = true;
    bool m_AllowMSAA = true;
    bool m_ForceIntoRT = false;
    bool m_OcclusionCulling = true;
    float m_StereoConvergence = 10.0f;
    float m_StereoSeparation = 0.022f;

    // Run-time settings.
    uint32_t m_EventMask = 0xFFFFFFFFu;
    float m_LayerCullDistances[32] = {};
    bool m_LayerCullSpherical = false;
    float m_Aspect = 1.0f;
    bool m_ImplicitAspect = true;
    int32_t m_OpaqueSortMode = 0;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis;
    bool m_ImplicitTransparencySortSettings = true;
    uint32_t m_DepthTextureMode = 0;
    bool m_ClearStencilAfterLightingPass = false;
    int32_t m_CameraType = kCameraTypeGame;
    bool m_UseJitteredProjectionMatrixForTransparentRendering = true;

    // Matrices.
    Matrix4x4f m_WorldToCameraMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldToClipMatrix;
    Matrix4x4f m_SkyboxProjectionMatrix;
    float m_SavedFieldOfView = 0.0f;
    Matrix4x4f m_StereoViewMatrices[2];
    Matrix4x4f m_StereoProjectionMatrices[2];
    Matrix4x4f m_StereoWorldToClipMatrices[2];
    Matrix4x4f m_CullingMatrix;
    bool m_ImplicitWorldToCameraMatrix = true;
    bool m_ImplicitProjectionMatrix = true;
    bool m_ImplicitSkyboxProjectionMatrix = true;
    bool m_ImplicitCullingMatrix = true;
    bool m_ImplicitStereoProjectionMatrices = true;
    int32_t m_StereoViewMatrixMode = 0;
    bool m_DirtyProjectionMatrix = true;
    bool m_DirtySkyboxProjectionMatrix = true;
    Matrix4x4f m_ViewProjectionMatrix;
    Matrix4x4f m_PreviousViewProjectionMatrix;
    Matrix4x4f m_StereoViewProjectionMatrices[2];
    Matrix4x4f m_PreviousStereoViewProjectionMatrices[2];
    Matrix4x4f m_NonJitteredProjectionMatrix;
    bool m_HasNonJitteredProjectionMatrix = false;
    MatrixInverseCache m_ProjectionInverses;
    // The camera-to-world matrix of each set-up and cull is the general inverse of the same view.
    MatrixInverseCache m_ViewInverses;

    // Targets.
    RenderSurfaceHandle m_TargetColorBuffers[8] = {};
    int32_t m_TargetColorBufferCount = 1;
    RenderSurfaceHandle m_TargetDepthBuffer = nullptr;
    RenderTexture* m_TargetBufferTextures[8] = {};
    bool m_TargetBuffersSetExplicitly = false;

    // Render-time state.
    bool m_IsRendering = false;
    bool m_IsStereoPassActive = false;
    bool m_IsStandaloneRendering = false;
    bool m_IsCulling = false;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    bool m_UsingHDRTarget = false;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    void* m_RenderLoop = nullptr;
    PPtr<Shader> m_ReplacementShader;
    core::string m_ReplacementTag;
    dynamic_array<CameraRenderCallback> m_RenderCallbacks;
    void* m_ShadowCache = nullptr;
    void* m_RenderEvents = nullptr;
    InstanceID m_Scene = kInstanceIDNone;
};

// The affine inverse of scale (1, 1, -1) times the matrix: a camera's view matrix becomes its
// transform's matrix without scale, z pointing forward.
Matrix4x4f InvertWithZFlip(const Matrix4x4f& matrix);
Vector2f GetScreenSizeAsFloats();
// The camera's screen viewport rectangle, or the whole screen without a camera.
Rectf GetCameraOrScreenPixelRect(const Camera* camera);

// Binds the texture (or, when it is null or cannot be created, the back buffer) as the only
// target at mip level 0. The depth slice counts only for 3D, array and cubemap-array textures.
bool SetRenderTargetTexture(RenderTexture* texture, int depthSlice, uint32_t flags, int cubeFace);
// Copies from the current target into the texture: the current camera's render rectangle, or the
// texture's size from the origin without one; rounded to pixels and kept inside the texture.
void GrabCameraPixelsIntoTexture(RenderTexture& texture);

// Every camera in the process, in no order. The list is guarded: cameras are made on the loading
// thread too. The visitor runs under the guard and must not make or destroy cameras.
void ForEachCamera(void (*visit)(Camera& camera, void* userData), void* userData);
uint32_t GetCameraCountForTests();
