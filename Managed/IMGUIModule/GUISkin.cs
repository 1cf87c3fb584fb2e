using System;

namespace TovanEngine
{
    // The styles the controls use when no style is given, and the font of styles without one.
    // The built-in skin is a resource of the engine; scripts may make and assign their own.
    [Serializable]
    public sealed class GUISkin : ScriptableObject
    {
        // The font travels as an engine object: this assembly does not see the text module's Font.
        [SerializeField] Object m_Font;
        [SerializeField] GUIStyle m_box;
        [SerializeField] GUIStyle m_button;
        [SerializeField] GUIStyle m_toggle;
        [SerializeField] GUIStyle m_label;
        [SerializeField] GUIStyle m_textField;
        [SerializeField] GUIStyle m_textArea;
        [SerializeField] GUIStyle m_window;
        [SerializeField] GUIStyle[] m_CustomStyles;

        public Object font { get { return m_Font; } set { m_Font = value; if (GUI.s_Skin == this) MakeCurrent(); } }
        public GUIStyle box { get { return Ensure(ref m_box, "box"); } set { m_box = value; } }
        public GUIStyle button { get { return Ensure(ref m_button, "button"); } set { m_button = value; } }
        public GUIStyle toggle { get { return Ensure(ref m_toggle, "toggle"); } set { m_toggle = value; } }
        public GUIStyle label { get { return Ensure(ref m_label, "label"); } set { m_label = value; } }
        public GUIStyle textField { get { return Ensure(ref m_textField, "textfield"); } set { m_textField = value; } }
        public GUIStyle textArea { get { return Ensure(ref m_textArea, "textarea"); } set { m_textArea = value; } }
        public GUIStyle window { get { return Ensure(ref m_window, "window"); } set { m_window = value; } }
        public GUIStyle[] customStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; } }

        // The style of that name among the skin's own and custom styles; null when none.
        public GUIStyle FindStyle(string styleName)
        {
            foreach (GUIStyle style in new GUIStyle[] { box, button, toggle, label, textField, textArea, window })
                if (string.Equals(style.name, styleName, StringComparison.OrdinalIgnoreCase))
                    return style;
            if (m_CustomStyles != null)
                foreach (GUIStyle style in m_CustomStyles)
                    if (style != null && string.Equals(style.name, styleName, StringComparison.OrdinalIgnoreCase))
                        return style;
            return null;
        }

        // As FindStyle, with a warning and an empty style when there is none.
        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle style = FindStyle(styleName);
            if (style != null)
                return style;
            Debug.LogWarning("Unable to find style '" + styleName + "' in skin '" + name + "'");
            return GUIStyle.none;
        }

        // Styles without a font of their own use the skin's.
        internal void MakeCurrent()
        {
            GUIStyle.SetDefaultFontObject(m_Font);
        }

        // A skin made by a script starts with empty styles, named as the skin's own.
        static GUIStyle Ensure(ref GUIStyle style, string styleName)
        {
            if (style == null)
            {
                style = new GUIStyle();
                style.name = styleName;
            }
            return style;
        }
    }
}
