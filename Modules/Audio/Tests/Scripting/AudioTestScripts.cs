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
            string after = reset + "," + AudioSettings.GetConfiguration().dspBufferSize + "," + AudioSettings.outputSampleRate;
            AudioSettings.SetDSPBufferSize(1024, 4);
            AudioSettings.GetDSPBufferSize(out length, out count);
            return before + "|" + after + "|" + AudioSettings.GetConfiguration().dspBufferSize + "," + length;
        }
    }

    // A script filter that halves its block and records what it was handed.
    public class HalvingFilter : MonoBehaviour
    {
        public static int s_Calls;
        public static int s_Overlaps;
        public static string s_Blocks = "";
        private static int s_Inside;
        private static float[] s_FirstArray;
        public static bool s_SameArray = true;

        void OnAudioFilterRead(float[] data, int channels)
        {
            if (System.Threading.Interlocked.Increment(ref s_Inside) > 1)
                System.Threading.Interlocked.Increment(ref s_Overlaps);
            if (s_FirstArray == null)
                s_FirstArray = data;
            else if (s_FirstArray != data)
                s_SameArray = false;
            s_Calls++;
            s_Blocks += data.Length + "x" + channels + ";";
            for (int i = 0; i < data.Length; ++i)
                data[i] *= 0.5f;
            System.Threading.Interlocked.Decrement(ref s_Inside);
        }

        public static string Blocks() { return s_Blocks; }
        public static int Calls() { return s_Calls; }
        public static int Overlaps() { return s_Overlaps; }
        public static bool SameArray() { return s_SameArray; }
        // The shared array's length as a script sees it between blocks.
        public static int ArrayLength() { return s_FirstArray == null ? -1 : s_FirstArray.Length; }
        public static void Clear() { s_Blocks = ""; s_Calls = 0; }
    }

    // A script filter that scribbles over its block and then throws.
    public class ThrowingFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = 7.0f;
            throw new InvalidOperationException("the filter failed");
        }
    }

    // A script filter that makes a steady level of its own, whatever it is given.
    public class LevelFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = 0.25f;
        }
    }
}

namespace AudioTests
{
    // A script clip's reader and position callbacks, set on a clip the engine made: the reader
    // writes a ramp that continues from call to call, or throws; both record what they were given.
    public static class ScriptClips
    {
        private static bool s_Throw;
        private static int s_Next;
        private static string s_Reads = "";
        private static string s_Positions = "";

        public static void Attach(AudioClip clip)
        {
            System.Reflection.BindingFlags flags = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
            typeof(AudioClip).GetField("m_PCMReaderCallback", flags).SetValue(clip, new AudioClip.PCMReaderCallback(Read));
            typeof(AudioClip).GetField("m_PCMSetPositionCallback", flags).SetValue(clip, new AudioClip.PCMSetPositionCallback(SetPosition));
        }

        public static void Reset(bool throwing)
        {
            s_Throw = throwing;
            s_Next = 0;
            s_Reads = "";
            s_Positions = "";
        }

        public static float Ramp(int index)
        {
            return (index % 1000) / 1000.0f;
        }

        private static void Read(float[] data)
        {
            s_Reads += data.Length + ";";
            if (s_Throw)
                throw new InvalidOperationException("the reader failed");
            for (int i = 0; i < data.Length; i++)
                data[i] = Ramp(s_Next++);
        }

        private static void SetPosition(int position)
        {
            s_Positions += position + ";";
        }

        public static string Reads()
        {
            return s_Reads;
        }

        public static string Positions()
        {
            return s_Positions;
        }
    }
}
