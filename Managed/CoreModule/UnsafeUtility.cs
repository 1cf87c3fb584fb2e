using System;
using System.Runtime.CompilerServices;
using TovanEngine.Collections;

// Raw native memory, buffer guards and property-name ids for the scripts' native containers.
namespace TovanEngine
{
    public static unsafe partial class UnsafeUtility
    {
        // Null for an allocator other than Temp, TempJob and Persistent, and for a negative size.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr Malloc(long size, int alignment, Allocator allocator);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Free(IntPtr memory, Allocator allocator);
        // The regions must not overlap; a negative size copies nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void MemCpy(IntPtr destination, IntPtr source, long size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int SizeOfStruct(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LogError(string msg, string filename, int linenumber);

        public static int SizeOf<T>() where T : struct { return SizeOfStruct(typeof(T)); }
    }

    public static partial class PropertyNameUtils
    {
        public static PropertyName PropertyNameFromString(string name)
        {
            PropertyName result;
            PropertyNameFromString_Injected(name, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int PropertyNameFromString_Injected(string name, out PropertyName ret);
    }

    public partial struct PropertyName
    {
        public override int GetHashCode() { return id; }
    }

    public partial struct AtomicSafetyHandle
    {
        public static AtomicSafetyHandle Create()
        {
            AtomicSafetyHandle handle;
            Create_Injected(out handle);
            return handle;
        }

        public static void Release(AtomicSafetyHandle handle) { Release_Injected(ref handle); }
        public static void EnforceAllBufferJobsHaveCompletedAndRelease(AtomicSafetyHandle handle) { EnforceAllBufferJobsHaveCompletedAndRelease_Injected(ref handle); }
        public static void CheckReadAndThrowNoEarlyOut(AtomicSafetyHandle handle) { CheckReadAndThrowNoEarlyOut_Injected(ref handle); }
        public static void CheckWriteAndThrowNoEarlyOut(AtomicSafetyHandle handle) { CheckWriteAndThrowNoEarlyOut_Injected(ref handle); }
        public static void CheckDeallocateAndThrow(AtomicSafetyHandle handle) { CheckDeallocateAndThrow_Injected(ref handle); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PrepareUndisposable(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UseSecondaryVersion(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BumpSecondaryVersion(AtomicSafetyHandle handle);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Create_Injected(out AtomicSafetyHandle ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Release_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EnforceAllBufferJobsHaveCompletedAndRelease_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CheckReadAndThrowNoEarlyOut_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CheckWriteAndThrowNoEarlyOut_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CheckDeallocateAndThrow_Injected(ref AtomicSafetyHandle handle);
    }
}
