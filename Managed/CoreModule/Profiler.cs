using System.Runtime.CompilerServices;

namespace TovanEngine.Profiling
{
    // This player records no profiling samples: the sampling calls do nothing; the memory totals
    // are real.
    public static partial class Profiler
    {
        public static extern bool supported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool enableBinaryLog { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string logFile { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int maxNumberOfSamplesPerFrame { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern uint usedHeapSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern long usedHeapSizeLong { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddFramesFromFile(string file);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginSample(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void BeginSampleOnly(string name, Object targetObject);

        public static void BeginSample(string name, Object targetObject)
        {
            BeginSampleOnly(name, targetObject);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndSample();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetRuntimeMemorySizeLong(Object o);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetMonoHeapSizeLong();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetMonoUsedSizeLong();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetTempAllocatorRequestedSize(uint size);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTempAllocatorSize();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetTotalAllocatedMemoryLong();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetTotalUnusedReservedMemoryLong();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetTotalReservedMemoryLong();
    }

    public partial class Sampler
    {
        internal System.IntPtr m_Ptr;

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Recorder GetRecorderInternal();

        public Recorder GetRecorder()
        {
            return GetRecorderInternal();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Sampler GetSamplerInternal(string name);

        public static Sampler Get(string name)
        {
            return GetSamplerInternal(name);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string[] GetSamplerNamesInternal();
    }

    public sealed partial class CustomSampler : Sampler
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern CustomSampler CreateInternal(string name);

        public static CustomSampler Create(string name)
        {
            return CreateInternal(name);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Begin();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void BeginWithObject(Object targetObject);

        public void Begin(Object targetObject)
        {
            BeginWithObject(targetObject);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void End();
    }

    public sealed partial class Recorder
    {
        internal System.IntPtr m_Ptr;

        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern long elapsedNanoseconds { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int sampleBlockCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DisposeNative();
    }
}
