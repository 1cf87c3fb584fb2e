using System;
using System.Runtime.CompilerServices;
using TovanEngine.Rendering;

namespace TovanEngine
{
    // A list of shader variants (pass type and keywords per shader) to prepare before they are
    // first drawn.
    public sealed partial class ShaderVariantCollection : Object
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public struct ShaderVariant
        {
            public Shader shader;
            public PassType passType;
            public string[] keywords;

            public ShaderVariant(Shader shader, PassType passType, params string[] keywords)
            {
                this.shader = shader;
                this.passType = passType;
                this.keywords = keywords;
                Internal_CheckVariant(shader, passType, keywords);
            }

            [MethodImpl(kInternal)] extern static void Internal_CheckVariant(Shader shader, PassType passType, string[] keywords);
        }

        public ShaderVariantCollection() { Internal_Create(this); }

        public extern int shaderCount { [MethodImpl(kInternal)] get; }
        public extern int variantCount { [MethodImpl(kInternal)] get; }
        public extern bool isWarmedUp { [MethodImpl(kInternal)] get; }

        public bool Add(ShaderVariant variant) { return AddInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Remove(ShaderVariant variant) { return RemoveInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Contains(ShaderVariant variant) { return ContainsInternal(variant.shader, variant.passType, variant.keywords); }

        [MethodImpl(kInternal)] public extern void Clear();
        [MethodImpl(kInternal)] public extern void WarmUp();

        [MethodImpl(kInternal)] extern static void Internal_Create(ShaderVariantCollection self);
        [MethodImpl(kInternal)] extern bool AddInternal(Shader shader, PassType passType, string[] keywords);
        [MethodImpl(kInternal)] extern bool RemoveInternal(Shader shader, PassType passType, string[] keywords);
        [MethodImpl(kInternal)] extern bool ContainsInternal(Shader shader, PassType passType, string[] keywords);
    }

    public sealed partial class Shader
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void WarmupAllShaders();
    }
}

namespace TovanEngine.Rendering
{
    // The light modes of shader passes.
    public enum PassType
    {
        Normal = 0,
        Vertex = 1,
        VertexLM = 2,
        VertexLMRGBM = 3,
        ForwardBase = 4,
        ForwardAdd = 5,
        LightPrePassBase = 6,
        LightPrePassFinal = 7,
        ShadowCaster = 8,
        Deferred = 10,
        Meta = 11,
        MotionVectors = 12,
        ScriptableRenderPipeline = 13,
    }
}
