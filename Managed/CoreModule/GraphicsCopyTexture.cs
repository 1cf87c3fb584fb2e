using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Texture copies on the device (kept in step with readable copies) and format conversions.
    public partial class Graphics
    {
        public static void CopyTexture(Texture src, Texture dst) { CopyTexture_Full(src, dst); }
        public static void CopyTexture(Texture src, int srcElement, Texture dst, int dstElement) { CopyTexture_Slice_AllMips(src, srcElement, dst, dstElement); }
        public static void CopyTexture(Texture src, int srcElement, int srcMip, Texture dst, int dstElement, int dstMip)
        {
            CopyTexture_Slice(src, srcElement, srcMip, dst, dstElement, dstMip);
        }
        public static void CopyTexture(Texture src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                                       Texture dst, int dstElement, int dstMip, int dstX, int dstY)
        {
            CopyTexture_Region(src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, dst, dstElement, dstMip, dstX, dstY);
        }
        public static bool ConvertTexture(Texture src, Texture dst) { return ConvertTexture_Full(src, dst); }
        public static bool ConvertTexture(Texture src, int srcElement, Texture dst, int dstElement) { return ConvertTexture_Slice(src, srcElement, dst, dstElement); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void CopyTexture_Full(Texture src, Texture dst);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void CopyTexture_Slice_AllMips(Texture src, int srcElement, Texture dst, int dstElement);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void CopyTexture_Slice(Texture src, int srcElement, int srcMip, Texture dst, int dstElement, int dstMip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void CopyTexture_Region(Texture src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                                                      Texture dst, int dstElement, int dstMip, int dstX, int dstY);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool ConvertTexture_Full(Texture src, Texture dst);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool ConvertTexture_Slice(Texture src, int srcElement, Texture dst, int dstElement);
    }
}
