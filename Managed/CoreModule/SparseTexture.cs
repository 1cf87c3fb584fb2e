using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // A texture whose memory the device commits tile by tile; scripts upload or unload single
    // tiles of single mip levels.
    public sealed partial class SparseTexture : Texture
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public SparseTexture(int width, int height, TextureFormat format, int mipCount) { Internal_Create(this, width, height, format, mipCount, false); }
        public SparseTexture(int width, int height, TextureFormat format, int mipCount, bool linear) { Internal_Create(this, width, height, format, mipCount, linear); }

        public extern int tileWidth { [MethodImpl(kInternal)] get; }
        public extern int tileHeight { [MethodImpl(kInternal)] get; }
        public extern bool isCreated { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)] public extern void UpdateTile(int tileX, int tileY, int miplevel, Color32[] data);
        [MethodImpl(kInternal)] public extern void UpdateTileRaw(int tileX, int tileY, int miplevel, byte[] data);
        [MethodImpl(kInternal)] public extern void UnloadTile(int tileX, int tileY, int miplevel);

        [MethodImpl(kInternal)] static extern void Internal_Create(SparseTexture mono, int width, int height, TextureFormat format, int mipCount, bool linear);
    }
}
