using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public enum FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 }
    public enum TextureWrapMode { Repeat = 0, Clamp = 1, Mirror = 2, MirrorOnce = 3 }
    public enum AnisotropicFiltering { Disable = 0, Enable = 1, ForceEnable = 2 }

    // What every texture shares: the global texture settings, its sampler state, sizes and native
    // handle.
    public partial class Texture : Object
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        [MethodImpl(kInternal)] public static extern void SetGlobalAnisotropicFilteringLimits(int forcedMin, int globalMax);
        public static extern AnisotropicFiltering anisotropicFiltering { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public static extern int masterTextureLimit { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }

        public virtual int width { get { return Internal_GetWidth(this); } set { throw new Exception("not implemented"); } }
        public virtual int height { get { return Internal_GetHeight(this); } set { throw new Exception("not implemented"); } }
        public virtual int dimension { get { return Internal_GetDimension(this); } set { throw new Exception("not implemented"); } }

        public extern FilterMode filterMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int anisoLevel { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern TextureWrapMode wrapMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern TextureWrapMode wrapModeU { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern TextureWrapMode wrapModeV { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern TextureWrapMode wrapModeW { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float mipMapBias { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public Vector2 texelSize { get { Vector2 v; INTERNAL_get_texelSize(out v); return v; } }

        public IntPtr GetNativeTexturePtr() { IntPtr p; INTERNAL_CALL_GetNativeTexturePtr(this, out p); return p; }
        [MethodImpl(kInternal)] public extern int GetNativeTextureID();

        [MethodImpl(kInternal)] static extern int Internal_GetWidth(Texture texture);
        [MethodImpl(kInternal)] static extern int Internal_GetHeight(Texture texture);
        [MethodImpl(kInternal)] static extern int Internal_GetDimension(Texture texture);
        [MethodImpl(kInternal)] extern void INTERNAL_get_texelSize(out Vector2 value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetNativeTexturePtr(Texture self, out IntPtr value);
    }

    // A 2D texture whose CPU copy scripts read and write while it is readable, then apply.
    public partial class Texture2D : Texture
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public Texture2D(int width, int height) { Internal_Create(this, width, height, TextureFormat.RGBA32, true, false, IntPtr.Zero); }
        public Texture2D(int width, int height, TextureFormat format, bool mipmap) { Internal_Create(this, width, height, format, mipmap, false, IntPtr.Zero); }
        public Texture2D(int width, int height, TextureFormat format, bool mipmap, bool linear) { Internal_Create(this, width, height, format, mipmap, linear, IntPtr.Zero); }
        internal Texture2D(int width, int height, TextureFormat format, bool mipmap, bool linear, IntPtr nativeTex)
        {
            Internal_Create(this, width, height, format, mipmap, linear, nativeTex);
        }
        public static Texture2D CreateExternalTexture(int width, int height, TextureFormat format, bool mipmap, bool linear, IntPtr nativeTex)
        {
            return new Texture2D(width, height, format, mipmap, linear, nativeTex);
        }

        public static extern Texture2D whiteTexture { [MethodImpl(kInternal)] get; }
        public static extern Texture2D blackTexture { [MethodImpl(kInternal)] get; }
        public extern TextureFormat format { [MethodImpl(kInternal)] get; }
        public extern int mipmapCount { [MethodImpl(kInternal)] get; }

        public void Compress(bool highQuality) { INTERNAL_CALL_Compress(this, highQuality); }
        [MethodImpl(kInternal)] public extern bool Resize(int width, int height, TextureFormat format, bool hasMipMap);
        public bool Resize(int width, int height) { return Internal_ResizeWH(width, height); }
        [MethodImpl(kInternal)] public extern void UpdateExternalTexture(IntPtr nativeTex);
        [MethodImpl(kInternal)] public extern byte[] GetRawTextureData();
        public void LoadRawTextureData(byte[] data) { LoadRawTextureData_ImplArray(data); }
        public void LoadRawTextureData(IntPtr data, int size) { LoadRawTextureData_ImplPointer(data, size); }
        [MethodImpl(kInternal)] public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        public void Apply() { Apply(true, false); }

        public Color GetPixel(int x, int y) { Color c; INTERNAL_CALL_GetPixel(this, x, y, out c); return c; }
        public Color GetPixelBilinear(float u, float v) { Color c; INTERNAL_CALL_GetPixelBilinear(this, u, v, out c); return c; }
        public void SetPixel(int x, int y, Color color) { INTERNAL_CALL_SetPixel(this, x, y, ref color); }
        [MethodImpl(kInternal)] public extern Color[] GetPixels(int x, int y, int blockWidth, int blockHeight, int miplevel);
        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight) { return GetPixels(x, y, blockWidth, blockHeight, 0); }
        public Color[] GetPixels(int miplevel)
        {
            int w = Math.Max(1, width >> miplevel), h = Math.Max(1, height >> miplevel);
            return GetPixels(0, 0, w, h, miplevel);
        }
        public Color[] GetPixels() { return GetPixels(0); }
        [MethodImpl(kInternal)] public extern void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors, int miplevel);
        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors) { SetPixels(x, y, blockWidth, blockHeight, colors, 0); }
        public void SetPixels(Color[] colors, int miplevel)
        {
            int w = Math.Max(1, width >> miplevel), h = Math.Max(1, height >> miplevel);
            SetPixels(0, 0, w, h, colors, miplevel);
        }
        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }
        [MethodImpl(kInternal)] public extern Color32[] GetPixels32(int miplevel);
        public Color32[] GetPixels32() { return GetPixels32(0); }
        public void SetPixels32(Color32[] colors, int miplevel) { SetAllPixels32(colors, miplevel); }
        public void SetPixels32(Color32[] colors) { SetAllPixels32(colors, 0); }
        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel) { SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, miplevel); }
        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors) { SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, 0); }

        public void ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps) { INTERNAL_CALL_ReadPixels(this, ref source, destX, destY, recalculateMipMaps); }
        public void ReadPixels(Rect source, int destX, int destY) { ReadPixels(source, destX, destY, true); }

        // Packs the textures into this one; rectangles in atlas units, null when packing failed.
        [MethodImpl(kInternal)] public extern Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize, bool makeNoLongerReadable);
        public Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize) { return PackTextures(textures, padding, maximumAtlasSize, false); }
        public Rect[] PackTextures(Texture2D[] textures, int padding) { return PackTextures(textures, padding, 2048, false); }

        [MethodImpl(kInternal)] static extern void Internal_Create(Texture2D mono, int w, int h, TextureFormat format, bool mipmap, bool linear, IntPtr nativeTex);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_Compress(Texture2D self, bool highQuality);
        [MethodImpl(kInternal)] extern bool Internal_ResizeWH(int width, int height);
        [MethodImpl(kInternal)] extern void LoadRawTextureData_ImplArray(byte[] data);
        [MethodImpl(kInternal)] extern void LoadRawTextureData_ImplPointer(IntPtr data, int size);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetPixel(Texture2D self, int x, int y, out Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetPixelBilinear(Texture2D self, float u, float v, out Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetPixel(Texture2D self, int x, int y, ref Color color);
        [MethodImpl(kInternal)] extern void SetAllPixels32(Color32[] colors, int miplevel);
        [MethodImpl(kInternal)] extern void SetBlockOfPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_ReadPixels(Texture2D self, ref Rect source, int destX, int destY, bool recalculateMipMaps);
    }

    public enum CubemapFace { Unknown = -1, PositiveX = 0, NegativeX = 1, PositiveY = 2, NegativeY = 3, PositiveZ = 4, NegativeZ = 5 }

    // Six square faces, each with its own mip chain.
    public sealed partial class Cubemap : Texture
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public Cubemap(int size, TextureFormat format, bool mipmap) { Internal_Create(this, size, format, mipmap, IntPtr.Zero); }

        public extern TextureFormat format { [MethodImpl(kInternal)] get; }
        public extern int mipmapCount { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)] public extern void SmoothEdges(int smoothRegionWidthInPixels);
        public void SmoothEdges() { SmoothEdges(1); }
        public Color GetPixel(CubemapFace face, int x, int y) { Color c; INTERNAL_CALL_GetPixel(this, face, x, y, out c); return c; }
        public void SetPixel(CubemapFace face, int x, int y, Color color) { INTERNAL_CALL_SetPixel(this, face, x, y, ref color); }
        [MethodImpl(kInternal)] public extern Color[] GetPixels(CubemapFace face, int miplevel);
        public Color[] GetPixels(CubemapFace face) { return GetPixels(face, 0); }
        [MethodImpl(kInternal)] public extern void SetPixels(Color[] colors, CubemapFace face, int miplevel);
        public void SetPixels(Color[] colors, CubemapFace face) { SetPixels(colors, face, 0); }
        [MethodImpl(kInternal)] public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public void Apply() { Apply(true, false); }

        [MethodImpl(kInternal)] static extern void Internal_Create(Cubemap mono, int size, TextureFormat format, bool mipmap, IntPtr nativeTex);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_GetPixel(Cubemap self, CubemapFace face, int x, int y, out Color value);
        [MethodImpl(kInternal)] static extern void INTERNAL_CALL_SetPixel(Cubemap self, CubemapFace face, int x, int y, ref Color color);
    }

    // Slices of one size and format sampled as one texture.
    public sealed partial class Texture2DArray : Texture
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap) { Internal_Create(this, width, height, depth, format, mipmap, false); }
        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap, bool linear) { Internal_Create(this, width, height, depth, format, mipmap, linear); }

        public extern int depth { [MethodImpl(kInternal)] get; }
        public extern TextureFormat format { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)] public extern Color[] GetPixels(int arrayElement, int miplevel);
        [MethodImpl(kInternal)] public extern Color32[] GetPixels32(int arrayElement, int miplevel);
        [MethodImpl(kInternal)] public extern void SetPixels(Color[] colors, int arrayElement, int miplevel);
        [MethodImpl(kInternal)] public extern void SetPixels32(Color32[] colors, int arrayElement, int miplevel);
        [MethodImpl(kInternal)] public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public void Apply() { Apply(true, false); }

        [MethodImpl(kInternal)] static extern void Internal_Create(Texture2DArray mono, int width, int height, int depth, TextureFormat format, bool mipmap, bool linear);
    }

    // Cubemaps of one face size and format sampled as one texture.
    public sealed partial class CubemapArray : Texture
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public CubemapArray(int faceSize, int cubemapCount, TextureFormat format, bool mipmap) { Internal_Create(this, faceSize, cubemapCount, format, mipmap, false); }
        public CubemapArray(int faceSize, int cubemapCount, TextureFormat format, bool mipmap, bool linear) { Internal_Create(this, faceSize, cubemapCount, format, mipmap, linear); }

        public extern int cubemapCount { [MethodImpl(kInternal)] get; }
        public extern TextureFormat format { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)] public extern Color[] GetPixels(CubemapFace face, int arrayElement, int miplevel);
        [MethodImpl(kInternal)] public extern Color32[] GetPixels32(CubemapFace face, int arrayElement, int miplevel);
        [MethodImpl(kInternal)] public extern void SetPixels(Color[] colors, CubemapFace face, int arrayElement, int miplevel);
        [MethodImpl(kInternal)] public extern void SetPixels32(Color32[] colors, CubemapFace face, int arrayElement, int miplevel);
        [MethodImpl(kInternal)] public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public void Apply() { Apply(true, false); }

        [MethodImpl(kInternal)] static extern void Internal_Create(CubemapArray mono, int faceSize, int cubemapCount, TextureFormat format, bool mipmap, bool linear);
    }
}
