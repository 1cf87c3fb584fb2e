using System;

namespace TovanEngine
{
    // A font asset. A dynamic font renders the characters text asks for into its own texture;
    // when that texture is rebuilt every character's place in it changes, and the scripts that
    // keep texture coordinates hear of it through textureRebuilt.
    public sealed class Font : Object
    {
        public static event Action<Font> textureRebuilt;

        private Font()
        {
        }

        // Called by the engine once per outermost rebuild of a dynamic font's texture.
        private static void InvokeTextureRebuilt_Internal(Font font)
        {
            Action<Font> handlers = textureRebuilt;
            if (handlers != null)
                handlers(font);
        }
    }
}
