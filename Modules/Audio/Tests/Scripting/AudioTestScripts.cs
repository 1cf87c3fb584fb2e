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

    // What a script reads and changes of the audio settings, as one line of text.
    public static class SettingsScript
    {
        public static string ReadAndReset()
        {
            AudioConfiguration configuration = AudioSettings.GetConfiguration();
            int length, count;
            AudioSettings.GetDSPBufferSize(out length, out count);
            string before = configuration.sampleRate + "," + configuration.dspBufferSize + "," + AudioSettings.outputSampleRate + "," + length +
                            "," + AudioSettings.speakerMode + "," + (AudioSettings.dspTime >= 0) + "," + AudioSettings.GetSpatializerPluginName().Length;
            configuration.dspBufferSize = 512;
            bool reset = AudioSettings.Reset(configuration);
            AudioSettings.outputSampleRate = 24000;
            return before + "|" + reset + "," + AudioSettings.GetConfiguration().dspBufferSize + "," + AudioSettings.outputSampleRate;
        }
    }
}
