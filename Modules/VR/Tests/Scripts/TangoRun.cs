// The Tango device classes on a platform without the service: connecting fails, every query
// reports nothing, settings are taken without effect and the base coordinate frame stays 11.
using System;
using System.Collections.Generic;
using TovanEngine;
using TovanEngine.XR.Tango;

public class TangoRun : MonoBehaviour
{
    void Start()
    {
        Debug.Log("tango connect: " + TangoDevice.Connect(new string[] { "depth" }, new int[] { 1 }));
        float horizontal, vertical;
        bool hasHorizontal = TangoDevice.TryGetHorizontalFov(out horizontal);
        bool hasVertical = TangoDevice.TryGetVerticalFov(out vertical);
        Debug.Log("tango fov: " + hasHorizontal + " " + hasVertical);
        uint points;
        double timestamp;
        int width, height;
        IntPtr buffer;
        Debug.Log("tango point cloud: " + TangoDevice.TryGetLatestPointCloudInternal(new List<Vector4>(), out points, out timestamp) + " "
            + TangoDevice.Internal_TryAcquireLatestPointCloud(out buffer, out points, out timestamp));
        Debug.Log("tango image: " + TangoDevice.TryGetLatestImageDataInternal(new List<byte>(), out width, out height, out timestamp) + " "
            + TangoDevice.Internal_TryAcquireLatestImageBuffer(out buffer, out width, out height, out timestamp));
        Debug.Log("tango service: " + TangoDevice.isServiceConnected + " " + TangoDevice.isServiceAvailable);
        TangoDevice.depthCameraRate = 5;
        TangoDevice.synchronizeFramerateWithColorCamera = true;
        TangoDevice.baseCoordinateFrame = 3;
        TangoDevice.SetRenderMode(1);
        TangoDevice.SetBackgroundMaterial(null);
        TangoDevice.Internal_ReleasePointCloud(IntPtr.Zero);
        TangoDevice.Internal_ReleaseImageBuffer(IntPtr.Zero);
        TangoDevice.Disconnect();
        Debug.Log("tango settings: " + TangoDevice.depthCameraRate + " " + TangoDevice.synchronizeFramerateWithColorCamera + " "
            + TangoDevice.baseCoordinateFrame);
        Vector3 position;
        Quaternion rotation;
        Debug.Log("tango pose: " + TangoInputTracking.Internal_TryGetPoseAtTime(0.0, 0, 0, 1, out position, out rotation));
        Vector3 config = Vector3.zero;
        int status;
        IntPtr server = MeshReconstructionServer.Internal_Create_Injected(this, ref config, out status);
        MeshReconstructionServer.Internal_SetEnabled(server, true);
        MeshReconstructionServer.Internal_ClearMeshes(server);
        MeshReconstructionServer.Internal_GetChangedSegments(server, null);
        MeshReconstructionServer.Internal_GenerateSegmentAsync_Injected(server, ref config, null, null, null, true, true, true);
        Debug.Log("tango reconstruction: " + (server == IntPtr.Zero) + " " + MeshReconstructionServer.Internal_GetEnabled(server) + " "
            + (MeshReconstructionServer.Internal_GetNativeReconstructionContextPtr(server) == IntPtr.Zero) + " "
            + MeshReconstructionServer.Internal_GetNumGenerationRequests(server));
        MeshReconstructionServer.DestroyThreaded(server);
        MeshReconstructionServer.Destroy(server);
    }
}
