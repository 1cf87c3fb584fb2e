using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine
{
    public enum ImagePosition { ImageLeft = 0, ImageAbove = 1, ImageOnly = 2, TextOnly = 3 }
    public enum TextClipping { Overflow = 0, Clip = 1 }

    // The background and text colour of one visual state of a style. A state taken from a style
    // refers to the style's own record and keeps the style alive; a state made on its own owns
    // its record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleState
    {
        [NonSerialized] internal IntPtr m_Ptr;
        readonly GUIStyle m_SourceStyle;

        public GUIStyleState() { Init(); }

        internal GUIStyleState(GUIStyle sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }

        ~GUIStyleState()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        public Texture2D background
        {
            get { return GetBackgroundInternal(); }
            set { SetBackgroundInternal(value); }
        }

        public Color textColor
        {
            get { Color value; INTERNAL_get_textColor(out value); return value; }
            set { INTERNAL_set_textColor(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBackgroundInternal(Texture2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetBackgroundInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Texture2D GetBackgroundInternalFromDeserialization();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_textColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_textColor(ref Color value);
    }

    // How one kind of control looks: a state per visual state, offsets, alignment and text
    // settings. Its record is the one script data reads styles into.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        [NonSerialized] internal IntPtr m_Ptr;
        [NonSerialized] GUIStyleState[] m_States;

        public GUIStyle() { Init(); }

        public GUIStyle(GUIStyle other)
        {
            if (other == null)
                throw new ArgumentException("Style to copy from is null.");
            InitCopy(other);
        }

        ~GUIStyle() { Cleanup(); }

        // Script data replaced the record's values: the states are fetched again.
        internal void InternalOnAfterDeserialize()
        {
            m_States = null;
        }

        public static GUIStyle none { get { return new GUIStyle(); } }

        GUIStyleState GetState(int index)
        {
            if (m_States == null)
                m_States = new GUIStyleState[8];
            if (m_States[index] == null)
                m_States[index] = new GUIStyleState(this, INTERNAL_CALL_GetStyleStatePtr(this, index));
            return m_States[index];
        }

        void SetState(int index, GUIStyleState value)
        {
            AssignStyleState(index, value);
        }

        public GUIStyleState normal { get { return GetState(0); } set { SetState(0, value); } }
        public GUIStyleState hover { get { return GetState(1); } set { SetState(1, value); } }
        public GUIStyleState active { get { return GetState(2); } set { SetState(2, value); } }
        public GUIStyleState focused { get { return GetState(3); } set { SetState(3, value); } }
        public GUIStyleState onNormal { get { return GetState(4); } set { SetState(4, value); } }
        public GUIStyleState onHover { get { return GetState(5); } set { SetState(5, value); } }
        public GUIStyleState onActive { get { return GetState(6); } set { SetState(6, value); } }
        public GUIStyleState onFocused { get { return GetState(7); } set { SetState(7, value); } }

        // Offsets by index: 0 border, 1 margin, 2 padding, 3 overflow.
        internal void SetOffset(int index, RectOffset value) { AssignRectOffset(index, value); }

        public Vector2 contentOffset
        {
            get { Vector2 value; INTERNAL_get_contentOffset(out value); return value; }
            set { INTERNAL_set_contentOffset(ref value); }
        }

        internal Vector2 clipOffset
        {
            get { Vector2 value; INTERNAL_get_Internal_clipOffset(out value); return value; }
            set { INTERNAL_set_Internal_clipOffset(ref value); }
        }

        // Offsets are written by value: 0 border, 1 margin, 2 padding, 3 overflow.
        public RectOffset border { set { SetOffset(0, value); } }
        public RectOffset margin { set { SetOffset(1, value); } }
        public RectOffset padding { set { SetOffset(2, value); } }
        public RectOffset overflow { set { SetOffset(3, value); } }

        // The font travels as an engine object: this assembly does not see the text module's Font.
        internal Object fontObject { get { return GetFontInternal(); } set { SetFontInternal(value); } }
        internal static void SetDefaultFontObject(Object font) { SetDefaultFont(font); }

        [StructLayout(LayoutKind.Sequential)]
        struct Internal_DrawArguments
        {
            public IntPtr target;
            public Rect position;
            public int isHover, isActive, on, hasKeyboardFocus;
        }

        [StructLayout(LayoutKind.Sequential)]
        struct Internal_DrawWithTextSelectionArguments
        {
            public IntPtr target;
            public Rect position;
            public int firstPos, lastPos;
            public Color cursorColor, selectionColor;
            public int isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
        }

        static int Flag(bool value) { return value ? 1 : 0; }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_DrawArguments arguments = new Internal_DrawArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.isHover = Flag(isHover);
            arguments.isActive = Flag(isActive);
            arguments.on = Flag(on);
            arguments.hasKeyboardFocus = Flag(hasKeyboardFocus);
            Internal_Draw(content, ref arguments);
        }

        public void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, GUIContent.none, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIContent content, int controlID, bool on) { INTERNAL_CALL_Internal_Draw2(this, ref position, content, controlID, on); }
        public void Draw(Rect position, GUIContent content, int controlID) { Draw(position, content, controlID, false); }
        internal void DrawPrefixLabel(Rect position, GUIContent content, int controlID) { INTERNAL_CALL_Internal_DrawPrefixLabel(this, ref position, content, controlID, false); }

        public void DrawCursor(Rect position, GUIContent content, int controlID, int character)
        {
            Event current = Event.current;
            if (current != null && current.type == EventType.Repaint)
            {
                Color cursorColor = new Color(0f, 0f, 0f, 1f);
                INTERNAL_CALL_Internal_DrawCursor(this, ref position, content, character, ref cursorColor);
            }
        }

        internal void DrawWithTextSelection(Rect position, GUIContent content, bool isActive, bool hasKeyboardFocus, int firstSelectedCharacter,
                                            int lastSelectedCharacter, bool drawSelectionAsComposition, Color cursorColor, Color selectionColor)
        {
            Internal_DrawWithTextSelectionArguments arguments = new Internal_DrawWithTextSelectionArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.firstPos = firstSelectedCharacter;
            arguments.lastPos = lastSelectedCharacter;
            arguments.cursorColor = cursorColor;
            arguments.selectionColor = selectionColor;
            Vector2 mouse = Event.current.mousePosition;
            arguments.isHover = Flag(mouse.x >= position.x && mouse.x < position.x + position.width && mouse.y >= position.y &&
                                     mouse.y < position.y + position.height);
            arguments.isActive = Flag(isActive);
            arguments.on = 0;
            arguments.hasKeyboardFocus = Flag(hasKeyboardFocus);
            arguments.drawSelectionAsComposition = Flag(drawSelectionAsComposition);
            Internal_DrawWithTextSelection(content, ref arguments);
        }

        public Vector2 CalcSize(GUIContent content) { Vector2 result; Internal_CalcSize(content, out result); return result; }
        internal Vector2 CalcSizeWithConstraints(GUIContent content, Vector2 maxSize)
        {
            Vector2 result;
            INTERNAL_CALL_Internal_CalcSizeWithConstraints(this, content, ref maxSize, out result);
            return result;
        }
        public float CalcHeight(GUIContent content, float width) { return Internal_CalcHeight(content, width); }
        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth) { Internal_CalcMinMaxWidth(content, out minWidth, out maxWidth); }
        public float lineHeight { get { return Internal_GetLineHeight(); } }
        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 result;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(this, ref position, content, cursorStringIndex, out result);
            return result;
        }
        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            return INTERNAL_CALL_Internal_GetCursorStringIndex(this, ref position, content, ref cursorPixelPosition);
        }
        internal int GetNumCharactersThatFitWithinWidth(string text, float width) { return Internal_GetNumCharactersThatFitWithinWidth(text, width); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFontInternal(Object value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object GetFontInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Object GetFontInternalDuringLoadingThread();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDefaultFont(Object font);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Draw(GUIContent content, ref Internal_DrawArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Draw2(GUIStyle self, ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawPrefixLabel(GUIStyle self, ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_DrawWithTextSelection(GUIContent content, ref Internal_DrawWithTextSelectionArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawCursor(GUIStyle self, ref Rect position, GUIContent content, int pos, ref Color cursorColor);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_CalcSize(GUIContent content, out Vector2 result);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_CalcSizeWithConstraints(GUIStyle self, GUIContent content, ref Vector2 maxSize, out Vector2 result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float Internal_CalcHeight(GUIContent content, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float Internal_GetLineHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(GUIStyle self, ref Rect position, GUIContent content, int cursorStringIndex, out Vector2 result);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(GUIStyle self, ref Rect position, GUIContent content, ref Vector2 cursorPixelPosition);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int Internal_GetNumCharactersThatFitWithinWidth(string text, float width);

        public static void SetMouseTooltip(string tooltip, Rect screenRect) { INTERNAL_CALL_SetMouseTooltip(tooltip, ref screenRect); }
        internal static float cursorFlashOffset { get { return Internal_GetCursorFlashOffset(); } }

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ImagePosition imagePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool wordWrap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextClipping clipping { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(GUIStyle other);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr INTERNAL_CALL_GetStyleStatePtr(GUIStyle self, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignStyleState(int index, GUIStyleState source);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr INTERNAL_CALL_GetRectOffsetPtr(GUIStyle self, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignRectOffset(int index, RectOffset source);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_contentOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_contentOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_Internal_clipOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_Internal_clipOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMouseTooltip(string tooltip, ref Rect screenRect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashOffset();
    }
}
