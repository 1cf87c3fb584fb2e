using System;
using System.Runtime.InteropServices;

namespace TovanEngine
{
    // The managed side of an engine object. The engine reads its first field to reach the
    // native object, so no field may come before it.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        internal IntPtr m_CachedPtr;

        public override bool Equals(object other)
        {
            return ReferenceEquals(this, other);
        }

        public override int GetHashCode()
        {
            return m_CachedPtr.GetHashCode();
        }
    }

    public class Component : Object
    {
    }

    public class Behaviour : Component
    {
    }

    public class MonoBehaviour : Behaviour
    {
    }

    public class ScriptableObject : Object
    {
    }
}
