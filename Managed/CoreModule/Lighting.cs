using System;
using System.Runtime.CompilerServices;
using TovanEngine.Rendering;

namespace TovanEngine.Rendering
{
    public enum AmbientMode { Skybox = 0, Trilight = 1, Flat = 3, Custom = 4 }
    public enum DefaultReflectionMode { Skybox = 0, Custom = 1 }

    // Spherical harmonics of order 2: nine coefficients per colour channel.
    public partial struct SphericalHarmonicsL2
    {
        public void Clear() { INTERNAL_CALL_ClearInternal(ref this); }
        public void AddAmbientLight(Color color) { INTERNAL_CALL_AddAmbientLightInternal(ref color, ref this); }
        public void AddDirectionalLight(Vector3 direction, Color color, float intensity)
        {
            Color scaled = new Color(color.r * intensity, color.g * intensity, color.b * intensity, color.a);
            INTERNAL_CALL_AddDirectionalLightInternal(ref direction, ref scaled, ref this);
        }
        public void Evaluate(Vector3[] directions, Color[] results) { Evaluate(ref this, directions, results); }

        // One coefficient: the channel (0 red, 1 green, 2 blue) and its index 0 to 8.
        public float this[int rgb, int coefficient]
        {
            get { return Coefficients()[rgb * 9 + coefficient]; }
            set
            {
                float[] all = Coefficients();
                all[rgb * 9 + coefficient] = value;
                SetCoefficients(all);
            }
        }

        float[] Coefficients()
        {
            return new float[] { shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8, shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8,
                                 shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8 };
        }

        void SetCoefficients(float[] c)
        {
            shr0 = c[0]; shr1 = c[1]; shr2 = c[2]; shr3 = c[3]; shr4 = c[4]; shr5 = c[5]; shr6 = c[6]; shr7 = c[7]; shr8 = c[8];
            shg0 = c[9]; shg1 = c[10]; shg2 = c[11]; shg3 = c[12]; shg4 = c[13]; shg5 = c[14]; shg6 = c[15]; shg7 = c[16]; shg8 = c[17];
            shb0 = c[18]; shb1 = c[19]; shb2 = c[20]; shb3 = c[21]; shb4 = c[22]; shb5 = c[23]; shb6 = c[24]; shb7 = c[25]; shb8 = c[26];
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClearInternal(ref SphericalHarmonicsL2 sh);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddAmbientLightInternal(ref Color color, ref SphericalHarmonicsL2 sh);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddDirectionalLightInternal(ref Vector3 direction, ref Color color, ref SphericalHarmonicsL2 sh);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Evaluate(ref SphericalHarmonicsL2 sh, Vector3[] directions, Color[] results);
    }
}

namespace TovanEngineInternal
{
    // The realtime GI debug view: which renderer's GI is shown and how the choice cycles.
    public static partial class GIDebugVisualisation
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetRuntimeInputTextures();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PlayCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PauseCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StopCycleMode();
        public static extern bool cycleMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool pauseCycleMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int texType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CycleSkipInstances(int skip);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CycleSkipSystems(int skip);
    }
}

