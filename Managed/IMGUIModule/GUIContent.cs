using System;
using System.Runtime.InteropServices;

namespace TovanEngine
{
    // The text, image and tooltip of a control; the engine reads the three fields in this order.
    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        string m_Text = string.Empty;
        Texture m_Image;
        string m_Tooltip = string.Empty;

        static readonly GUIContent s_Text = new GUIContent();
        // Shared by every call that shows nothing; read-only, so that no script can make it null.
        public static readonly GUIContent none = new GUIContent("");

        public GUIContent() {}
        public GUIContent(string text) { m_Text = text; }
        public GUIContent(string text, string tooltip) { m_Text = text; m_Tooltip = tooltip; }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }

        // One shared content for the string overloads, so that drawing text allocates nothing.
        internal static GUIContent Temp(string text)
        {
            s_Text.m_Text = text;
            s_Text.m_Tooltip = string.Empty;
            s_Text.m_Image = null;
            return s_Text;
        }
    }
}
