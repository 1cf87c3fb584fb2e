using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // The kind of a cluster input: what its device is asked for, or Custom for values that only
    // scripts set.
    public enum ClusterInputType
    {
        Button = 0,
        Axis = 1,
        Tracker = 2,
        Custom = 3,
    }

    // Inputs every node of a cluster reads alike: the master reads them from their devices once
    // per frame and sends the values to the slaves in its frame state. Outside a cluster the
    // player reads the devices itself.
    public static class ClusterInput
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxis(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButton(string name);

        public static Vector3 GetTrackerPosition(string name)
        {
            Vector3 position;
            INTERNAL_CALL_GetTrackerPosition(name, out position);
            return position;
        }

        public static Quaternion GetTrackerRotation(string name)
        {
            Quaternion rotation;
            INTERNAL_CALL_GetTrackerRotation(name, out rotation);
            return rotation;
        }

        // The setters change only inputs of kind Custom.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAxis(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetButton(string name, bool value);
        public static void SetTrackerPosition(string name, Vector3 value) { INTERNAL_CALL_SetTrackerPosition(name, ref value); }
        public static void SetTrackerRotation(string name, Quaternion value) { INTERNAL_CALL_SetTrackerRotation(name, ref value); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool AddInput(string name, string deviceName, string serverUrl, int index, ClusterInputType type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool EditInput(string name, string deviceName, string serverUrl, int index, ClusterInputType type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CheckConnectionToServer(string name);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTrackerPosition(string name, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTrackerRotation(string name, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTrackerPosition(string name, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTrackerRotation(string name, ref Quaternion value);
    }
}
