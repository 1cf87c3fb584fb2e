using TovanEngine;

namespace TextRenderingTests
{
    // Counts the texture rebuilds scripts hear of.
    public static class RebuildCounter
    {
        private static int s_Count;
        private static string s_Names = "";

        public static void Listen()
        {
            s_Count = 0;
            s_Names = "";
            Font.textureRebuilt += OnRebuilt;
        }

        public static void Stop()
        {
            Font.textureRebuilt -= OnRebuilt;
        }

        public static int Count()
        {
            return s_Count;
        }

        public static string Names()
        {
            return s_Names;
        }

        private static void OnRebuilt(Font font)
        {
            ++s_Count;
            s_Names += font.name + ";";
        }
    }
}

namespace TextRenderingTests
{
    using System.Collections.Generic;

    // The text classes as scripts see them; each result is one "name=value" item.
    public static class TextChecks
    {
        public static string Run(Font font)
        {
            string log = "";
            TextGenerator generator = new TextGenerator();
            log += "before=" + generator.vertexCount + ";";
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            settings.color = new Color(1, 1, 1, 1);
            settings.fontSize = 16;
            settings.scaleFactor = 1.0f;
            settings.lineSpacing = 1.0f;
            settings.richText = true;
            settings.generationExtents.x = 1000;
            settings.generationExtents.y = 1000;
            settings.pivot.x = 0.5f;
            settings.pivot.y = 0.5f;
            generator.Populate("Hello", settings);
            log += "after=" + generator.vertexCount + ";";
            List<UIVertex> vertices = new List<UIVertex>(100);
            System.Reflection.FieldInfo items = typeof(List<UIVertex>).GetField("_items", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            System.Reflection.FieldInfo version = typeof(List<UIVertex>).GetField("_version", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            object arrayBefore = items.GetValue(vertices);
            int versionBefore = (int)version.GetValue(vertices);
            generator.GetVertices(vertices);
            log += "listed=" + vertices.Count + ";";
            log += "reused=" + ReferenceEquals(arrayBefore, items.GetValue(vertices)) + ";";
            log += "version=" + ((int)version.GetValue(vertices) - versionBefore) + ";";
            generator.Dispose();
            try
            {
                int count = generator.vertexCount;
                log += "disposed=" + count + ";";
            }
            catch (System.NullReferenceException e)
            {
                log += "disposed=" + e.Message + ";";
            }
            log += "lineHeight=" + font.lineHeight + ";";
            log += "dynamic=" + font.dynamic + ";";
            GameObject go = new GameObject("Label");
            GUIText text = go.AddComponent<GUIText>();
            text.font = font;
            text.color = new Color(2, -1, 0.5f, 1);
            Color c = text.color;
            log += "color=" + (int)System.Math.Round(c.r * 255) + "," + (int)System.Math.Round(c.g * 255) + "," + (int)System.Math.Round(c.b * 255) + "," + (int)System.Math.Round(c.a * 255) + ";";
            Material first = text.material;
            log += "material=" + (first != null && first != font.material && text.material == first) + ";";
            return log;
        }
    }
}
