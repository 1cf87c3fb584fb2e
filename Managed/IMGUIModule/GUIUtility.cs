using System;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public enum FocusType
    {
        Keyboard = 1,
        Passive = 2,
    }

    // Thrown by GUIUtility.ExitGUI to leave an OnGUI at once; the engine does not report it.
    public sealed class ExitGUIException : Exception
    {
    }

    public class GUIUtility
    {
        internal static int s_SkinMode;
        internal static int s_OriginalID;

        public static int hotControl
        {
            get { return Internal_GetHotControl(); }
            set { Internal_SetHotControl(value); }
        }

        public static int keyboardControl
        {
            get { return Internal_GetKeyboardControl(); }
            set { Internal_SetKeyboardControl(value); }
        }

        public static float pixelsPerPoint { get { return Internal_GetPixelsPerPoint(); } }
        public static int guiDepth { get { return Internal_GetGUIDepth(); } }

        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }
        public static int GetControlID(int hint, FocusType focus, Rect position) { return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref position); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetControlID(int hint, FocusType focus);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_GetNextControlID2(int hint, FocusType focus, ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPermanentControlID();

        public static void ExitGUI()
        {
            Internal_ExitGUI();
            throw new ExitGUIException();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetPixelsPerPoint();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetGUIDepth();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetHotControl();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetHotControl(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetKeyboardControl();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetKeyboardControl(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetChanged();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetChanged(bool changed);
        internal static extern bool mouseUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool hasModalWindow { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDidGUIWindowsEatLastEvent(bool value);
        public static extern string systemCopyBuffer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal static extern bool textFieldInput { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object Internal_GetDefaultSkin(int skinMode);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object Internal_GetBuiltinSkin(int skin);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_BeginContainer(int instanceID);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_EndContainer();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool CheckForTabEvent(Event evt);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void UpdateUndoName();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_ExitGUI();

        // The skin of the skin mode; its font becomes the styles' default. Null when the built-in
        // skin is missing.
        internal static GUISkin GetDefaultSkin()
        {
            GUISkin skin = Internal_GetDefaultSkin(s_SkinMode) as GUISkin;
            if (skin != null)
                skin.MakeCurrent();
            return skin;
        }

        // The engine's calls around each OnGUI: every call starts with the default skin.
        static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
            GUI.s_Skin = null;
            GUI.s_SkinLookedUp = false;
        }

        static void EndGUI(int layoutType)
        {
            s_OriginalID = 0;
        }

        // Whether the exception is the GUI's own way out of a call (not to be reported).
        static bool EndGUIFromException(Exception exception)
        {
            s_OriginalID = 0;
            return IsExitGUIException(exception);
        }

        static bool EndContainerGUIFromException(Exception exception)
        {
            return IsExitGUIException(exception);
        }

        static bool ProcessEvent(int instanceID, IntPtr nativeEventPtr)
        {
            return false;
        }

        // The mouse capture follows the hot control; the player has nothing else to capture with.
        static void TakeCapture() {}
        static void RemoveCapture() {}

        static bool IsExitGUIException(Exception exception)
        {
            while (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception is ExitGUIException;
        }
    }
}
