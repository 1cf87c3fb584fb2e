using System;

// The managed end of the layout nodes' measure callback. This player hands no layout node to
// scripts, so no node has a managed measure function and the size stays (0, 0). Kept in a file of
// its own so that a test build of the core module can put a measuring one in its place.
namespace TovanEngine.CSSLayout
{
    internal enum CSSMeasureMode
    {
        Undefined = 0,
        Exactly = 1,
        AtMost = 2,
    }

    internal static partial class Native
    {
        static void CSSNodeMeasureInvoke(IntPtr node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode,
            IntPtr returnValueAddress) {}
    }
}
