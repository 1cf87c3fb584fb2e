using System.Runtime.InteropServices;

namespace TovanEngine
{
    // Everything needed to create a render texture, in the engine's own order: eleven 32-bit
    // values that cross to native code as they are.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct RenderTextureDescriptor
    {
        const int kFlagMipMap = 1;
        const int kFlagAutoGenerateMips = 2;
        const int kFlagSRGB = 4;
        const int kFlagRandomWrite = 16;
        const int kFlagAllowVerticalFlip = 128;

        int m_Width;
        int m_Height;
        int m_MSAASamples;
        int m_VolumeDepth;
        int m_ColorFormat;
        // 0 none, 1 16-bit depth, 2 24-bit depth with stencil.
        int m_DepthBufferFormat;
        int m_Dimension;
        int m_ShadowSamplingMode;
        int m_VRUsage;
        int m_Flags;
        int m_Memoryless;

        public RenderTextureDescriptor(int width, int height) : this(width, height, RenderTextureFormat.Default, 0) {}

        public RenderTextureDescriptor(int width, int height, RenderTextureFormat colorFormat, int depthBufferBits)
        {
            m_Width = width;
            m_Height = height;
            m_MSAASamples = 1;
            m_VolumeDepth = 1;
            m_ColorFormat = (int)colorFormat;
            m_DepthBufferFormat = 0;
            m_Dimension = 2;
            m_ShadowSamplingMode = 2;
            m_VRUsage = 0;
            m_Flags = kFlagAutoGenerateMips | kFlagAllowVerticalFlip;
            m_Memoryless = 0;
            this.depthBufferBits = depthBufferBits;
        }

        public int width { get { return m_Width; } set { m_Width = value; } }
        public int height { get { return m_Height; } set { m_Height = value; } }
        public int msaaSamples { get { return m_MSAASamples; } set { m_MSAASamples = value; } }
        public int volumeDepth { get { return m_VolumeDepth; } set { m_VolumeDepth = value; } }
        public RenderTextureFormat colorFormat { get { return (RenderTextureFormat)m_ColorFormat; } set { m_ColorFormat = (int)value; } }
        public int depthBufferBits
        {
            get { return m_DepthBufferFormat == 0 ? 0 : (m_DepthBufferFormat == 1 ? 16 : 24); }
            set { m_DepthBufferFormat = value <= 0 ? 0 : (value <= 16 ? 1 : 2); }
        }
        public int dimension { get { return m_Dimension; } set { m_Dimension = value; } }
        public int shadowSamplingMode { get { return m_ShadowSamplingMode; } set { m_ShadowSamplingMode = value; } }
        public int vrUsage { get { return m_VRUsage; } set { m_VRUsage = value; } }
        public int memoryless { get { return m_Memoryless; } set { m_Memoryless = value; } }
        public bool useMipMap { get { return (m_Flags & kFlagMipMap) != 0; } set { SetFlag(kFlagMipMap, value); } }
        public bool autoGenerateMips { get { return (m_Flags & kFlagAutoGenerateMips) != 0; } set { SetFlag(kFlagAutoGenerateMips, value); } }
        public bool sRGB { get { return (m_Flags & kFlagSRGB) != 0; } set { SetFlag(kFlagSRGB, value); } }
        public bool enableRandomWrite { get { return (m_Flags & kFlagRandomWrite) != 0; } set { SetFlag(kFlagRandomWrite, value); } }

        void SetFlag(int flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    }
}
