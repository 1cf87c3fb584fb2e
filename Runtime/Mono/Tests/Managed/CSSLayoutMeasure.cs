using System;

// In a test build of the core module, in place of its empty measure callback: a text-like leaf of
// 120 units in lines 10 high, wrapped to the width it may use. A leaf offered exactly 13 wide
// writes its size and then throws, so the native side must drop what was written.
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
        static unsafe void CSSNodeMeasureInvoke(IntPtr node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode,
            IntPtr returnValueAddress)
        {
            MeasureProbe.calls++;
            MeasureProbe.lastNode = node.ToInt64();
            float used = widthMode == CSSMeasureMode.Undefined ? 120f : widthMode == CSSMeasureMode.Exactly ? width : Math.Min(120f, width);
            float* size = (float*)returnValueAddress;
            size[0] = used;
            size[1] = 10f * (float)Math.Ceiling(120f / used);
            if (widthMode == CSSMeasureMode.Exactly && width == 13f)
                throw new InvalidOperationException("the measure failed");
        }
    }

    public static class MeasureProbe
    {
        internal static int calls;
        internal static long lastNode;
        public static int Calls() { return calls; }
        public static long LastNode() { return lastNode; }
    }
}
