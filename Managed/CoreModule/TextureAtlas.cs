using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public partial class Texture2D
    {
        // Lays the sizes out on one atlasSize × atlasSize page; false, with results unchanged,
        // when they need more than one page. The rectangles are in pixels.
        public static bool GenerateAtlas(Vector2[] sizes, int padding, int atlasSize, List<Rect> results)
        {
            return GenerateAtlasInternal(sizes, padding, atlasSize, results);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern static bool GenerateAtlasInternal(Vector2[] sizes, int padding, int atlasSize, object results);
    }
}
