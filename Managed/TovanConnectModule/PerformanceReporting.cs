using System.Runtime.CompilerServices;

namespace TovanEngine.Analytics
{
    // The game's switch for its performance reports (scene loads and frame times; the start-up
    // report goes out whatever it says). Without the performance manager it reads false.
    public static class PerformanceReporting
    {
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
