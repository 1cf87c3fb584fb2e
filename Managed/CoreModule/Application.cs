using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public static partial class Application
    {
        public static extern string streamingAssetsPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();

        static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread) {}
        static void CallLowMemory() {}
        static void InvokeOnBeforeRender() {}
    }
}
