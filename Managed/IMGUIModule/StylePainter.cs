using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine
{
    // Draws rounded rects, textures and text with every setting passed in, and measures text.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class StylePainter
    {
        [NonSerialized] internal IntPtr m_Ptr;

        public StylePainter() { Init(); }

        public void DrawRect(Rect rect, Color color, Vector4 borderWidths, float borderRadius)
        {
            INTERNAL_CALL_DrawRect_Internal(this, ref rect, ref color, ref borderWidths, borderRadius);
        }

        public void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, Color color, Vector4 borderWidths, float borderRadius,
                                int leftBorder, int topBorder, int rightBorder, int bottomBorder)
        {
            INTERNAL_CALL_DrawTexture_Internal(this, ref screenRect, texture, ref sourceRect, ref color, ref borderWidths, borderRadius, leftBorder,
                                               topBorder, rightBorder, bottomBorder);
        }

        public void DrawText(Rect screenRect, string text, Object font, int fontSize, int fontStyle, Color fontColor, int anchor, bool wordWrap,
                             float wordWrapWidth, bool richText, int clipping)
        {
            INTERNAL_CALL_DrawText_Internal(this, ref screenRect, text, font, fontSize, fontStyle, ref fontColor, anchor, wordWrap, wordWrapWidth,
                                            richText, clipping);
        }

        public float ComputeTextWidth(string text, bool wordWrap, Object font, int fontSize, int fontStyle, float wordWrapWidth, int anchor, bool richText)
        {
            return ComputeTextWidth_Internal(text, wordWrap, font, fontSize, fontStyle, wordWrapWidth, anchor, richText);
        }

        public float ComputeTextHeight(string text, bool wordWrap, Object font, int fontSize, int fontStyle, float wordWrapWidth, int anchor, bool richText)
        {
            return ComputeTextHeight_Internal(text, wordWrap, font, fontSize, fontStyle, wordWrapWidth, anchor, richText);
        }

        public Vector2 GetCursorPosition(string text, Object font, int fontSize, int fontStyle, int anchor, float wordWrapWidth, bool richText,
                                         Rect screenRect, int cursorPosition)
        {
            Vector2 value;
            INTERNAL_CALL_GetCursorPosition_Internal(this, text, font, fontSize, fontStyle, anchor, wordWrapWidth, richText, ref screenRect,
                                                     cursorPosition, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DrawRect_Internal(StylePainter self, ref Rect rect, ref Color color, ref Vector4 borderWidths, float borderRadius);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DrawTexture_Internal(StylePainter self, ref Rect screenRect, Texture texture, ref Rect sourceRect, ref Color color, ref Vector4 borderWidths, float borderRadius, int leftBorder, int topBorder, int rightBorder, int bottomBorder);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DrawText_Internal(StylePainter self, ref Rect screenRect, string text, Object font, int fontSize, int fontStyle, ref Color fontColor, int anchor, bool wordWrap, float wordWrapWidth, bool richText, int clipping);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float ComputeTextWidth_Internal(string text, bool wordWrap, Object font, int fontSize, int fontStyle, float wordWrapWidth, int anchor, bool richText);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float ComputeTextHeight_Internal(string text, bool wordWrap, Object font, int fontSize, int fontStyle, float wordWrapWidth, int anchor, bool richText);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetCursorPosition_Internal(StylePainter self, string text, Object font, int fontSize, int fontStyle, int anchor, float wordWrapWidth, bool richText, ref Rect screenRect, int cursorPosition, out Vector2 value);
    }
}
