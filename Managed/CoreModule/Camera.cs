using System;
using System.Runtime.CompilerServices;
using TovanEngine.Rendering;

namespace TovanEngine
{
    public enum CameraClearFlags { Skybox = 1, Color = 2, SolidColor = 2, Depth = 3, Nothing = 4 }
    public enum DepthTextureMode { None = 0, Depth = 1, DepthNormals = 2, MotionVectors = 4 }
    public enum RenderingPath { UsePlayerSettings = -1, VertexLit = 0, Forward = 1, DeferredLighting = 2, DeferredShading = 3 }
    public enum TransparencySortMode { Default = 0, Perspective = 1, Orthographic = 2, CustomAxis = 3 }

    // The camera component's script side: projection and view settings, conversions between screen,
    // viewport and world space, stereo matrices and command buffers at its render events.
    public sealed partial class Camera : Behaviour
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public enum StereoscopicEye { Left = 0, Right = 1 }
        public enum MonoOrStereoscopicEye { Left = 0, Right = 1, Mono = 2 }

        public static extern Camera main { [MethodImpl(kInternal)] get; }
        public static extern Camera current { [MethodImpl(kInternal)] get; }
        public static extern int allCamerasCount { [MethodImpl(kInternal)] get; }
        public static extern Camera[] allCameras { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)]
        public static extern int GetAllCameras(Camera[] cameras);
        public static extern int PreviewCullingLayer { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)]
        internal static extern bool IsFiltered(GameObject go);

        public extern float fieldOfView { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float nearClipPlane { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float farClipPlane { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float aspect { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float depth { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool orthographic { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float orthographicSize { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int cullingMask { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int eventMask { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern CameraClearFlags clearFlags { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern DepthTextureMode depthTextureMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int targetDisplay { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int stereoTargetEye { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool hdr { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool allowHDR { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool allowMSAA { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool forceIntoRenderTexture { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool useOcclusionCulling { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int cameraType { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern RenderingPath renderingPath { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern RenderingPath actualRenderingPath { [MethodImpl(kInternal)] get; }
        public extern int opaqueSortMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern TransparencySortMode transparencySortMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool clearStencilAfterLightingPass { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool layerCullSpherical { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float[] layerCullDistances { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float stereoConvergence { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float stereoSeparation { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool stereoMirrorMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool stereoEnabled { [MethodImpl(kInternal)] get; }
        public extern MonoOrStereoscopicEye stereoActiveEye { [MethodImpl(kInternal)] get; }
        public extern bool areVRStereoViewMatricesWithinSingleCullTolerance { [MethodImpl(kInternal)] get; }
        public extern bool useJitteredProjectionMatrixForTransparentRendering { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int pixelWidth { [MethodImpl(kInternal)] get; }
        public extern int pixelHeight { [MethodImpl(kInternal)] get; }
        public extern RenderTexture targetTexture { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern RenderTexture activeTexture { [MethodImpl(kInternal)] get; }
        public extern int commandBufferCount { [MethodImpl(kInternal)] get; }

        public Color backgroundColor { get { Color v; INTERNAL_get_backgroundColor(out v); return v; } set { INTERNAL_set_backgroundColor(ref value); } }
        public Rect rect { get { Rect v; INTERNAL_get_rect(out v); return v; } set { INTERNAL_set_rect(ref value); } }
        public Rect pixelRect { get { Rect v; INTERNAL_get_pixelRect(out v); return v; } set { INTERNAL_set_pixelRect(ref value); } }
        public SceneManagement.Scene scene { get { SceneManagement.Scene v; INTERNAL_get_scene(out v); return v; } set { INTERNAL_set_scene(ref value); } }
        public Vector3 velocity { get { Vector3 v; INTERNAL_get_velocity(out v); return v; } }
        public Vector3 transparencySortAxis { get { Vector3 v; INTERNAL_get_transparencySortAxis(out v); return v; } set { INTERNAL_set_transparencySortAxis(ref value); } }
        public Matrix4x4 projectionMatrix { get { Matrix4x4 v; INTERNAL_get_projectionMatrix(out v); return v; } set { INTERNAL_set_projectionMatrix(ref value); } }
        public Matrix4x4 nonJitteredProjectionMatrix { get { Matrix4x4 v; INTERNAL_get_nonJitteredProjectionMatrix(out v); return v; } set { INTERNAL_set_nonJitteredProjectionMatrix(ref value); } }
        public Matrix4x4 worldToCameraMatrix { get { Matrix4x4 v; INTERNAL_get_worldToCameraMatrix(out v); return v; } set { INTERNAL_set_worldToCameraMatrix(ref value); } }
        public Matrix4x4 cameraToWorldMatrix { get { Matrix4x4 v; INTERNAL_get_cameraToWorldMatrix(out v); return v; } }
        public Matrix4x4 cullingMatrix { get { Matrix4x4 v; INTERNAL_get_cullingMatrix(out v); return v; } set { INTERNAL_set_cullingMatrix(ref value); } }
        public Matrix4x4 previousViewProjectionMatrix { get { Matrix4x4 v; INTERNAL_get_previousViewProjectionMatrix(out v); return v; } }

        public void ResetAspect() { INTERNAL_CALL_ResetAspect(this); }
        public void ResetFieldOfView() { INTERNAL_CALL_ResetFieldOfView(this); }
        public void ResetProjectionMatrix() { INTERNAL_CALL_ResetProjectionMatrix(this); }
        public void ResetWorldToCameraMatrix() { INTERNAL_CALL_ResetWorldToCameraMatrix(this); }
        public void ResetCullingMatrix() { INTERNAL_CALL_ResetCullingMatrix(this); }
        [MethodImpl(kInternal)]
        public extern void ResetTransparencySortSettings();
        [MethodImpl(kInternal)]
        public extern void ResetStereoViewMatrices();
        [MethodImpl(kInternal)]
        public extern void ResetStereoProjectionMatrices();

        public Vector3 WorldToScreenPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_WorldToScreenPoint(this, ref position, out v); return v; }
        public Vector3 WorldToViewportPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_WorldToViewportPoint(this, ref position, out v); return v; }
        public Vector3 ViewportToWorldPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_ViewportToWorldPoint(this, ref position, out v); return v; }
        public Vector3 ScreenToWorldPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_ScreenToWorldPoint(this, ref position, out v); return v; }
        public Vector3 ScreenToViewportPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_ScreenToViewportPoint(this, ref position, out v); return v; }
        public Vector3 ViewportToScreenPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_ViewportToScreenPoint(this, ref position, out v); return v; }
        public Ray ScreenPointToRay(Vector3 position) { Ray r; INTERNAL_CALL_ScreenPointToRay(this, ref position, out r); return r; }
        public Ray ViewportPointToRay(Vector3 position) { Ray r; INTERNAL_CALL_ViewportPointToRay(this, ref position, out r); return r; }
        // The game object a ray from the camera hits first, as the input messages use it.
        internal GameObject RaycastTry(Ray ray, float distance) { return INTERNAL_CALL_RaycastTry(this, ref ray, distance); }
        internal GameObject RaycastTry2D(Ray ray, float distance) { return INTERNAL_CALL_RaycastTry2D(this, ref ray, distance); }

        public void SetTargetBuffers(RenderBuffer colorBuffer, RenderBuffer depthBuffer) { SetTargetBuffersImpl(ref colorBuffer, ref depthBuffer); }
        public void SetTargetBuffers(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer) { SetTargetBuffersMRTImpl(colorBuffers, ref depthBuffer); }

        public void SetStereoViewMatrix(StereoscopicEye eye, Matrix4x4 matrix) { INTERNAL_CALL_SetStereoViewMatrix(this, eye, ref matrix); }
        public void SetStereoProjectionMatrix(StereoscopicEye eye, Matrix4x4 matrix) { INTERNAL_CALL_SetStereoProjectionMatrix(this, eye, ref matrix); }
        public void SetStereoViewMatrices(Matrix4x4 leftMatrix, Matrix4x4 rightMatrix) { INTERNAL_CALL_SetStereoViewMatrices(this, ref leftMatrix, ref rightMatrix); }
        public void SetStereoProjectionMatrices(Matrix4x4 leftMatrix, Matrix4x4 rightMatrix) { INTERNAL_CALL_SetStereoProjectionMatrices(this, ref leftMatrix, ref rightMatrix); }
        public Matrix4x4 GetStereoViewMatrix(StereoscopicEye eye) { Matrix4x4 v; INTERNAL_CALL_GetStereoViewMatrix(this, eye, out v); return v; }
        public Matrix4x4 GetStereoProjectionMatrix(StereoscopicEye eye) { Matrix4x4 v; INTERNAL_CALL_GetStereoProjectionMatrix(this, eye, out v); return v; }
        [MethodImpl(kInternal)]
        public extern Matrix4x4[] GetStereoViewMatrices();
        [MethodImpl(kInternal)]
        public extern Matrix4x4[] GetStereoProjectionMatrices();

        public Matrix4x4 CalculateObliqueMatrix(Vector4 clipPlane) { Matrix4x4 v; INTERNAL_CALL_CalculateObliqueMatrix(this, ref clipPlane, out v); return v; }
        public void CalculateFrustumCorners(Rect viewport, float z, MonoOrStereoscopicEye eye, Vector3[] outCorners)
        {
            INTERNAL_CALL_CalculateFrustumCornersInternal(this, ref viewport, z, eye, outCorners);
        }
        [MethodImpl(kInternal)]
        internal extern string[] GetCameraBufferWarnings();

        [MethodImpl(kInternal)]
        public extern void AddCommandBuffer(CameraEvent evt, CommandBuffer buffer);
        [MethodImpl(kInternal)]
        public extern void RemoveCommandBuffer(CameraEvent evt, CommandBuffer buffer);
        [MethodImpl(kInternal)]
        public extern void RemoveCommandBuffers(CameraEvent evt);
        [MethodImpl(kInternal)]
        public extern void RemoveAllCommandBuffers();
        [MethodImpl(kInternal)]
        public extern CommandBuffer[] GetCommandBuffers(CameraEvent evt);

        [MethodImpl(kInternal)] extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_rect(ref Rect value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_pixelRect(out Rect value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_pixelRect(ref Rect value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_scene(out SceneManagement.Scene value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_scene(ref SceneManagement.Scene value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_transparencySortAxis(out Vector3 value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_transparencySortAxis(ref Vector3 value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_projectionMatrix(out Matrix4x4 value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_projectionMatrix(ref Matrix4x4 value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_nonJitteredProjectionMatrix(out Matrix4x4 value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_nonJitteredProjectionMatrix(ref Matrix4x4 value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_worldToCameraMatrix(out Matrix4x4 value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_worldToCameraMatrix(ref Matrix4x4 value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_cameraToWorldMatrix(out Matrix4x4 value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_cullingMatrix(out Matrix4x4 value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_cullingMatrix(ref Matrix4x4 value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_previousViewProjectionMatrix(out Matrix4x4 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_ResetAspect(Camera self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_ScreenPointToRay(Camera self, ref Vector3 position, out Ray ray);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_ViewportPointToRay(Camera self, ref Vector3 position, out Ray ray);
        [MethodImpl(kInternal)] static extern GameObject INTERNAL_CALL_RaycastTry(Camera self, ref Ray ray, float distance);
        [MethodImpl(kInternal)] static extern GameObject INTERNAL_CALL_RaycastTry2D(Camera self, ref Ray ray, float distance);
        [MethodImpl(kInternal)] extern void SetTargetBuffersImpl(ref RenderBuffer colorBuffer, ref RenderBuffer depthBuffer);
        [MethodImpl(kInternal)] extern void SetTargetBuffersMRTImpl(RenderBuffer[] colorBuffers, ref RenderBuffer depthBuffer);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_ResetFieldOfView(Camera self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_ResetProjectionMatrix(Camera self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_ResetWorldToCameraMatrix(Camera self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_ResetCullingMatrix(Camera self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_WorldToScreenPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_WorldToViewportPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_ViewportToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_ScreenToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_ScreenToViewportPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_ViewportToScreenPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetStereoViewMatrix(Camera self, StereoscopicEye eye, ref Matrix4x4 matrix);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetStereoProjectionMatrix(Camera self, StereoscopicEye eye, ref Matrix4x4 matrix);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetStereoViewMatrices(Camera self, ref Matrix4x4 leftMatrix, ref Matrix4x4 rightMatrix);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetStereoProjectionMatrices(Camera self, ref Matrix4x4 leftMatrix, ref Matrix4x4 rightMatrix);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetStereoViewMatrix(Camera self, StereoscopicEye eye, out Matrix4x4 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetStereoProjectionMatrix(Camera self, StereoscopicEye eye, out Matrix4x4 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_CalculateObliqueMatrix(Camera self, ref Vector4 clipPlane, out Matrix4x4 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_CalculateFrustumCornersInternal(Camera self, ref Rect viewport, float z, MonoOrStereoscopicEye eye, Vector3[] outCorners);
    }
}
