using System;
using System.Runtime.CompilerServices;
using TovanEngine;

namespace TovanEngine.XR
{
    public enum TrackingSpaceType
    {
        Stationary = 0,
        RoomScale = 1,
    }

    public enum UserPresenceState
    {
        Unsupported = -1,
        NotPresent = 0,
        Present = 1,
        Unknown = 2,
    }

    // The loaded device itself. Without one: not present, presence unsupported, empty names.
    public static class XRDevice
    {
        public static extern bool isPresent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern UserPresenceState userPresence { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string family { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string model { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float refreshRate { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float fovZoomFactor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern TrackingSpaceType GetTrackingSpaceType();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetTrackingSpaceType(TrackingSpaceType trackingSpaceType);

        public static IntPtr GetNativePtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativePtr(out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativePtr(out IntPtr value);

        // The camera keeps its own pose instead of following the head.
        public static void DisableAutoXRCameraTracking(Camera camera, bool disabled)
        {
            DisableAutoXRCameraTrackingInternal(camera, disabled);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void DisableAutoXRCameraTrackingInternal(Camera camera, bool disabled);
    }

    // The provider's frame statistics; false while it does not report one.
    public static class XRStats
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TryGetGPUTimeLastFrame(out float gpuTimeLastFrame);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TryGetDroppedFrameCount(out int droppedFrameCount);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TryGetFramePresentCount(out int framePresentCount);
    }
}
