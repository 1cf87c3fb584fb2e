using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // A volume texture: width x height x depth texels of one uncompressed format, read and written
    // a whole mip level at a time.
    public sealed partial class Texture3D : Texture
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public Texture3D(int width, int height, int depth, TextureFormat format, bool mipmap) { Internal_Create(this, width, height, depth, format, mipmap); }

        public extern int depth { [MethodImpl(kInternal)] get; }
        public extern TextureFormat format { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)] public extern Color[] GetPixels(int miplevel);
        public Color[] GetPixels() { return GetPixels(0); }
        [MethodImpl(kInternal)] public extern Color32[] GetPixels32(int miplevel);
        public Color32[] GetPixels32() { return GetPixels32(0); }
        [MethodImpl(kInternal)] public extern void SetPixels(Color[] colors, int miplevel);
        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }
        [MethodImpl(kInternal)] public extern void SetPixels32(Color32[] colors, int miplevel);
        public void SetPixels32(Color32[] colors) { SetPixels32(colors, 0); }
        [MethodImpl(kInternal)] public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        public void Apply() { Apply(true, false); }

        [MethodImpl(kInternal)] static extern void Internal_Create(Texture3D mono, int width, int height, int depth, TextureFormat format, bool mipmap);
    }
}
