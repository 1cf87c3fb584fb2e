using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Screenshots of the game window, written as PNG files at the end of the frame.
    public static class ScreenCapture
    {
        // superSize renders the frame at that multiple of the screen resolution (0 or 1: as shown).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename, int superSize);

        public static void CaptureScreenshot(string filename)
        {
            CaptureScreenshot(filename, 0);
        }
    }
}
