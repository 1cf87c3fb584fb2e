using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // A texture cameras and scripts render into. Its description may change only until its GPU
    // surfaces are created; the setters log and keep the old value afterwards.
    public partial class RenderTexture : Texture
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        // For derived classes that make their own native texture.
        internal RenderTexture() {}

        public RenderTexture(int width, int height, int depth, RenderTextureFormat format)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = format;
        }
        public RenderTexture(int width, int height, int depth) : this(width, height, depth, RenderTextureFormat.Default) {}
        public RenderTexture(RenderTextureDescriptor desc)
        {
            Internal_CreateRenderTexture(this);
            descriptor = desc;
        }

        public static RenderTexture GetTemporary(RenderTextureDescriptor desc) { return INTERNAL_CALL_GetTemporary_Internal(ref desc); }
        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format)
        {
            return GetTemporary(new RenderTextureDescriptor(width, height, format, depthBuffer));
        }
        public static RenderTexture GetTemporary(int width, int height, int depthBuffer) { return GetTemporary(width, height, depthBuffer, RenderTextureFormat.Default); }
        public static RenderTexture GetTemporary(int width, int height) { return GetTemporary(width, height, 0, RenderTextureFormat.Default); }
        [MethodImpl(kInternal)] public static extern void ReleaseTemporary(RenderTexture temp);
        public static extern RenderTexture active { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        [MethodImpl(kInternal)] internal static extern int GetActiveVRUsage();
        [MethodImpl(kInternal)] public static extern bool SupportsStencil(RenderTexture rt);

        public bool Create() { return INTERNAL_CALL_Create(this); }
        public void Release() { INTERNAL_CALL_Release(this); }
        public bool IsCreated() { return INTERNAL_CALL_IsCreated(this); }
        public void DiscardContents() { INTERNAL_CALL_DiscardContents(this); }
        [MethodImpl(kInternal)] public extern void DiscardContents(bool discardColor, bool discardDepth);
        public void MarkRestoreExpected() { INTERNAL_CALL_MarkRestoreExpected(this); }
        public void GenerateMips() { INTERNAL_CALL_GenerateMips(this); }
        public IntPtr GetNativeDepthBufferPtr() { IntPtr p; INTERNAL_CALL_GetNativeDepthBufferPtr(this, out p); return p; }
        public RenderBuffer colorBuffer { get { RenderBuffer b; GetColorBuffer(out b); return b; } }
        public RenderBuffer depthBuffer { get { RenderBuffer b; GetDepthBuffer(out b); return b; } }
        [MethodImpl(kInternal)] public extern void SetGlobalShaderProperty(string propertyName);
        public RenderTextureDescriptor descriptor
        {
            get { RenderTextureDescriptor d; INTERNAL_CALL_GetDescriptor(this, out d); return d; }
            set { INTERNAL_CALL_SetRenderTextureDescriptor(this, ref value); }
        }

        public override int width { get { return Internal_GetWidth(); } set { Internal_SetWidth(value); } }
        public override int height { get { return Internal_GetHeight(); } set { Internal_SetHeight(value); } }
        public override int dimension { get { return Internal_GetDimension(); } set { Internal_SetDimension(value); } }
        public extern int depth { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern RenderTextureFormat format { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool useMipMap { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool autoGenerateMips { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool sRGB { [MethodImpl(kInternal)] get; }
        public extern bool enableRandomWrite { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int antiAliasing { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int volumeDepth { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int memorylessMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public int vrUsage { get { return Internal_GetVRUsage(); } set { Internal_SetVRUsage(value); } }
        public extern bool isCubemap { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool isVolume { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool isPowerOfTwo { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool enabled { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        internal void SetSRGBReadWrite(bool sRGB) { Internal_SetSRGBReadWrite(sRGB); }

        [MethodImpl(kInternal)] static extern void Internal_CreateRenderTexture(RenderTexture rt);
        [MethodImpl(kInternal)] static extern RenderTexture INTERNAL_CALL_GetTemporary_Internal(ref RenderTextureDescriptor desc);
        [MethodImpl(kInternal)] static extern bool INTERNAL_CALL_Create(RenderTexture self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_Release(RenderTexture self);
        [MethodImpl(kInternal)] static extern bool INTERNAL_CALL_IsCreated(RenderTexture self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_DiscardContents(RenderTexture self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_MarkRestoreExpected(RenderTexture self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GenerateMips(RenderTexture self);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetNativeDepthBufferPtr(RenderTexture self, out IntPtr value);
        [MethodImpl(kInternal)] extern void GetColorBuffer(out RenderBuffer res);
        [MethodImpl(kInternal)] extern void GetDepthBuffer(out RenderBuffer res);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetRenderTextureDescriptor(RenderTexture self, ref RenderTextureDescriptor desc);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetDescriptor(RenderTexture self, out RenderTextureDescriptor desc);
        [MethodImpl(kInternal)] extern int Internal_GetWidth();
        [MethodImpl(kInternal)] extern void Internal_SetWidth(int value);
        [MethodImpl(kInternal)] extern int Internal_GetHeight();
        [MethodImpl(kInternal)] extern void Internal_SetHeight(int value);
        [MethodImpl(kInternal)] extern void Internal_SetSRGBReadWrite(bool sRGB);
        [MethodImpl(kInternal)] extern int Internal_GetVRUsage();
        [MethodImpl(kInternal)] extern void Internal_SetVRUsage(int value);
        [MethodImpl(kInternal)] extern int Internal_GetDimension();
        [MethodImpl(kInternal)] extern void Internal_SetDimension(int value);
    }
}
