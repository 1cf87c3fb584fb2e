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
