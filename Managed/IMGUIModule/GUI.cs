using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // The immediate-mode controls and the state that every control of the running OnGUI reads.
    public partial class GUI
    {
        static readonly int s_ToggleHash = "Toggle".GetHashCode();

        public static Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }
        public static Color backgroundColor
        {
            get { Color value; INTERNAL_get_backgroundColor(out value); return value; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }
        public static Color contentColor
        {
            get { Color value; INTERNAL_get_contentColor(out value); return value; }
            set { INTERNAL_set_contentColor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_contentColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_contentColor(ref Color value);

        // The GUI matrix of the running call; back to the identity at the start of every call.
        public static Matrix4x4 matrix
        {
            get { return GUIClip.GetMatrix(); }
            set { GUIClip.SetMatrix(value); }
        }

        // A clip area from here to EndGroup: controls inside are placed relative to its corner
        // and cut at its edges.
        public static void BeginGroup(Rect position)
        {
            Vector2 zero;
            zero.x = 0.0f;
            zero.y = 0.0f;
            GUIClip.Push(position, zero, zero, false);
        }

        public static void EndGroup()
        {
            GUIClip.Pop();
        }

        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool changed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal static extern bool usePageScrollbars { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalRepaintEditorWindow();

        public static string tooltip
        {
            get { string text = Internal_GetTooltip(); return text != null ? text : ""; }
            set { Internal_SetTooltip(value); }
        }
        internal static string mouseTooltip { get { return Internal_GetMouseTooltip(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetTooltip(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetMouseTooltip();

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetNextControlName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetNameOfFocusedControl();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusControl(string name);

        // The skin of the running OnGUI: the built-in one until a script assigns another. Null
        // only when there is no built-in skin; controls without a style are then not drawn.
        // The default skin is asked for once per call, found or not.
        internal static GUISkin s_Skin;
        internal static bool s_SkinLookedUp;
        public static GUISkin skin
        {
            get
            {
                if (!s_SkinLookedUp)
                {
                    s_Skin = GUIUtility.GetDefaultSkin();
                    s_SkinLookedUp = true;
                }
                return s_Skin;
            }
            set
            {
                s_Skin = value;
                s_SkinLookedUp = value != null;
                if (value != null)
                    value.MakeCurrent();
            }
        }

        static GUIStyle SkinStyle(Func<GUISkin, GUIStyle> pick)
        {
            GUISkin current = skin;
            return current != null ? pick(current) : null;
        }

        public static void Label(Rect position, string text) { Label(position, GUIContent.Temp(text)); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, SkinStyle(s => s.label)); }

        public static bool Button(Rect position, string text) { return Button(position, GUIContent.Temp(text)); }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, SkinStyle(s => s.button)); }

        public static void Label(Rect position, string text, GUIStyle style) { Label(position, GUIContent.Temp(text), style); }
        public static void Label(Rect position, GUIContent content, GUIStyle style) { INTERNAL_CALL_DoLabel(ref position, content, StylePtr(style)); }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, GUIContent.Temp(text), style); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style) { return INTERNAL_CALL_DoButton(ref position, content, StylePtr(style)); }

        // A box is a label that also takes the mouse: only its background and content are drawn.
        public static void Box(Rect position, string text) { Box(position, GUIContent.Temp(text)); }
        public static void Box(Rect position, GUIContent content) { Box(position, content, SkinStyle(s => s.box)); }
        public static void Box(Rect position, string text, GUIStyle style) { Box(position, GUIContent.Temp(text), style); }
        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_BoxHash, FocusType.Passive);
            if (Event.current.type == EventType.Repaint && style != null)
                style.Draw(position, content, id);
        }

        static IntPtr StylePtr(GUIStyle style) { return style != null ? style.m_Ptr : IntPtr.Zero; }
        static readonly int s_BoxHash = "Box".GetHashCode();

        internal static extern Material blendMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern Material blitMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern Material roundedRectMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InitializeGUIClipTexture();

        public static bool Toggle(Rect position, bool value, string text)
        {
            int id = GUIUtility.GetControlID(s_ToggleHash, FocusType.Passive, position);
            return INTERNAL_CALL_DoToggle(ref position, id, value, GUIContent.Temp(text), StylePtr(SkinStyle(s => s.toggle)));
        }

        // The style argument is the style's native record (none: the control is not drawn).
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_DoToggle(ref Rect position, int id, bool value, GUIContent content, IntPtr style);
    }
}
