using System;
using System.Reflection;
using TovanEngine;

namespace AudioBench
{
    // A script clip's reader that writes each value once, as the lightest real generator does.
    public static class ClipReader
    {
        public static void Attach(AudioClip clip)
        {
            typeof(AudioClip).GetField("m_PCMReaderCallback", BindingFlags.NonPublic | BindingFlags.Instance)
                .SetValue(clip, new AudioClip.PCMReaderCallback(Read));
        }

        private static void Read(float[] data)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = i * 0.001f;
        }
    }
}
