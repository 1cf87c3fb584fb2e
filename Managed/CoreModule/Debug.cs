using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    }

    internal static partial class DebugLogHandler
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string message, Object context);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LogException(System.Exception exception, Object context);
    }

    public static partial class Debug
    {
        public static extern bool isDebugBuild { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool developerConsoleVisible { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Break();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DebugBreak();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearDeveloperConsole();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void OpenConsoleFile();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern object GetDiagnosticSwitch(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetDiagnosticSwitch(string name, object value, bool setPersistent);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void GetDiagnosticSwitches();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawLine(ref Vector3 start, ref Vector3 end, ref Color color, float duration, bool depthTest);

        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration = 0.0f, bool depthTest = true)
        {
            INTERNAL_CALL_DrawLine(ref start, ref end, ref color, duration, depthTest);
        }

        public static void LogAssertion(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Assert, message != null ? message.ToString() : "Null", null);
        }

        public static void Log(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Log, message != null ? message.ToString() : "Null", null);
        }

        public static void Log(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Log, message != null ? message.ToString() : "Null", context);
        }

        public static void LogWarning(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, message != null ? message.ToString() : "Null", null);
        }

        public static void LogException(System.Exception exception)
        {
            DebugLogHandler.Internal_LogException(exception, null);
        }

        public static void LogError(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Error, message != null ? message.ToString() : "Null", null);
        }
    }

    // Text straight into the player log, without a log record.
    internal static partial class TovanLogWriter
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WriteStringToTovanLog(string s);
    }
}
