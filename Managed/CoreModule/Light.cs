using System;
using System.Runtime.CompilerServices;
using TovanEngine.Rendering;

namespace TovanEngine
{
    public enum LightType { Spot = 0, Directional = 1, Point = 2, Area = 3 }
    public enum LightShadows { None = 0, Hard = 1, Soft = 2 }
    public enum LightRenderMode { Auto = 0, ForcePixel = 1, ForceVertex = 2 }

    namespace Rendering
    {
        public enum LightEvent { BeforeShadowMap = 0, AfterShadowMap, BeforeScreenspaceMask, AfterScreenspaceMask, BeforeShadowMapPass, AfterShadowMapPass }
        [Flags]
        public enum ShadowMapPass { PointlightPositiveX = 1, PointlightNegativeX = 2, PointlightPositiveY = 4, PointlightNegativeY = 8, PointlightPositiveZ = 16,
                                    PointlightNegativeZ = 32, DirectionalCascade0 = 64, DirectionalCascade1 = 128, DirectionalCascade2 = 256,
                                    DirectionalCascade3 = 512, Spotlight = 1024, All = 2047 }
        public enum LightShadowResolution { FromQualitySettings = -1, Low = 0, Medium = 1, High = 2, VeryHigh = 3 }
    }

    // A light of the scene: colour, intensity, range and shadows, cookie and flare, baking state,
    // falloff table and command buffers at its render events.
    public sealed partial class Light : Behaviour
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public extern LightType type { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public Color color { get { Color c; INTERNAL_get_color(out c); return c; } set { INTERNAL_set_color(ref value); } }
        public extern float colorTemperature { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float intensity { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float bounceIntensity { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float range { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float spotAngle { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float cookieSize { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern Texture cookie { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern Flare flare { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern LightRenderMode renderMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int cullingMask { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool alreadyLightmapped { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool isBaked { [MethodImpl(kInternal)] get; }

        public extern LightShadows shadows { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float shadowStrength { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern LightShadowResolution shadowResolution { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int shadowCustomResolution { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float shadowBias { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float shadowNormalBias { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float shadowNearPlane { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float shadowSoftness { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float shadowSoftnessFade { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern int pixelLightCount { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }

        [MethodImpl(kInternal)] public extern void SetFalloffTable(float[] input);
        [MethodImpl(kInternal)] public static extern void SetAllLightsFalloffToInverseSquared();
        [MethodImpl(kInternal)] public static extern void SetAllLightsFalloffToTovanLegacy();

        public void AddCommandBuffer(LightEvent evt, CommandBuffer buffer) { AddCommandBuffer(evt, buffer, ShadowMapPass.All); }
        [MethodImpl(kInternal)] public extern void AddCommandBuffer(LightEvent evt, CommandBuffer buffer, ShadowMapPass shadowPassMask);
        [MethodImpl(kInternal)] public extern void RemoveCommandBuffer(LightEvent evt, CommandBuffer buffer);
        [MethodImpl(kInternal)] public extern void RemoveCommandBuffers(LightEvent evt);
        [MethodImpl(kInternal)] public extern void RemoveAllCommandBuffers();
        [MethodImpl(kInternal)] public extern CommandBuffer[] GetCommandBuffers(LightEvent evt);
        public extern int commandBufferCount { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)] public static extern Light[] GetLights(LightType type, int layer);

        [MethodImpl(kInternal)] extern void INTERNAL_get_color(out Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_color(ref Color value);
    }
}
