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

    internal static class DebugLogHandler
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string message, Object context);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LogException(System.Exception exception, Object context);
    }

    public static class Debug
    {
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
}
