using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public enum SpriteDrawMode { Simple = 0, Sliced = 1, Tiled = 2 }
    public enum SpriteTileMode { Continuous = 0, Adaptive = 1 }
    public enum SpriteMeshType { FullRect = 0, Tight = 1 }
    public enum SpritePackingMode { Tight = 0, Rectangle = 1 }
    public enum SpritePackingRotation { None = 0, FlipHorizontal = 1, FlipVertical = 2, Rotate180 = 3, Any = 15 }

    // A rectangle of a texture drawn as a 2D image, with its pivot, border and mesh.
    public sealed partial class Sprite : Object
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot)
        {
            return Create(texture, rect, pivot, 100.0f, 0, SpriteMeshType.Tight, new Vector4());
        }
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, 0, SpriteMeshType.Tight, new Vector4());
        }
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, SpriteMeshType.Tight, new Vector4());
        }
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, new Vector4());
        }
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType, Vector4 border)
        {
            return INTERNAL_CALL_Create(texture, ref rect, ref pivot, pixelsPerUnit, extrude, meshType, ref border);
        }
        [MethodImpl(kInternal)] extern static Sprite INTERNAL_CALL_Create(Texture2D texture, ref Rect rect, ref Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType, ref Vector4 border);

        public Bounds bounds { get { Bounds value; INTERNAL_get_bounds(out value); return value; } }
        public Rect rect { get { Rect value; INTERNAL_get_rect(out value); return value; } }
        public extern float pixelsPerUnit { [MethodImpl(kInternal)] get; }
        public Vector4 border { get { Vector4 value; INTERNAL_get_border(out value); return value; } }
        public Vector2 pivot { get { Vector2 value; Internal_GetPivot(out value); return value; } }
        public Rect textureRect { get { Rect value; INTERNAL_get_textureRect(out value); return value; } }
        public Vector2 textureRectOffset { get { Vector2 value; Internal_GetTextureRectOffset(out value); return value; } }
        public extern bool packed { [MethodImpl(kInternal)] get; }
        public extern SpritePackingMode packingMode { [MethodImpl(kInternal)] get; }
        public extern SpritePackingRotation packingRotation { [MethodImpl(kInternal)] get; }
        public extern Texture2D texture { [MethodImpl(kInternal)] get; }
        public extern Texture2D associatedAlphaSplitTexture { [MethodImpl(kInternal)] get; }
        public extern Vector2[] vertices { [MethodImpl(kInternal)] get; }
        public extern Vector2[] uv { [MethodImpl(kInternal)] get; }
        public extern ushort[] triangles { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)] public extern void OverrideGeometry(Vector2[] vertices, ushort[] triangles);

        [MethodImpl(kInternal)] extern void INTERNAL_get_bounds(out Bounds value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_border(out Vector4 value);
        [MethodImpl(kInternal)] extern void Internal_GetPivot(out Vector2 value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_textureRect(out Rect value);
        [MethodImpl(kInternal)] extern void Internal_GetTextureRectOffset(out Vector2 value);
    }

    // A renderer that draws one sprite, tinted, flipped, simple, sliced or tiled.
    public sealed partial class SpriteRenderer : Renderer
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public Sprite sprite { get { return GetSprite_INTERNAL(); } set { SetSprite_INTERNAL(value); } }
        public Color color { get { Color value; INTERNAL_get_color(out value); return value; } set { INTERNAL_set_color(ref value); } }
        public extern bool flipX { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool flipY { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern SpriteDrawMode drawMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern SpriteTileMode tileMode { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public Vector2 size { get { Vector2 value; INTERNAL_get_size(out value); return value; } set { INTERNAL_set_size(ref value); } }
        public extern float adaptiveModeThreshold { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool shouldSupportTiling { [MethodImpl(kInternal)] get; }
        public extern SpriteMaskInteraction maskInteraction { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public Bounds GetSpriteBounds() { Bounds value; INTERNAL_CALL_GetSpriteBounds(this, out value); return value; }

        [MethodImpl(kInternal)] extern Sprite GetSprite_INTERNAL();
        [MethodImpl(kInternal)] extern void SetSprite_INTERNAL(Sprite sprite);
        [MethodImpl(kInternal)] extern void INTERNAL_get_color(out Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(kInternal)] extern void INTERNAL_get_size(out Vector2 value);
        [MethodImpl(kInternal)] extern void INTERNAL_set_size(ref Vector2 value);
        [MethodImpl(kInternal)] extern static void INTERNAL_CALL_GetSpriteBounds(SpriteRenderer self, out Bounds value);
    }

    // A renderer that writes its sprite's shape into the stencil buffer so that sprites show only
    // inside or outside it.
    public sealed partial class SpriteMask : Renderer
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public extern Sprite sprite { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern float alphaCutoff { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern bool isCustomRangeActive { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int frontSortingLayerID { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int frontSortingOrder { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int backSortingLayerID { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int backSortingOrder { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public Bounds GetSpriteBounds() { Bounds value; INTERNAL_CALL_GetSpriteBounds(this, out value); return value; }

        [MethodImpl(kInternal)] extern static void INTERNAL_CALL_GetSpriteBounds(SpriteMask self, out Bounds value);
    }
}

namespace TovanEngine.Sprites
{
    public sealed class DataUtility
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public static Vector4 GetInnerUV(Sprite sprite) { Vector4 value; INTERNAL_CALL_GetInnerUV(sprite, out value); return value; }
        public static Vector4 GetOuterUV(Sprite sprite) { Vector4 value; INTERNAL_CALL_GetOuterUV(sprite, out value); return value; }
        public static Vector4 GetPadding(Sprite sprite) { Vector4 value; INTERNAL_CALL_GetPadding(sprite, out value); return value; }
        public static Vector2 GetMinSize(Sprite sprite) { Vector2 value; Internal_GetMinSize(sprite, out value); return value; }

        [MethodImpl(kInternal)] extern static void INTERNAL_CALL_GetInnerUV(Sprite sprite, out Vector4 value);
        [MethodImpl(kInternal)] extern static void INTERNAL_CALL_GetOuterUV(Sprite sprite, out Vector4 value);
        [MethodImpl(kInternal)] extern static void INTERNAL_CALL_GetPadding(Sprite sprite, out Vector4 value);
        [MethodImpl(kInternal)] extern static void Internal_GetMinSize(Sprite sprite, out Vector2 value);
    }
}

namespace TovanEngine.Q2D
{
    // Packed sprites with the render data they draw with from shared textures.
    public sealed partial class SpriteAtlas : Object
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public extern bool isVariant { [MethodImpl(kInternal)] get; }
        public extern string tag { [MethodImpl(kInternal)] get; }
        public extern int spriteCount { [MethodImpl(kInternal)] get; }
        [MethodImpl(kInternal)] public extern int GetSprites(Sprite[] sprites);
        [MethodImpl(kInternal)] public extern int GetSpritesByName(Sprite[] sprites, string name);
        [MethodImpl(kInternal)] public extern Sprite GetSprite(string name);
    }

    // Atlases registered by scripts; sprites that wait for a tag are bound when one registers.
    public sealed partial class SpriteAtlasManager
    {
        // Raised once a frame for each tag sprites wait for; the listener registers an atlas with
        // that tag through the action it is given.
        public static event Action<string, Action<SpriteAtlas>> atlasRequested;

        static bool RequestAtlas(string tag)
        {
            if (atlasRequested == null)
                return false;
            atlasRequested(tag, Register);
            return true;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static void Register(SpriteAtlas spriteAtlas);
    }
}

namespace TovanEngine.Rendering
{
    // Makes every renderer under its game object sort as one unit.
    public sealed partial class SortingGroup : Behaviour
    {
        const MethodImplOptions kInternal = MethodImplOptions.InternalCall;

        public extern string sortingLayerName { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int sortingLayerID { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        public extern int sortingOrder { [MethodImpl(kInternal)] get; [MethodImpl(kInternal)] set; }
        internal extern int sortingGroupID { [MethodImpl(kInternal)] get; }
        internal extern int sortingGroupOrder { [MethodImpl(kInternal)] get; }
        internal extern int index { [MethodImpl(kInternal)] get; }
    }
}
