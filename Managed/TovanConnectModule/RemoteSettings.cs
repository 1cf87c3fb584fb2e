using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // Settings the game's remote configuration delivers ("prefs"). Values keep their JSON kind:
    // GetInt answers only for integers, GetFloat only for numbers written with a fraction or an
    // exponent; any other kind, or a missing key, gives the default.
    public static class RemoteSettings
    {
        public delegate void UpdatedEventHandler();

        // Raised on the main thread each time a new configuration has replaced the settings.
        public static event UpdatedEventHandler Updated;

        static void CallOnUpdate()
        {
            UpdatedEventHandler handler = Updated;
            if (handler != null)
                handler();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ForceUpdate();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetInt(string key, int defaultValue);
        public static int GetInt(string key) { return GetInt(key, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetFloat(string key, float defaultValue);
        public static float GetFloat(string key) { return GetFloat(key, 0.0f); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetString(string key, string defaultValue);
        public static string GetString(string key) { return GetString(key, ""); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetBool(string key, bool defaultValue);
        public static bool GetBool(string key) { return GetBool(key, false); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasKey(string key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetCount();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] GetKeys();
    }
}
