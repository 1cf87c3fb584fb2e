using System;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Floating windows made from OnGUI: each frame's GUI.Window call keeps a window alive; its
    // function runs with the window's own clip area.
    public partial class GUI
    {
        public delegate void WindowFunction(int id);

        static Rect FullDragRect()
        {
            return new Rect(0.0f, 0.0f, 10000.0f, 10000.0f);
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text)
        {
            return Window(id, clientRect, func, GUIContent.Temp(text));
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content)
        {
            return Window(id, clientRect, func, content, SkinStyle(s => s.window));
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style)
        {
            return Window(id, clientRect, func, GUIContent.Temp(text), style);
        }

        // A window drawn with the style (none: no background) whose function runs with the
        // skin current now.
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_Internal_DoWindow(id, GUIUtility.s_OriginalID, ref clientRect, func, content, style, skin, true, out result);
            return result;
        }

        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text)
        {
            Rect result;
            INTERNAL_CALL_Internal_DoModalWindow(id, GUIUtility.s_OriginalID, ref clientRect, func, GUIContent.Temp(text), SkinStyle(s => s.window), skin,
                out result);
            return result;
        }

        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }
        public static void DragWindow() { DragWindow(FullDragRect()); }

        // The engine runs a window's function through here.
        // The window's controls use the skin that was current when the window was made.
        static void CallWindowDelegate(WindowFunction func, int id, int instanceID, object windowSkin, int forceRect, float width, float height, object style)
        {
            GUISkin outer = s_Skin;
            bool outerLookedUp = s_SkinLookedUp;
            GUISkin inner = windowSkin as GUISkin;
            if (inner != null)
                skin = inner;
            try
            {
                if (func != null)
                    func(id);
            }
            finally
            {
                s_Skin = outer;
                s_SkinLookedUp = outerLookedUp;
                if (outer != null)
                    outer.MakeCurrent();
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_BeginWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_EndWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusWindow(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnfocusWindow();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToFront(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToBack(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DragWindow(ref Rect position);
        // The style and skin are their native records' managed objects (none: the window is not drawn).
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DoWindow(int id, int instanceID, ref Rect clientRect,
            WindowFunction func, GUIContent title, object style, object skin, bool forceRectOnLayout, out Rect result);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DoModalWindow(int id, int instanceID, ref Rect clientRect,
            WindowFunction func, GUIContent content, object style, object skin, out Rect result);
    }

    public class GUILayoutUtility
    {
        internal static Rect GetWindowRect(int windowID) { Rect value; INTERNAL_CALL_Internal_GetWindowRect(windowID, out value); return value; }
        internal static void MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }
        internal static Rect GetWindowsBounds() { Rect value; INTERNAL_CALL_GetWindowsBounds(out value); return value; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetWindowRect(int windowID, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetWindowsBounds(out Rect value);
    }

    public sealed class GUISettings
    {
        public float cursorFlashSpeed { get { return Internal_GetCursorFlashSpeed(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashSpeed();
    }
}
