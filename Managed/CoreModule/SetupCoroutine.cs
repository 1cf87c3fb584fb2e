using System;
using System.Collections;
using System.Reflection;
using System.Runtime.InteropServices;

namespace TovanEngine
{
    // Steps coroutines and calls script members by name for the engine.
    internal static partial class SetupCoroutine
    {
        static void InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            Marshal.WriteByte(returnValueAddress, (byte)(enumerator.MoveNext() ? 1 : 0));
        }

        static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] arguments = variable != null ? new object[] { variable } : null;
            return behaviour.GetType().InvokeMember(name,
                BindingFlags.InvokeMethod | BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance, null, behaviour, arguments, null, null, null);
        }
    }
}
