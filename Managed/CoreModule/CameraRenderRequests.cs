using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public sealed partial class Shader : Object
    {
    }

    public partial class Texture2D : Texture
    {
    }

    public sealed partial class Cubemap : Texture
    {
    }

    // Rendering a camera on request, into cubemaps, with a replacement shader, and copying one.
    public sealed partial class Camera
    {
        const MethodImplOptions kRequestCall = MethodImplOptions.InternalCall;

        [MethodImpl(kRequestCall)]
        public extern void Render();
        [MethodImpl(kRequestCall)]
        public extern void RenderWithShader(Shader shader, string replacementTag);
        [MethodImpl(kRequestCall)]
        public extern void RenderDontRestore();
        [MethodImpl(kRequestCall)]
        public extern void SetReplacementShader(Shader shader, string replacementTag);
        public void ResetReplacementShader() { INTERNAL_CALL_ResetReplacementShader(this); }
        [MethodImpl(kRequestCall)]
        public extern void CopyFrom(Camera other);

        public bool RenderToCubemap(Cubemap cubemap) { return Internal_RenderToCubemapTexture(cubemap, 63); }
        public bool RenderToCubemap(Cubemap cubemap, int faceMask) { return Internal_RenderToCubemapTexture(cubemap, faceMask); }
        public bool RenderToCubemap(RenderTexture cubemap) { return Internal_RenderToCubemapRT(cubemap, 63); }
        public bool RenderToCubemap(RenderTexture cubemap, int faceMask) { return Internal_RenderToCubemapRT(cubemap, faceMask); }

        [MethodImpl(kRequestCall)]
        extern bool Internal_RenderToCubemapTexture(Cubemap cubemap, int faceMask);
        [MethodImpl(kRequestCall)]
        extern bool Internal_RenderToCubemapRT(RenderTexture cubemap, int faceMask);
        [MethodImpl(kRequestCall)]
        static extern void INTERNAL_CALL_ResetReplacementShader(Camera self);
    }
}
