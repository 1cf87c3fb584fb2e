using System;
using System.Collections.Generic;
using System.Reflection;
using TovanEngine;

namespace IMGUITests
{
    // What the behaviours saw, in order; the test takes it joined by "|".
    public static class Record
    {
        public static List<string> lines = new List<string>();

        public static string Take()
        {
            string joined = string.Join("|", lines.ToArray());
            lines.Clear();
            return joined;
        }

        public static Event NewEvent()
        {
            return new Event(0);
        }

        public static string CopyBufferRoundTrip()
        {
            GUIUtility.systemCopyBuffer = "h\u00e9llo";
            return "[" + GUIUtility.systemCopyBuffer + "]";
        }

        // A style's state index 8, a disposed style, and a state that outlives every reference to
        // its style but its own.
        public static string StyleChecks()
        {
            GUIStyle style = new GUIStyle();
            style.name = "box";
            style.fixedWidth = 100.0f;
            Color red;
            red.r = 1.0f; red.g = 0.0f; red.b = 0.0f; red.a = 1.0f;
            style.hover.textColor = red;
            GUIStyle copy = new GUIStyle(style);
            string result = copy.name + " " + copy.fixedWidth + " " + copy.hover.textColor.r + " " + copy.normal.textColor.a;
            try
            {
                typeof(GUIStyle).GetMethod("INTERNAL_CALL_GetStyleStatePtr", BindingFlags.NonPublic | BindingFlags.Static)
                    .Invoke(null, new object[] { style, 8 });
                result += " index 8 taken";
            }
            catch (TargetInvocationException e)
            {
                result += " " + e.InnerException.GetType().Name;
            }
            typeof(GUIStyle).GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(copy, null);
            try
            {
                result += " " + copy.name;
            }
            catch (NullReferenceException e)
            {
                result += " " + e.Message;
            }
            return result;
        }

        // Painters share one native record: making many allocates nothing natively.
        public static string PainterChecks()
        {
            FieldInfo pointer = typeof(StylePainter).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
            IntPtr first = (IntPtr)pointer.GetValue(new StylePainter());
            int same = 0;
            for (int i = 0; i < 10000; ++i)
                if ((IntPtr)pointer.GetValue(new StylePainter()) == first)
                    ++same;
            string result = (first != IntPtr.Zero) + " " + same;
            StylePainter painter = new StylePainter();
            // No font: nothing is measured.
            result += " " + painter.ComputeTextWidth("abc", false, null, 0, 0, 0.0f, 0, false);
            pointer.SetValue(painter, IntPtr.Zero);
            try
            {
                painter.ComputeTextWidth("abc", false, null, 0, 0, 0.0f, 0, false);
                result += " measured";
            }
            catch (NullReferenceException e)
            {
                result += " " + e.Message;
            }
            return result;
        }

        // The painter's width of a wrapped text in the font, exactly, as text.
        public static string PainterWrappedWidth(TovanEngine.Object font, float wrapWidth)
        {
            return new StylePainter().ComputeTextWidth("aaaaaaaaab aaaa", true, font, 0, 0, wrapWidth, 0, false).ToString("R");
        }

        public static GUIStyleState OrphanState()
        {
            GUIStyle style = new GUIStyle();
            Color c;
            c.r = 0.25f; c.g = 0.5f; c.b = 0.75f; c.a = 1.0f;
            style.onActive.textColor = c;
            return style.onActive;
        }

        public static string CollectGarbage()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            return "";
        }

        public static string ReadState(GUIStyleState state)
        {
            Color c = state.textColor;
            return c.r + "," + c.g + "," + c.b;
        }

