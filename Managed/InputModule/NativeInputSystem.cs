using System;
using System.Runtime.CompilerServices;

namespace TovanEngineInternal.Input
{
    // The script side's door to the native input system. The player answers the calls with
    // nothing or zero; the notifications are the managed input system's to handle.
    public static partial class NativeInputSystem
    {
        public static Action<int, string> onDeviceDiscovered;
        public static Action<int, IntPtr> onEvents;
        public static Action<int> onUpdate;

        public static extern double zeroEventTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SendInput(int deviceId, IntPtr data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long SendOutput(int deviceId, int type, int sizeInBytes, IntPtr data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetDeviceConfiguration(int deviceId);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetControlConfiguration(int deviceId, int controlIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetPollingFrequencyInternal(float hertz);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SendEvents();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Update(int updateType);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ReportNewInputDevice(string descriptor);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReportInputDeviceDisconnect(int nativeDeviceId);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReportInputDeviceReconnect(int nativeDeviceId);

        public static void SetPollingFrequency(float hertz)
        {
            SetPollingFrequencyInternal(hertz);
        }

        internal static bool HasDeviceDiscoveredHandler()
        {
            return onDeviceDiscovered != null;
        }

        internal static void NotifyDeviceDiscovered(NativeInputDeviceInfo info)
        {
            if (onDeviceDiscovered != null)
                onDeviceDiscovered(info.deviceId, info.layoutJson);
        }

        internal static void NotifyEvents(int eventCount, IntPtr eventData)
        {
            if (onEvents != null)
                onEvents(eventCount, eventData);
        }

#if !WITHOUT_NOTIFY_UPDATE
        internal static void NotifyUpdate(NativeInputUpdateType updateType)
        {
            if (onUpdate != null)
                onUpdate((int)updateType);
        }
#endif
    }

    public struct NativeInputDeviceInfo
    {
        public int deviceId;
        public string layoutJson;
    }

    public enum NativeInputUpdateType
    {
        Dynamic = 1,
        Fixed = 2,
        BeforeRender = 4,
        Editor = 8,
    }
}
