using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Lights the renderers of its hierarchy from a 3D grid of probes sampled from the scene's light
    // probes, instead of from one interpolated probe per renderer.
    public sealed partial class LightProbeProxyVolume : Behaviour
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public enum BoundingBoxMode { AutomaticLocal = 0, AutomaticWorld = 1, Custom = 2 }
        public enum ResolutionMode { Automatic = 0, Custom = 1 }
        public enum ProbePositionMode { CellCorner = 0, CellCenter = 1 }
        public enum RefreshMode { Automatic = 0, EveryFrame = 1, ViaScripting = 2 }

        public static extern bool isFeatureSupported { [MethodImpl(kInternal)] get; }
        public extern BoundingBoxMode boundingBoxMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern ResolutionMode resolutionMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern ProbePositionMode probePositionMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern RefreshMode refreshMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float probeDensity { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int gridResolutionX { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int gridResolutionY { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int gridResolutionZ { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }

        public Bounds boundsGlobal { get { Bounds v; INTERNAL_get_boundsGlobal(out v); return v; } }
        public Vector3 sizeCustom { get { Vector3 v; INTERNAL_get_sizeCustom(out v); return v; } set { INTERNAL_set_sizeCustom(ref value); } }
        public Vector3 originCustom { get { Vector3 v; INTERNAL_get_originCustom(out v); return v; } set { INTERNAL_set_originCustom(ref value); } }

        // Rebuilds the probe texture at the next frame.
        [MethodImpl(kInternal)]
        public extern void Update();

        [MethodImpl(kInternal)] extern void INTERNAL_get_boundsGlobal(out Bounds value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_sizeCustom(out Vector3 value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_sizeCustom(ref Vector3 value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_originCustom(out Vector3 value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_originCustom(ref Vector3 value);
    }
}
