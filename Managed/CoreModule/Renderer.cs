using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using TovanEngine.Rendering;

namespace TovanEngine.Rendering
{
    public enum ShadowCastingMode { Off = 0, On = 1, TwoSided = 2, ShadowsOnly = 3 }
    public enum LightProbeUsage { Off = 0, BlendProbes = 1, UseProxyVolume = 2 }
    public enum ReflectionProbeUsage { Off = 0, BlendProbes = 1, BlendProbesAndSkybox = 2, Simple = 3 }
}

namespace TovanEngine
{
    public enum MotionVectorGenerationMode { Camera = 0, Object = 1, ForceNoMotion = 2 }

    public partial class Material : Object
    {
    }

    // What every renderer component shares: its materials, lightmapping, probes, sorting, shadows,
    // static batching and its property block.
    public partial class Renderer : Component
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public extern Material material { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern Material sharedMaterial { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern Material[] materials { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern Material[] sharedMaterials { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }

        public extern bool enabled { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool isVisible { [MethodImpl(kInternal)] get; }
        public extern ShadowCastingMode shadowCastingMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool receiveShadows { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern MotionVectorGenerationMode motionVectorGenerationMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern LightProbeUsage lightProbeUsage { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern ReflectionProbeUsage reflectionProbeUsage { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool allowOcclusionWhenDynamic { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern Transform probeAnchor { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern GameObject lightProbeProxyVolumeOverride { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }

        public extern int lightmapIndex { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int realtimeLightmapIndex { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public Vector4 lightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_lightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_lightmapScaleOffset(ref value); }
        }
        public Vector4 realtimeLightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_realtimeLightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_realtimeLightmapScaleOffset(ref value); }
        }

        public extern int sortingOrder { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int sortingLayerID { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern string sortingLayerName { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        internal extern int sortingGroupID { [MethodImpl(kInternal)] get; }
        internal extern int sortingGroupOrder { [MethodImpl(kInternal)] get; }

        public extern bool isPartOfStaticBatch { [MethodImpl(kInternal)] get; }
        internal extern Transform staticBatchRootTransform { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        [MethodImpl(kInternal)]
        internal extern void SetStaticBatchInfo(int firstSubMesh, int subMeshCount);
        internal extern int staticBatchIndex { [MethodImpl(kInternal)] get; }

        public Bounds bounds { get { Bounds value; INTERNAL_get_bounds(out value); return value; } }

        public Matrix4x4 localToWorldMatrix { get { Matrix4x4 value; INTERNAL_get_localToWorldMatrix(out value); return value; } }
        public Matrix4x4 worldToLocalMatrix { get { Matrix4x4 value; INTERNAL_get_worldToLocalMatrix(out value); return value; } }

        [MethodImpl(kInternal)]
        public extern void SetPropertyBlock(MaterialPropertyBlock properties);
        [MethodImpl(kInternal)]
        public extern void GetPropertyBlock(MaterialPropertyBlock dest);

        public void GetClosestReflectionProbes(List<ReflectionProbeBlendInfo> result) { GetClosestReflectionProbesInternal(result); }
        [MethodImpl(kInternal)]
        extern void GetClosestReflectionProbesInternal(object result);

        [MethodImpl(kInternal)]
        extern void INTERNAL_get_lightmapScaleOffset(out Vector4 value);
        [MethodImpl(kInternal)]
        extern void INTERNAL_set_lightmapScaleOffset(ref Vector4 value);
        [MethodImpl(kInternal)]
        extern void INTERNAL_get_realtimeLightmapScaleOffset(out Vector4 value);
        [MethodImpl(kInternal)]
        extern void INTERNAL_set_realtimeLightmapScaleOffset(ref Vector4 value);
        [MethodImpl(kInternal)]
        extern void INTERNAL_get_bounds(out Bounds value);
        [MethodImpl(kInternal)]
        extern void INTERNAL_get_localToWorldMatrix(out Matrix4x4 value);
        [MethodImpl(kInternal)]
        extern void INTERNAL_get_worldToLocalMatrix(out Matrix4x4 value);
    }

    public static partial class RendererExtensions
    {
        public static void UpdateGIMaterials(this Renderer renderer) { UpdateGIMaterialsForRenderer(renderer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void UpdateGIMaterialsForRenderer(Renderer renderer);
    }

    // Draws the mesh its game object's MeshFilter names.
    public partial class MeshRenderer : Renderer
    {
        public extern Mesh additionalVertexStreams { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // Names the mesh its game object shows; reading `mesh` gives the filter's own copy.
    public sealed partial class MeshFilter : Component
    {
        public extern Mesh sharedMesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Mesh mesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
