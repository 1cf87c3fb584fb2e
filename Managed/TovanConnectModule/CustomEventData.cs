using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine.Analytics
{
    // A custom analytics event: a name and named values, sent through a TovanAnalyticsHandler as
    // often as wanted. Values are only added; a name already present keeps its first value (the
    // Add call answers false).
    [StructLayout(LayoutKind.Sequential)]
    public class CustomEventData : IDisposable
    {
        internal IntPtr m_Ptr;

        public CustomEventData(string name) { InternalCreate(name); }
        ~CustomEventData() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalCreate(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalDestroy();

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddString(string key, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddBool(string key, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddChar(string key, char value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddByte(string key, byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddSByte(string key, sbyte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddInt16(string key, short value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddUInt16(string key, ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddInt32(string key, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddUInt32(string key, uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddInt64(string key, long value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddUInt64(string key, ulong value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddDouble(string key, double value);
    }
}
