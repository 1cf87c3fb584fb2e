using System.Runtime.CompilerServices;

namespace TovanEngine.CrashReportHandler
{
    // Whether the game's script exceptions are reported. The switch belongs to the running
    // reporter: without one it reads false and a write is not kept.
    public static class CrashReportHandler
    {
        public static extern bool enableCaptureExceptions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
