using System.Runtime.CompilerServices;

namespace TovanEngine.Rendering
{
    public enum ReflectionProbeType { Cube = 0, Card = 1 }
    public enum ReflectionProbeMode { Baked = 0, Realtime = 1, Custom = 2 }
    public enum ReflectionProbeRefreshMode { OnAwake = 0, EveryFrame = 1, ViaScripting = 2 }
    public enum ReflectionProbeTimeSlicingMode { AllFacesAtOnce = 0, IndividualFaces = 1, NoTimeSlicing = 2 }
    public enum ReflectionProbeClearFlags { Skybox = 1, SolidColor = 2 }
}

namespace TovanEngine
{
    using TovanEngine.Rendering;

    // Captures its surroundings into a cubemap that renderers inside its box reflect.
    public sealed partial class ReflectionProbe : Behaviour
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public extern ReflectionProbeType type { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool hdr { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float nearClipPlane { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float farClipPlane { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float shadowDistance { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int resolution { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int cullingMask { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern ReflectionProbeClearFlags clearFlags { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float intensity { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float blendDistance { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool boxProjection { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern ReflectionProbeMode mode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int importance { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern ReflectionProbeRefreshMode refreshMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern ReflectionProbeTimeSlicingMode timeSlicingMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern Texture bakedTexture { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern Texture customBakedTexture { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern Texture texture { [MethodImpl(kInternal)] get; }
        public static extern Texture defaultTexture { [MethodImpl(kInternal)] get; }
        public static extern int minBakedCubemapResolution { [MethodImpl(kInternal)] get; }
        public static extern int maxBakedCubemapResolution { [MethodImpl(kInternal)] get; }

        public Vector3 size { get { Vector3 v; INTERNAL_get_size(out v); return v; } set { INTERNAL_set_size(ref value); } }
        public Vector3 center { get { Vector3 v; INTERNAL_get_center(out v); return v; } set { INTERNAL_set_center(ref value); } }
        public Color backgroundColor
        {
            get { Color v; INTERNAL_get_backgroundColor(out v); return v; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }
        public Bounds bounds { get { Bounds v; INTERNAL_get_bounds(out v); return v; } }
        public Vector4 textureHDRDecodeValues { get { Vector4 v; INTERNAL_get_textureHDRDecodeValues(out v); return v; } }
        public static Vector4 defaultTextureHDRDecodeValues { get { Vector4 v; INTERNAL_get_defaultTextureHDRDecodeValues(out v); return v; } }

        // Returns the render id that IsFinishedRendering takes.
        [MethodImpl(kInternal)]
        public extern int RenderProbe(RenderTexture targetTexture = null);
        [MethodImpl(kInternal)]
        public extern bool IsFinishedRendering(int renderId);
        [MethodImpl(kInternal)]
        public static extern bool BlendCubemap(Texture src, Texture dst, float blend, RenderTexture target);

        [MethodImpl(kInternal)] extern void INTERNAL_get_size(out Vector3 value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_size(ref Vector3 value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_center(ref Vector3 value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_bounds(out Bounds value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_textureHDRDecodeValues(out Vector4 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_get_defaultTextureHDRDecodeValues(out Vector4 value);
    }
}