        public static string FreshCommandName()
        {
            return "[" + new Event().commandName + "]";
        }
    }

    public class ButtonA : MonoBehaviour
    {
        void Awake() { useGUILayout = false; }

        void OnGUI()
        {
            Record.lines.Add("A:" + Event.current.type);
            if (Event.current.type == EventType.KeyDown && Event.current.character == 'f')
                GUIUtility.keyboardControl = 77;
            if (GUI.Button(new Rect(0.0f, 0.0f, 100.0f, 20.0f), "A"))
                Record.lines.Add("A clicked changed=" + GUI.changed);
        }
    }

    public class ButtonB : MonoBehaviour
    {
        void Awake() { useGUILayout = false; }

        void OnGUI()
        {
            Record.lines.Add("B:" + Event.current.type);
            if (GUI.Button(new Rect(0.0f, 0.0f, 100.0f, 20.0f), "B"))
                Record.lines.Add("B clicked");
        }
    }

    // Pops the queue's front while its own mouse down is being handled, then uses the down.
    public class PoppingButton : MonoBehaviour
    {
        void Awake() { useGUILayout = false; }

        void OnGUI()
        {
            if (Event.current.type == EventType.MouseDown)
            {
                Event popped = new Event();
                bool any = Event.PopEvent(popped);
                Record.lines.Add("popped " + any + " " + popped.rawType);
            }
            GUI.Button(new Rect(0.0f, 0.0f, 100.0f, 20.0f), "P");
        }
    }

    public class MouseReporter : MonoBehaviour
    {
        void Awake() { useGUILayout = false; }

        void OnGUI()
        {
            Vector2 at = Event.current.mousePosition;
            Record.lines.Add(Event.current.type + "@" + at.x + "," + at.y);
        }
    }

    public class DepthZero : MonoBehaviour
    {
        void OnGUI()
        {
            GUI.depth = 0;
            Record.lines.Add("depth0:" + Event.current.type);
        }
    }

    public class DepthOne : MonoBehaviour
    {
        void OnGUI()
        {
            GUI.depth = 1;
            Record.lines.Add("depth1:" + Event.current.type);
        }
    }

    public class ExitsGUI : MonoBehaviour
    {
        void Awake() { useGUILayout = false; }
        void OnGUI() { GUIUtility.ExitGUI(); }
    }

    public class ThrowsInGUI : MonoBehaviour
    {
        void Awake() { useGUILayout = false; }
        void OnGUI() { throw new InvalidOperationException("broken GUI"); }
    }

    public class SecondDisplay : MonoBehaviour
    {
        void Awake() { useGUILayout = false; }

        [GUITarget(1)]
        void OnGUI() { Record.lines.Add("display " + Event.current.displayIndex); }
    }

    public class NestedCalls : MonoBehaviour
    {
        void Awake() { useGUILayout = false; }

        void OnGUI()
        {
            Record.lines.Add("outer " + GUIUtility.guiDepth);
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Static;
            typeof(GUIUtility).GetMethod("Internal_BeginContainer", flags).Invoke(null, new object[] { GetInstanceID() });
            Record.lines.Add("inner " + GUIUtility.guiDepth);
            typeof(GUIUtility).GetMethod("Internal_EndContainer", flags).Invoke(null, null);
        }
    }

    // A button inside a 40 x 40 group that it overhangs: the group's edge cuts it.
    public class GroupedButton : MonoBehaviour
    {
        void Awake() { useGUILayout = false; }

        void OnGUI()
        {
            GUI.BeginGroup(new Rect(0.0f, 0.0f, 40.0f, 40.0f));
            EventType before = Event.current.rawType;
            GUI.Button(new Rect(20.0f, 20.0f, 60.0f, 60.0f), "G");
            if (before == EventType.MouseDown)
                Record.lines.Add("down at " + Event.current.mousePosition.x + " used " + (Event.current.type == EventType.Used));
            GUI.EndGroup();
        }
    }

    // One window with a title bar that drags it and a passive control whose id is recorded.
    public class WindowMaker : MonoBehaviour
    {
        public static bool show = true;
        public static bool nestWindow;
        public static Rect rect = new Rect(20.0f, 20.0f, 80.0f, 60.0f);
        public static int controlID;

        void OnGUI()
        {
            Record.lines.Add("maker:" + Event.current.type);
            if (show)
                rect = GUI.Window(1, rect, DoWindow, "W");
        }

        void DoWindow(int id)
        {
            Record.lines.Add("window:" + Event.current.rawType);
            controlID = GUIUtility.GetControlID(FocusType.Passive);
            if (nestWindow)
                GUI.Window(2, new Rect(0.0f, 0.0f, 10.0f, 10.0f), DoWindow, "inner");
            GUI.DragWindow(new Rect(0.0f, 0.0f, 80.0f, 20.0f));
        }

        public static void Hide() { show = false; }
        public static void Nest() { nestWindow = true; }

        public static string Describe()
        {
            return string.Format("{0},{1},{2},{3} id {4}", rect.x, rect.y, rect.width, rect.height, controlID);
        }
    }

    // Window calls that only log: two modal windows, a drag outside any window, and the bounds of a
    // window that reaches into negative space.
    public class WindowMisuse : MonoBehaviour
    {
        void OnGUI()
        {
            GUI.DragWindow(new Rect(0.0f, 0.0f, 10.0f, 10.0f));
            GUI.ModalWindow(5, new Rect(-100.0f, -100.0f, 50.0f, 50.0f), Nothing, "first");
            GUI.ModalWindow(6, new Rect(0.0f, 0.0f, 50.0f, 50.0f), Nothing, "second");
            if (Event.current.type == EventType.Layout)
            {
                Rect bounds = (Rect)typeof(GUILayoutUtility).GetMethod("GetWindowsBounds",
                    BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
                Record.lines.Add(string.Format("bounds {0},{1},{2},{3} modal {4}", bounds.x, bounds.y, bounds.width, bounds.height,
                    GUIUtility.hasModalWindow));
            }
        }

        void Nothing(int id) {}
    }

    // 1,000 buttons a call with GUI layout, for the benchmark.
    public class ThousandButtons : MonoBehaviour
    {
        public static int clicks;

        void OnGUI()
        {
            for (int i = 0; i < 1000; ++i)
                if (GUI.Button(new Rect(0.0f, i * 20.0f, 100.0f, 20.0f), "Button"))
                    ++clicks;
        }
    }

    // 1,000 labels a call, each with its own text over a nine-sliced background, in a style whose
    // font is the styles' default.
    public class ThousandLabels : MonoBehaviour
    {
        static GUIStyle s_Style;
        static string[] s_Texts;

        void OnGUI()
        {
            if (s_Style == null)
            {
                s_Style = new GUIStyle();
                s_Style.normal.background = Texture2D.whiteTexture;
                RectOffset border = new RectOffset();
                border.left = border.right = border.top = border.bottom = 2;
                s_Style.border = border;
                RectOffset padding = new RectOffset();
                padding.left = padding.right = 4;
                padding.top = padding.bottom = 2;
                s_Style.padding = padding;
                s_Texts = new string[1000];
                for (int i = 0; i < 1000; ++i)
                    s_Texts[i] = "Label " + Digits(i);
            }
            for (int i = 0; i < 1000; ++i)
                GUI.Label(new Rect(0.0f, i * 20.0f, 100.0f, 20.0f), s_Texts[i], s_Style);
        }

        // Without the runtime's native library scripts cannot format numbers.
        static string Digits(int value)
        {
            char[] digits = new char[4];
            int count = 0;
            do
            {
                digits[3 - count++] = (char)('0' + value % 10);
                value /= 10;
            } while (value > 0);
            return new string(digits, 4 - count, count);
        }
    }

    // Ten windows of 100 buttons each.
    public class TenWindows : MonoBehaviour
    {
        public static int clicks;
        Rect[] rects = new Rect[10];

        void OnGUI()
        {
            for (int w = 0; w < 10; ++w)
            {
                if (rects[w].width == 0.0f)
                    rects[w] = new Rect(w * 110.0f, 0.0f, 100.0f, 2100.0f);
                rects[w] = GUI.Window(w, rects[w], Buttons, "Window");
            }
        }

        void Buttons(int id)
        {
            for (int i = 0; i < 100; ++i)
                if (GUI.Button(new Rect(0.0f, 20.0f + i * 20.0f, 100.0f, 20.0f), "Button"))
                    ++clicks;
        }
    }
}
