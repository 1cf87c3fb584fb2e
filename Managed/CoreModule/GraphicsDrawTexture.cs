using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine
{
    // The argument record of a texture draw, in the order the engine reads it.
    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawTextureArguments
    {
        public Rect screenRect, sourceRect;
        public int leftBorder, rightBorder, topBorder, bottomBorder;
        // The colour the draw tints with: RGBA bytes, red in the lowest byte.
        public int packedColor;
        public Color color;
        // Not read by the engine.
        public float reserved;
        public int pass;
        public Texture texture;
        public Material material;
    }

    // A texture drawn at once into a screen rectangle, in pixels with y growing downwards under the
    // current matrices (as GL.LoadPixelMatrix sets them). The colour multiplies the texture; the
    // default mid-grey of half alpha is the one GUI textures start with. Without a material the
    // engine's GUI texture material is used; pass -1 draws every pass. Borders are in pixels of the
    // screen and of the texture alike and keep the texture's edges unstretched.
    public partial class Graphics
    {
        static readonly Rect s_WholeTexture = new Rect(0, 0, 1, 1);
        static readonly Color s_DefaultTextureColor = new Color(0.5f, 0.5f, 0.5f, 0.5f);

        public static void DrawTexture(Rect screenRect, Texture texture) { DrawTexture(screenRect, texture, null, -1); }
        public static void DrawTexture(Rect screenRect, Texture texture, Material mat) { DrawTexture(screenRect, texture, mat, -1); }
        public static void DrawTexture(Rect screenRect, Texture texture, Material mat, int pass)
        {
            DrawTexture(screenRect, texture, 0, 0, 0, 0, mat, pass);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder)
        {
            DrawTexture(screenRect, texture, leftBorder, rightBorder, topBorder, bottomBorder, null, -1);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Material mat)
        {
            DrawTexture(screenRect, texture, leftBorder, rightBorder, topBorder, bottomBorder, mat, -1);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Material mat,
                                       int pass)
        {
            DrawTexture(screenRect, texture, s_WholeTexture, leftBorder, rightBorder, topBorder, bottomBorder, s_DefaultTextureColor, mat, pass);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder,
                                       int bottomBorder)
        {
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, s_DefaultTextureColor, null, -1);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder,
                                       int bottomBorder, Material mat)
        {
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, s_DefaultTextureColor, mat, -1);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder,
                                       int bottomBorder, Material mat, int pass)
        {
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, s_DefaultTextureColor, mat, pass);
        }

        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder,
                                       int bottomBorder, Color color)
        {
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, color, null, -1);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder,
                                       int bottomBorder, Color color, Material mat)
        {
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, color, mat, -1);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder,
                                       int bottomBorder, Color color, Material mat, int pass)
        {
            Internal_DrawTextureArguments arguments = new Internal_DrawTextureArguments();
            arguments.screenRect = screenRect;
            arguments.sourceRect = sourceRect;
            arguments.leftBorder = leftBorder;
            arguments.rightBorder = rightBorder;
            arguments.topBorder = topBorder;
            arguments.bottomBorder = bottomBorder;
            arguments.packedColor = PackTextureColor(color);
            arguments.color = color;
            arguments.pass = pass;
            arguments.texture = texture;
            arguments.material = mat;
            Internal_DrawTexture(ref arguments);
        }

        // Each channel clamped to [0, 1] (NaN to 0), times 255, rounded to the nearest byte.
        static int ColorByte(float value)
        {
            float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
            return (int)(clamped * 255.0f + 0.5f);
        }

        static int PackTextureColor(Color color)
        {
            return ColorByte(color.r) | (ColorByte(color.g) << 8) | (ColorByte(color.b) << 16) | (ColorByte(color.a) << 24);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DrawTexture(ref Internal_DrawTextureArguments arguments);
    }
}
