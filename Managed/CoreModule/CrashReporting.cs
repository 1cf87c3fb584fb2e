using System.Runtime.CompilerServices;

namespace TovanEngine.Windows
{
    // This player keeps no crash reports: the folder is empty text.
    public static partial class CrashReporting
    {
        public static extern string crashReportFolder { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
