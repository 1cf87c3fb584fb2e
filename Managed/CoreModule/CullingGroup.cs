using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine
{
    public struct BoundingSphere
    {
        public Vector3 position;
        public float radius;

        public BoundingSphere(Vector3 pos, float rad) { position = pos; radius = rad; }
        public BoundingSphere(Vector4 packedSphere) { position = new Vector3(packedSphere.x, packedSphere.y, packedSphere.z); radius = packedSphere.w; }
    }

    // One change of a sphere's state: bit 7 visible, bits 0-6 its distance band.
    [StructLayout(LayoutKind.Sequential)]
    public struct CullingGroupEvent
    {
        const byte kIsVisibleMask = 1 << 7;
        const byte kDistanceMask = (1 << 7) - 1;

        int m_Index;
        byte m_PrevState;
        byte m_ThisState;

        public int index { get { return m_Index; } }
        public bool isVisible { get { return (m_ThisState & kIsVisibleMask) != 0; } }
        public bool wasVisible { get { return (m_PrevState & kIsVisibleMask) != 0; } }
        public bool hasBecomeVisible { get { return isVisible && !wasVisible; } }
        public bool hasBecomeInvisible { get { return !isVisible && wasVisible; } }
        public int currentDistance { get { return m_ThisState & kDistanceMask; } }
        public int previousDistance { get { return m_PrevState & kDistanceMask; } }

        internal CullingGroupEvent(int index, byte previous, byte current) { m_Index = index; m_PrevState = previous; m_ThisState = current; }
    }

    // Which spheres of a group the camera sees, and in which distance band each lies, recomputed at
    // every camera cull; the target camera's cull reports the changes to onStateChanged. The group
    // must be disposed from the main thread; after Dispose every call raises NullReferenceException.
    // Sequential: the runtime would otherwise put the delegate field first, where the engine keeps
    // its handle.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CullingGroup : IDisposable
    {
        // The engine's handle of the group (not an address); must stay the first field.
        internal IntPtr m_Ptr;
        StateChanged m_OnStateChanged;

        public delegate void StateChanged(CullingGroupEvent sphere);

        public CullingGroup() { Init(this); }

        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();

        public StateChanged onStateChanged { get { return m_OnStateChanged; } set { m_OnStateChanged = value; } }

        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Camera targetCamera { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingSpheres(BoundingSphere[] array);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingSphereCount(int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EraseSwapBack(int index);

        // Moves the last of the first size elements into index and shortens size by one.
        public static void EraseSwapBack<T>(int index, T[] myArray, ref int size)
        {
            size--;
            myArray[index] = myArray[size];
        }

        public int QueryIndices(bool visible, int[] result, int firstIndex) { return QueryIndices(visible, 0, CullingQueryOptions.IgnoreDistance, result, firstIndex); }
        public int QueryIndices(int distanceIndex, int[] result, int firstIndex) { return QueryIndices(false, distanceIndex, CullingQueryOptions.IgnoreVisibility, result, firstIndex); }
        public int QueryIndices(bool visible, int distanceIndex, int[] result, int firstIndex) { return QueryIndices(visible, distanceIndex, CullingQueryOptions.Normal, result, firstIndex); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsVisible(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetDistance(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingDistances(float[] distances);

        public void SetDistanceReferencePoint(Vector3 point) { INTERNAL_CALL_SetDistanceReferencePoint(this, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetDistanceReferencePoint(Transform transform);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int QueryIndices(bool visible, int distanceIndex, CullingQueryOptions options, int[] result, int firstIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetDistanceReferencePoint(CullingGroup self, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Init(object scripting);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void FinalizerFailure();

        // The engine hands over its events: an 8-byte record each, read field by field.
        static void SendEvents(CullingGroup cullingGroup, IntPtr eventsPtr, int count)
        {
            StateChanged handler = cullingGroup.m_OnStateChanged;
            if (handler == null)
                return;
            for (int i = 0; i < count; ++i)
            {
                IntPtr record = new IntPtr(eventsPtr.ToInt64() + 8 * i);
                handler(new CullingGroupEvent(Marshal.ReadInt32(record), Marshal.ReadByte(record, 4), Marshal.ReadByte(record, 5)));
            }
        }

        enum CullingQueryOptions
        {
            Normal = 0,
            IgnoreVisibility = 1,
            IgnoreDistance = 2,
        }
    }
}