namespace TovanEngine
{
    public enum FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 }

    // The baked light probes of the loaded scenes: positions, tetrahedra and coefficients.
    public sealed partial class LightProbes : Object
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public static void GetInterpolatedProbe(Vector3 position, Renderer renderer, out SphericalHarmonicsL2 probe)
        {
            INTERNAL_CALL_GetInterpolatedProbe(ref position, renderer, out probe);
        }
        public extern Vector3[] positions { [MethodImpl(kInternal)] get; }
        public extern SphericalHarmonicsL2[] bakedProbes { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int count { [MethodImpl(kInternal)] get; }
        public extern int cellCount { [MethodImpl(kInternal)] get; }

        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetInterpolatedProbe(ref Vector3 position, Renderer renderer, out SphericalHarmonicsL2 probe);
    }

    // Light probe positions authored for baking; the player keeps none.
    public sealed partial class LightProbeGroup : Behaviour
    {
        public extern Vector3[] probePositions { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public enum LightmapsMode { NonDirectional = 0, CombinedDirectional = 1 }

    // One lightmap of the lightmap settings: its colour, directional and shadowmask textures.
    public sealed partial class LightmapData
    {
        public Texture2D lightmapColor { get { return m_Light as Texture2D; } set { m_Light = value; } }
        public Texture2D lightmapDir { get { return m_Dir as Texture2D; } set { m_Dir = value; } }
        public Texture2D shadowMask { get { return m_ShadowMask as Texture2D; } set { m_ShadowMask = value; } }
    }

    // The current scene's lightmaps, their mode and its light probe set.
    public sealed partial class LightmapSettings : Object
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        LightmapSettings() {}

        public static extern LightmapData[] lightmaps { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern LightmapsMode lightmapsMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern LightProbes lightProbes { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        [MethodImpl(kInternal)] internal static extern void Reset();
    }

    // The realtime global-illumination settings of the current scene.
    public sealed partial class DynamicGI
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public static extern float indirectScale { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern float updateThreshold { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        [MethodImpl(kInternal)] public static extern void UpdateEnvironment();
        public static extern bool isConverged { [MethodImpl(kInternal)] get; }
        public static extern bool synchronousMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static void SetEmissive(Renderer renderer, Color color) { INTERNAL_CALL_SetEmissive(renderer, ref color); }
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetEmissive(Renderer renderer, ref Color color);
        [MethodImpl(kInternal)] public static extern void SetEnvironmentData(float[] input);
    }

    // The active scene's fog, ambient light, skybox, halos and flares and default reflections.
    public sealed partial class RenderSettings : Object
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public static extern bool fog { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern FogMode fogMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static Color fogColor { get { Color c; INTERNAL_get_fogColor(out c); return c; } set { INTERNAL_set_fogColor(ref value); } }
        public static extern float fogDensity { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern float fogStartDistance { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern float fogEndDistance { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern AmbientMode ambientMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static Color ambientSkyColor { get { Color c; INTERNAL_get_ambientSkyColor(out c); return c; } set { INTERNAL_set_ambientSkyColor(ref value); } }
        public static Color ambientEquatorColor { get { Color c; INTERNAL_get_ambientEquatorColor(out c); return c; } set { INTERNAL_set_ambientEquatorColor(ref value); } }
        public static Color ambientGroundColor { get { Color c; INTERNAL_get_ambientGroundColor(out c); return c; } set { INTERNAL_set_ambientGroundColor(ref value); } }
        public static Color ambientLight { get { Color c; INTERNAL_get_ambientLight(out c); return c; } set { INTERNAL_set_ambientLight(ref value); } }
        public static extern float ambientIntensity { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static SphericalHarmonicsL2 ambientProbe
        {
            get { SphericalHarmonicsL2 p; INTERNAL_get_ambientProbe(out p); return p; }
            set { INTERNAL_set_ambientProbe(ref value); }
        }
        public static Color subtractiveShadowColor
        {
            get { Color c; INTERNAL_get_subtractiveShadowColor(out c); return c; }
            set { INTERNAL_set_subtractiveShadowColor(ref value); }
        }
        public static extern float reflectionIntensity { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern int reflectionBounces { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern float haloStrength { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern float flareStrength { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern float flareFadeSpeed { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern Material skybox { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern Light sun { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern DefaultReflectionMode defaultReflectionMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern int defaultReflectionResolution { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern Cubemap customReflection { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }

        [MethodImpl(kInternal)] internal static extern void Reset();
        [MethodImpl(kInternal)] internal static extern Object GetRenderSettings();

        [MethodImpl(kInternal)] static extern void INTERNAL_get_fogColor(out Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_set_fogColor(ref Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_get_ambientSkyColor(out Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_set_ambientSkyColor(ref Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_get_ambientEquatorColor(out Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_set_ambientEquatorColor(ref Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_get_ambientGroundColor(out Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_set_ambientGroundColor(ref Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_get_ambientLight(out Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_set_ambientLight(ref Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_get_ambientProbe(out SphericalHarmonicsL2 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_set_ambientProbe(ref SphericalHarmonicsL2 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_get_subtractiveShadowColor(out Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_set_subtractiveShadowColor(ref Color value);
    }

    // A camera's own skybox material, drawn instead of the scene's.
    public sealed partial class Skybox : Behaviour
    {
        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // Projects a material onto the geometry inside its frustum.
    public sealed partial class Projector : Behaviour
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public extern float nearClipPlane { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float farClipPlane { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float fieldOfView { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float aspectRatio { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool orthographic { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float orthographicSize { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int ignoreLayers { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern Material material { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
    }
}
