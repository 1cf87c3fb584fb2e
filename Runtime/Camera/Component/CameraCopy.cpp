// Copying one camera onto another: the transform's placement, the layer and every setting a
// script sees, but none of the per-render state (command buffers, render loop, depth textures,
// current target, motion-vector history), which belongs to this camera's own renders.
#include "Runtime/Camera/Component/Camera.h"
#include <cstring>
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

// The transform and layer steps are each skipped when either camera lacks that part, while the
// settings are copied in every case. Nothing is written to the other camera.
void Camera::CopyFrom(const Camera& other)
{
    Transform* transform = GetTransformPtr();
    Transform* otherTransform = other.GetTransformPtr();
    if (transform != nullptr && otherTransform != nullptr)
    {
        // The scale is the local one, whereas position and rotation are taken in world space, so
        // this camera lands in the same place even under a different parent.
        transform->SetLocalScale(otherTransform->GetLocalScale());
        transform->SetPosition(otherTransform->GetPosition());
        // Normalizing keeps the stored rotation at unit length, whatever rounding the other
        // transform's world rotation carries.
        transform->SetRotation(Normalize(otherTransform->GetRotation()));
    }
    GameObject* go = GetGameObjectPtr();
    GameObject* otherGo = other.GetGameObjectPtr();
    if (go != nullptr && otherGo != nullptr)
        go->SetLayer(int32_t(otherGo->GetLayer()));
    CopySettingsFrom(other);
}

// Fields are assigned directly and not through their setters, so no aspect is recomputed and no VR
// check runs on the way. This works because each cached value arrives together with the flags that
// say whether it is implicit or dirty; a new field with such a flag needs both copied.
void Camera::CopySettingsFrom(const Camera& other)
{
    CopyMatricesFrom(other);
    // Stored as it is: the camera's place in the render manager's lists is not re-decided here.
    m_TargetTexture = other.m_TargetTexture;
    // The whole array is copied, including entries past the count. The handles are copied as they
    // are, so both cameras then refer to the same surfaces.
    std::memcpy(m_TargetColorBuffers, other.m_TargetColorBuffers, sizeof(m_TargetColorBuffers));
    m_TargetColorBufferCount = other.m_TargetColorBufferCount;
    m_TargetDepthBuffer = other.m_TargetDepthBuffer;
    std::memcpy(m_TargetBufferTextures, other.m_TargetBufferTextures, sizeof(m_TargetBufferTextures));
    m_TargetBuffersSetExplicitly = other.m_TargetBuffersSetExplicitly;
    m_TargetDisplay = other.m_TargetDisplay;
    m_TargetEye = other.m_TargetEye;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_Depth = other.m_Depth;
    // The velocity and the last position are a pair and travel together; copying one alone would
    // leave a velocity that does not belong to the stored position.
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_RenderingPath = other.m_RenderingPath;
    std::memcpy(m_LayerCullDistances, other.m_LayerCullDistances, sizeof(m_LayerCullDistances));
    // The aspect is taken as a value. Its implicit flag follows below, so a later change of
    // viewport or display recomputes it here just as it would on the other camera.
    m_Aspect = other.m_Aspect;
    m_OpaqueSortMode = other.m_OpaqueSortMode;
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_TransparencySortAxis = other.m_TransparencySortAxis;
    m_ImplicitTransparencySortSettings = other.m_ImplicitTransparencySortSettings;
    m_DepthTextureMode = other.m_DepthTextureMode;
    m_ImplicitStereoProjectionMatrices = other.m_ImplicitStereoProjectionMatrices;
    // The culling matrix itself comes across in CopyMatricesFrom; this flag decides whether
    // GetCullingMatrix uses that value or replaces it with the current world-to-clip matrix.
    m_ImplicitCullingMatrix = other.m_ImplicitCullingMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_Orthographic = other.m_Orthographic;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_HDR = other.m_HDR;
    m_UsingHDRTarget = other.m_UsingHDRTarget;
    m_AllowMSAA = other.m_AllowMSAA;
    m_ForceIntoRT = other.m_ForceIntoRT;
    m_ClearStencilAfterLightingPass = other.m_ClearStencilAfterLightingPass;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    m_CameraType = other.m_CameraType;
    m_Scene = other.m_Scene;
}

// Copies the matrices with most of their state flags. The implicit flags of the culling matrix and
// the stereo projections are left to CopySettingsFrom, so a caller using this method alone keeps
// its own values for those two.
void Camera::CopyMatricesFrom(const Camera& other)
{
    m_WorldToCameraMatrix = other.m_WorldToCameraMatrix;
    m_ImplicitWorldToCameraMatrix = other.m_ImplicitWorldToCameraMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_ImplicitProjectionMatrix = other.m_ImplicitProjectionMatrix;
    // A dirty source gives a dirty copy: the projection is then rebuilt on the first read, from
    // this camera's own clip distances, aspect and field of view.
    m_DirtyProjectionMatrix = other.m_DirtyProjectionMatrix;
    m_WorldToClipMatrix = other.m_WorldToClipMatrix;
    m_SkyboxProjectionMatrix = other.m_SkyboxProjectionMatrix;
    m_ImplicitSkyboxProjectionMatrix = other.m_ImplicitSkyboxProjectionMatrix;
    m_DirtySkyboxProjectionMatrix = other.m_DirtySkyboxProjectionMatrix;
    m_FieldOfView = other.m_FieldOfView;
    // Zero here means that nothing is saved, which RestoreSavedFieldOfView tests for.
    m_SavedFieldOfView = other.m_SavedFieldOfView;
    for (int eye = 0; eye < 2; ++eye)
    {
        m_StereoViewMatrices[eye] = other.m_StereoViewMatrices[eye];
        m_StereoProjectionMatrices[eye] = other.m_StereoProjectionMatrices[eye];
        m_StereoWorldToClipMatrices[eye] = other.m_StereoWorldToClipMatrices[eye];
    }
    m_StereoViewMatrixMode = other.m_StereoViewMatrixMode;
    m_CullingMatrix = other.m_CullingMatrix;
}
