using System;
using System.IO;
using System.Runtime.InteropServices;

namespace TovanEngine
{
    // The engine reads a script's Stream as a file through these; results go to the native
    // address given last.
    internal static partial class ManagedStreamHelpers
    {
        internal static void ValidateLoadFromStream(Stream stream)
        {
            if (stream == null)
                throw new ArgumentNullException("ManagedStream object must be non-null", "stream");
            if (!stream.CanRead)
                throw new ArgumentException("ManagedStream object must be readable (stream.CanRead must return true)", "stream");
            if (!stream.CanSeek)
                throw new ArgumentException("ManagedStream object must be seekable (stream.CanSeek must return true)", "stream");
        }

        static void ManagedStreamRead(byte[] buffer, int offset, int count, Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            ValidateLoadFromStream(stream);
            Marshal.WriteInt32(returnValueAddress, stream.Read(buffer, offset, count));
        }

        static void ManagedStreamSeek(long offset, SeekOrigin origin, Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            ValidateLoadFromStream(stream);
            Marshal.WriteInt64(returnValueAddress, stream.Seek(offset, origin));
        }

        static void ManagedStreamLength(Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            ValidateLoadFromStream(stream);
            Marshal.WriteInt64(returnValueAddress, stream.Length);
        }
    }
}
