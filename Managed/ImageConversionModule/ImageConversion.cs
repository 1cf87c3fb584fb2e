using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Texture pixels as image files and back: PNG, JPG and EXR bytes of a readable texture, and
    // PNG or JPG bytes decoded into a texture (an image that cannot be decoded shows the error
    // image).
    public static class ImageConversion
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern byte[] EncodeToPNG(this Texture2D tex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern byte[] EncodeToJPG(this Texture2D tex, int quality);
        public static byte[] EncodeToJPG(this Texture2D tex) { return EncodeToJPG(tex, 75); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern byte[] EncodeToEXR(this Texture2D tex, int flags);
        public static byte[] EncodeToEXR(this Texture2D tex) { return EncodeToEXR(tex, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool LoadImage(this Texture2D tex, byte[] data, bool markNonReadable);
        public static bool LoadImage(this Texture2D tex, byte[] data) { return LoadImage(tex, data, false); }
    }
}
