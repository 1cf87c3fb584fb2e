using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // The start-up switch table, named by the handle the engine gave; an unknown handle sets
    // nothing.
    internal sealed partial class BootConfigData
    {
        readonly ulong m_Handle;

        BootConfigData(ulong handle) { m_Handle = handle; }

        static BootConfigData WrapBootConfigData(ulong handle) { return new BootConfigData(handle); }

        public void AddKey(string key) { Append(key, null); }
        public void Append(string key, string value) { Append(m_Handle, key, value); }
        public void Set(string key, string value) { Set(m_Handle, key, value); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Append(ulong handle, string key, string value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Set(ulong handle, string key, string value);
    }
}
