using System.Runtime.CompilerServices;
using TovanEngine;

namespace AudioBench
{
    // A source's volume set and read from a script, against the same loop through two internal
    // calls that do nothing: the difference is the receiver lookup and the setter and getter.
    public static class SourceVolume
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void NothingSet(AudioSource source, float value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float NothingGet(AudioSource source);

        public static float SetAndRead(AudioSource source, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                source.volume = 0.5f;
                sum += source.volume;
            }
            return sum;
        }

        public static float CallNothing(AudioSource source, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                NothingSet(source, 0.5f);
                sum += NothingGet(source);
            }
            return sum;
        }
    }
}
