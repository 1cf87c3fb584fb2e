using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public enum ProceduralProcessorUsage { Unsupported = 0, One = 1, Half = 2, All = 3 }
    public enum ProceduralCacheSize { Tiny = 0, Medium = 1, Heavy = 2, NoLimit = 3, None = 4 }
    public enum ProceduralLoadingBehavior { DoNothing = 0, Generate = 1, BakeAndKeep = 2, BakeAndDiscard = 3, Cache = 4, DoNothingAndCache = 5 }
    public enum ProceduralPropertyType { Boolean = 0, Float = 1, Vector2 = 2, Vector3 = 3, Vector4 = 4, Color3 = 5, Color4 = 6, Enum = 7, Texture = 8, String = 9 }
    public enum ProceduralOutputType { Unknown = 0, Diffuse = 1, Normal = 2, Height = 3, Emission = 4, Specular = 5, Opacity = 6, Smoothness = 7, AmbientOcclusion = 8, DetailMask = 9, Metallic = 10, Roughness = 11 }

    // One input of a procedural material as scripts see it, filled by the engine by field name
    // (the name field is declared with the core value types).
    public sealed partial class ProceduralPropertyDescription
    {
        public string label;
        public string group;
        public ProceduralPropertyType type;
        public bool hasRange;
        public float minimum;
        public float maximum;
        public float step;
        public string[] enumOptions;
        public string[] componentLabels;
    }

    public partial class Material
    {
        // For engine-made subclasses only: the engine creates the native object and its wrapper.
        internal Material() {}
    }

    // A material whose textures are generated from named inputs; setting an input changes nothing
    // on screen until RebuildTextures or RebuildTexturesImmediately. A frozen material refuses
    // every change with InvalidOperationException.
    public sealed class ProceduralMaterial : Material
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        internal ProceduralMaterial() {}

        public static extern bool isSupported { [MethodImpl(kInternal)] get; }
        public static extern ProceduralProcessorUsage substanceProcessorUsage { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        [MethodImpl(kInternal)] public static extern void StopRebuilds();

        public extern bool isProcessing { [MethodImpl(kInternal)] get; }
        public extern bool isCachedDataAvailable { [MethodImpl(kInternal)] get; }
        public extern bool isLoadTimeGenerated { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern ProceduralLoadingBehavior loadingBehavior { [MethodImpl(kInternal)] get; }
        public extern bool isReadable { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool isFrozen { [MethodImpl(kInternal)] get; }
        public extern int animationUpdateRate { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern ProceduralCacheSize cacheSize { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern string preset { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }

        [MethodImpl(kInternal)] public extern void FreezeAndReleaseSourceData();
        [MethodImpl(kInternal)] public extern void ClearCache();
        [MethodImpl(kInternal)] public extern void RebuildTextures();
        [MethodImpl(kInternal)] public extern void RebuildTexturesImmediately();
        [MethodImpl(kInternal)] public extern ProceduralTexture GetGeneratedTexture(string textureName);
        [MethodImpl(kInternal)] public extern Texture[] GetGeneratedTextures();
        [MethodImpl(kInternal)] public extern ProceduralPropertyDescription[] GetProceduralPropertyDescriptions();

        [MethodImpl(kInternal)] public extern bool HasProceduralProperty(string inputName);
        [MethodImpl(kInternal)] public extern bool IsProceduralPropertyVisible(string inputName);
        [MethodImpl(kInternal)] public extern void CacheProceduralProperty(string inputName, bool value);
        [MethodImpl(kInternal)] public extern bool IsProceduralPropertyCached(string inputName);
        [MethodImpl(kInternal)] public extern float GetProceduralFloat(string inputName);
        [MethodImpl(kInternal)] public extern void SetProceduralFloat(string inputName, float value);
        [MethodImpl(kInternal)] public extern bool GetProceduralBoolean(string inputName);
        [MethodImpl(kInternal)] public extern void SetProceduralBoolean(string inputName, bool value);
        [MethodImpl(kInternal)] public extern int GetProceduralEnum(string inputName);
        [MethodImpl(kInternal)] public extern void SetProceduralEnum(string inputName, int optionValue);
        [MethodImpl(kInternal)] public extern Texture2D GetProceduralTexture(string inputName);
        [MethodImpl(kInternal)] public extern void SetProceduralTexture(string inputName, Texture2D value);
        [MethodImpl(kInternal)] public extern string GetProceduralString(string inputName);
        [MethodImpl(kInternal)] public extern void SetProceduralString(string inputName, string value);

        public Color GetProceduralColor(string inputName) { Color c; INTERNAL_CALL_GetProceduralColor(this, inputName, out c); return c; }
        public void SetProceduralColor(string inputName, Color value) { INTERNAL_CALL_SetProceduralColor(this, inputName, ref value); }
        public Vector4 GetProceduralVector(string inputName) { Vector4 v; INTERNAL_CALL_GetProceduralVector(this, inputName, out v); return v; }
        public void SetProceduralVector(string inputName, Vector4 value) { INTERNAL_CALL_SetProceduralVector(this, inputName, ref value); }

        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetProceduralColor(ProceduralMaterial self, string inputName, out Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetProceduralColor(ProceduralMaterial self, string inputName, ref Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetProceduralVector(ProceduralMaterial self, string inputName, out Vector4 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetProceduralVector(ProceduralMaterial self, string inputName, ref Vector4 value);
    }

    // One generated output of a procedural material.
    public sealed class ProceduralTexture : Texture
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        internal ProceduralTexture() {}

        public extern bool hasAlpha { [MethodImpl(kInternal)] get; }
        public extern TextureFormat format { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)] public extern bool HasBeenGenerated();
        [MethodImpl(kInternal)] public extern ProceduralOutputType GetProceduralOutputType();
        [MethodImpl(kInternal)] public extern ProceduralMaterial GetProceduralMaterial();
        // The whole readable output, whatever region is asked for.
        [MethodImpl(kInternal)] public extern Color32[] GetPixels32(int x, int y, int blockWidth, int blockHeight);
    }
}
