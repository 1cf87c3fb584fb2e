using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Shader lookup, per-shader queries, the ids that property and tag calls take, and the global
    // keywords, level of detail and render-pipeline tag.
    public sealed partial class Shader
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        [MethodImpl(kInternal)] public static extern Shader Find(string name);
        [MethodImpl(kInternal)] internal static extern Shader FindBuiltin(string name);
        [MethodImpl(kInternal)] public static extern int PropertyToID(string name);
        [MethodImpl(kInternal)] public static extern int TagToID(string name);
        [MethodImpl(kInternal)] public static extern string IDToTag(int id);
        [MethodImpl(kInternal)] public static extern bool IsKeywordEnabled(string keyword);
        [MethodImpl(kInternal)] public static extern void EnableKeyword(string keyword);
        [MethodImpl(kInternal)] public static extern void DisableKeyword(string keyword);

        public extern bool isSupported { [MethodImpl(kInternal)] get; }
        public extern int maximumLOD { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int renderQueue { [MethodImpl(kInternal)] get; }
        internal extern int disableBatching { [MethodImpl(kInternal)] get; }
        public static extern int globalMaximumLOD { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern string globalRenderPipeline { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
    }
}
