using System;
using System.Runtime.CompilerServices;
using TovanEngine.Rendering;

namespace TovanEngine
{
    public enum ColorSpace { Uninitialized = -1, Gamma = 0, Linear = 1 }
    public enum ShadowQuality { Disable = 0, HardOnly = 1, All = 2 }
    public enum ShadowResolution { Low = 0, Medium = 1, High = 2, VeryHigh = 3 }
    public enum ShadowProjection { CloseFit = 0, StableFit = 1 }
    public enum ShadowmaskMode { Shadowmask = 0, DistanceShadowmask = 1 }
    public enum BlendWeights { OneBone = 1, TwoBones = 2, FourBones = 4 }

    // The quality levels of the game and the current level's values; setters change only the
    // current level.
    public sealed partial class QualitySettings : Object
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public static extern string[] names { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)] public static extern int GetQualityLevel();
        [MethodImpl(kInternal)] public static extern void SetQualityLevel(int index, bool applyExpensiveChanges);
        public static void SetQualityLevel(int index) { SetQualityLevel(index, true); }
        [MethodImpl(kInternal)] public static extern void IncreaseLevel(bool applyExpensiveChanges);
        public static void IncreaseLevel() { IncreaseLevel(false); }
        [MethodImpl(kInternal)] public static extern void DecreaseLevel(bool applyExpensiveChanges);
        public static void DecreaseLevel() { DecreaseLevel(false); }

        public static extern int pixelLightCount { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern ShadowQuality shadows { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern ShadowProjection shadowProjection { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern int shadowCascades { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern float shadowDistance { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern ShadowResolution shadowResolution { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern ShadowmaskMode shadowmaskMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern float shadowNearPlaneOffset { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern float shadowCascade2Split { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static Vector3 shadowCascade4Split
        {
            get { Vector3 v; INTERNAL_get_shadowCascade4Split(out v); return v; }
            set { INTERNAL_set_shadowCascade4Split(ref value); }
        }
        public static extern int masterTextureLimit { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern AnisotropicFiltering anisotropicFiltering { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern float lodBias { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern int maximumLODLevel { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern int particleRaycastBudget { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern bool softParticles { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern bool softVegetation { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern bool realtimeReflectionProbes { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern bool billboardsFaceCameraPosition { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern int maxQueuedFrames { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern int vSyncCount { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern int antiAliasing { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern int asyncUploadTimeSlice { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern int asyncUploadBufferSize { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern float resolutionScalingFixedDPIFactor { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern BlendWeights blendWeights { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern ColorSpace activeColorSpace { [MethodImpl(kInternal)] get; }
        public static extern ColorSpace desiredColorSpace { [MethodImpl(kInternal)] get; }

        [MethodImpl(kInternal)] static extern void INTERNAL_get_shadowCascade4Split(out Vector3 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_set_shadowCascade4Split(ref Vector3 value);
    }

    // HTML colour text ("#RGB", "#RRGGBB", "#RRGGBBAA" or a colour name) as a colour.
    public static partial class ColorUtility
    {
        public static bool TryParseHtmlString(string htmlString, out Color color)
        {
            Color32 c;
            bool ok = DoTryParseHtmlColor(htmlString, out c);
            color = new Color(c.r / 255f, c.g / 255f, c.b / 255f, c.a / 255f);
            return ok;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool DoTryParseHtmlColor(string htmlString, out Color32 color);
    }
}

namespace TovanEngine.Diagnostics
{
    // Files sent to an attached editor; this player has no connection and sends nothing.
    public static partial class PlayerConnection
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SendFile(string remoteFilePath, byte[] data);
    }
}

namespace TovanEngine.Rendering
{
    public enum BuiltinShaderType { DeferredShading = 0, DeferredReflections = 1, LegacyDeferredLighting = 2, ScreenSpaceShadows = 3, DepthNormals = 4,
                                    MotionVectors = 5, LightHalo = 6, LensFlare = 7 }
    public enum BuiltinShaderMode { Disabled = 0, UseBuiltin = 1, UseCustom = 2 }
    public enum BuiltinShaderDefine { TOVAN_NO_DXT5nm = 0, TOVAN_NO_RGBM = 1, TOVAN_USE_NATIVE_HDR = 2, TOVAN_ENABLE_REFLECTION_BUFFERS = 3,
                                      TOVAN_FRAMEBUFFER_FETCH_AVAILABLE = 4, TOVAN_ENABLE_NATIVE_SHADOW_LOOKUPS = 5, TOVAN_METAL_SHADOWS_USE_POINT_FILTERING = 6,
                                      TOVAN_NO_SCREENSPACE_SHADOWS = 7 }

    // The project's graphics settings: sorting, light units, shader defines per tier, the built-in
    // shaders and the render pipeline asset.
    public sealed partial class GraphicsSettings : Object
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public static extern TransparencySortMode transparencySortMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static Vector3 transparencySortAxis
        {
            get { Vector3 v; INTERNAL_get_transparencySortAxis(out v); return v; }
            set { INTERNAL_set_transparencySortAxis(ref value); }
        }
        public static extern bool lightsUseLinearIntensity { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern bool lightsUseColorTemperature { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static bool HasShaderDefine(GraphicsTier tier, BuiltinShaderDefine defineHash) { return HasShaderDefineImpl(tier, defineHash); }
        public static bool HasShaderDefine(BuiltinShaderDefine defineHash) { return HasShaderDefineImpl(Graphics.activeTier, defineHash); }
        [MethodImpl(kInternal)] public static extern void SetShaderMode(BuiltinShaderType type, BuiltinShaderMode mode);
        [MethodImpl(kInternal)] public static extern BuiltinShaderMode GetShaderMode(BuiltinShaderType type);
        [MethodImpl(kInternal)] public static extern void SetCustomShader(BuiltinShaderType type, Shader shader);
        [MethodImpl(kInternal)] public static extern Shader GetCustomShader(BuiltinShaderType type);
        internal static extern Object INTERNAL_renderPipelineAsset { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        [MethodImpl(kInternal)] internal static extern Object GetGraphicsSettings();

        [MethodImpl(kInternal)] internal static extern bool HasShaderDefineImpl(GraphicsTier tier, BuiltinShaderDefine defineHash);
        [MethodImpl(kInternal)] static extern void INTERNAL_get_transparencySortAxis(out Vector3 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_set_transparencySortAxis(ref Vector3 value);
    }
}
