using System;
using TovanEngine;

namespace AudioTests
{
    // A script listening to the audio configuration notification.
    public static class ConfigurationListener
    {
        private static string s_Log = "";

        public static void Listen()
        {
            AudioSettings.OnAudioConfigurationChanged += deviceWasChanged => s_Log += "changed:" + deviceWasChanged + ";";
        }

        public static void ListenAndThrow()
        {
            AudioSettings.OnAudioConfigurationChanged += deviceWasChanged => { throw new InvalidOperationException("the listener failed"); };
        }

        public static string Log()
        {
            return s_Log;
        }
    }
}
