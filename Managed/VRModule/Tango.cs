using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using TovanEngine;

namespace TovanEngine.XR.Tango
{
    // The Tango device classes. This platform has no Tango service: connecting fails, every query
    // reports nothing and the base coordinate frame is always 11.
    public static class MeshReconstructionServer
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Internal_ClearMeshes(IntPtr server);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Internal_SetEnabled(IntPtr server, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(IntPtr server);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyThreaded(IntPtr server);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Internal_GetChangedSegments(IntPtr server, object onSegmentChanged);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Internal_GenerateSegmentAsync_Injected(IntPtr server, ref Vector3 gridIndex, object mesh, object collider,
            object onSegmentReady, bool provideNormals, bool provideColors, bool providePhysics);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Internal_GetEnabled(IntPtr server);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr Internal_GetNativeReconstructionContextPtr(IntPtr server);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int Internal_GetNumGenerationRequests(IntPtr server);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr Internal_Create_Injected(object self, ref Vector3 config, out int status);
    }

    public static class TangoInputTracking
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Internal_TryGetPoseAtTime(double time, int screenOrientation, int baseFrame, int targetFrame,
            out Vector3 position, out Quaternion rotation);
    }

    public static class TangoDevice
    {
        public static extern int baseCoordinateFrame
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int depthCameraRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool synchronizeFramerateWithColorCamera
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool isServiceConnected { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isServiceAvailable { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Connect(string[] keys, int[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Disconnect();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetRenderMode(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetBackgroundMaterial(Material material);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TryGetHorizontalFov(out float fovOut);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TryGetVerticalFov(out float fovOut);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TryGetLatestPointCloudInternal(List<Vector4> pointCloudData, out uint numPoints, out double timestamp);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool TryGetLatestImageDataInternal(List<byte> imageData, out int width, out int height, out double timestamp);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Internal_TryAcquireLatestImageBuffer(out IntPtr imageBuffer, out int width, out int height, out double timestamp);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Internal_TryAcquireLatestPointCloud(out IntPtr pointCloud, out uint numPoints, out double timestamp);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Internal_ReleasePointCloud(IntPtr pointCloud);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Internal_ReleaseImageBuffer(IntPtr imageBuffer);
    }
}
