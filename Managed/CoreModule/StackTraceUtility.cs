using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace TovanEngine
{
    // Stack traces in the form the engine's log reads: one frame per line, the script location
    // as "(at file:line)".
    public static partial class StackTraceUtility
    {
        static string s_ProjectFolder = "";

        internal static void SetProjectFolder(string folder)
        {
            s_ProjectFolder = folder != null ? folder.Replace('\\', '/') : "";
        }

        public static string ExtractStackTrace()
        {
            return FormatTrace(new StackTrace(1, true));
        }

        internal static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            return oldString ?? "";
        }

        internal static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            Exception exception = (Exception)exceptionObject;
            message = exception.GetType().Name + (string.IsNullOrEmpty(exception.Message) ? "" : ": " + exception.Message);
            StringBuilder trace = new StringBuilder();
            for (Exception current = exception; current != null; current = current.InnerException)
            {
                if (current != exception)
                    trace.Append("Rethrow as ").Append(current.GetType().Name).Append(": ").Append(current.Message).Append('\n');
                trace.Append(FormatTrace(new StackTrace(current, true)));
            }
            stackTrace = trace.ToString();
        }

        static string FormatTrace(StackTrace stack)
        {
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < stack.FrameCount; ++i)
            {
                StackFrame frame = stack.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type type = method.DeclaringType;
                if (type != null)
                    text.Append(type.FullName).Append(':');
                text.Append(method.Name).Append('(');
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; ++p)
                {
                    if (p != 0)
                        text.Append(", ");
                    text.Append(parameters[p].ParameterType.Name);
                }
                text.Append(')');
                string file = frame.GetFileName();
                if (!string.IsNullOrEmpty(file))
                {
                    file = file.Replace('\\', '/');
                    if (s_ProjectFolder.Length != 0 && file.StartsWith(s_ProjectFolder, StringComparison.Ordinal))
                        file = file.Substring(s_ProjectFolder.Length);
                    text.Append(" (at ").Append(file).Append(':').Append(frame.GetFileLineNumber()).Append(')');
                }
                text.Append('\n');
            }
            return text.ToString();
        }
    }
}
