// A game that drives a scripted VR provider through its exports and checks what the engine makes
// of it: the head pose moves the camera from the pose the scene gave it, the provider's
// controllers become joysticks whose buttons reach the keys, and nodes that arrive, lose tracking
// and leave reach the tracking events, and eyes reported as nodes place the eye views.
// VRNoDeviceAnswers checks what the same calls answer without a device.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using TovanEngine;
using TovanEngine.XR;
using TovanEngine.Experimental.XR;
using TovanEngine.Internal.VR;

static class ScriptedVR
{
    [DllImport("ScriptedVRProvider")] public static extern void ScriptedVRSetNodeCount(int count);
    [DllImport("ScriptedVRProvider")] public static extern void ScriptedVRSetNode(int slot, ulong id, int type, int tracked, float px, float py, float pz, float rx, float ry, float rz, float rw);
    [DllImport("ScriptedVRProvider")] public static extern void ScriptedVRSetControllerCount(int count);
    [DllImport("ScriptedVRProvider")] public static extern void ScriptedVRSetController(int slot, string name);
    [DllImport("ScriptedVRProvider")] public static extern void ScriptedVRSetButton(int slot, int button, int value);
    [DllImport("ScriptedVRProvider")] public static extern int ScriptedVRNodeReads();

    public const ulong kHead = 100;

    public static void Head(int slot)
    {
        ScriptedVRSetNode(slot, kHead, (int)XRNode.CenterEye, 1, 0.0f, 1.7f, 0.1f, 0.0f, 0.0f, 0.0f, 1.0f);
    }

    public static void Controller(int slot, ulong id, bool tracked)
    {
        ScriptedVRSetNode(slot, id, (int)XRNode.GameController, tracked ? 1 : 0, 0.2f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f, 1.0f);
    }

    public static string F(Vector3 v)
    {
        return "(" + v.x.ToString("0.00") + ", " + v.y.ToString("0.00") + ", " + v.z.ToString("0.00") + ")";
    }
}

public class VRTrackingRun : MonoBehaviour
{
    static void OnEvent(string kind, XRNodeState state)
    {
        // The head's own arrival is not part of what this run checks.
        if (state.uniqueID != ScriptedVR.kHead)
            Debug.Log("event " + kind + " " + state.uniqueID + " tracked " + state.tracked);
    }

    static string Names()
    {
        return "[" + string.Join(", ", Input.GetJoystickNames()) + "]";
    }

    static void LogKeys(string when)
    {
        Debug.Log(when + ": joystick 2 button 3 " + Input.GetKey("joystick 2 button 3") + ", joystick button 3 " + Input.GetKey("joystick button 3"));
    }

    IEnumerator Start()
    {
        InputTracking.nodeAdded += s => OnEvent("NodeAdded", s);
        InputTracking.nodeRemoved += s => OnEvent("NodeRemoved", s);
        InputTracking.trackingAcquired += s => OnEvent("TrackingAcquired", s);
        InputTracking.trackingLost += s => OnEvent("TrackingLost", s);
        // Tracking already holds the camera: stopping rendering gives it back its scene pose, and
        // the pose it has when rendering starts again is the one tracking starts from. The camera
        // then sits under a parent at (1, 0, 0) turned 90 degrees about y, 0.5 ahead of it.
        XRSettings.enabled = false;
        Debug.Log("stopped, camera local " + ScriptedVR.F(transform.localPosition));
        GameObject parent = new GameObject("Rig");
        parent.transform.position = new Vector3(1, 0, 0);
        parent.transform.rotation = Quaternion.AngleAxis(90.0f, new Vector3(0, 1, 0));
        transform.SetParent(parent.transform, false);
        transform.localPosition = new Vector3(0, 0, 0.5f);
        XRSettings.enabled = true;
        Debug.Log("device " + XRSettings.loadedDeviceName + ", model " + XRDevice.model + ", active " + XRSettings.isDeviceActive);

        ScriptedVR.Head(0);
        ScriptedVR.Controller(1, 7, true);
        ScriptedVR.ScriptedVRSetNodeCount(2);
        ScriptedVR.ScriptedVRSetController(0, "OpenVR Controller - Left");
        ScriptedVR.ScriptedVRSetController(1, "OpenVR Controller - Right");
        ScriptedVR.ScriptedVRSetButton(1, 3, 0);
        ScriptedVR.ScriptedVRSetControllerCount(2);
        yield return null;
        Debug.Log("joysticks " + Names());
        Debug.Log("camera local " + ScriptedVR.F(transform.localPosition) + ", world " + ScriptedVR.F(transform.position));
        Debug.Log("head " + ScriptedVR.F(InputTracking.GetLocalPosition(XRNode.CenterEye)));
        List<XRNodeState> states = new List<XRNodeState>();
        int readsBefore = ScriptedVR.ScriptedVRNodeReads();
        InputTracking.GetNodeStates(states);
        InputTracking.GetNodeStates(states);
        Vector3 controller;
        states[1].TryGetPosition(out controller);
        Debug.Log("node states " + states.Count + ": " + states[0].nodeType + ", " + states[1].nodeType + " at " + ScriptedVR.F(controller)
                  + "; provider reads during the calls " + (ScriptedVR.ScriptedVRNodeReads() - readsBefore));
        Debug.Log("node 7 is named '" + InputTracking.GetNodeName(7) + "', node 5 " + (InputTracking.GetNodeName(5) == null ? "has no name" : "has a name"));

        ScriptedVR.ScriptedVRSetButton(1, 3, 1);
        yield return null;
        LogKeys("pressed");
        yield return null;
        LogKeys("held");
        ScriptedVR.ScriptedVRSetButton(1, 3, 0);
        yield return null;
        LogKeys("released");

        ScriptedVR.Controller(1, 7, false);
        yield return null;
        ScriptedVR.ScriptedVRSetNodeCount(1);
        yield return null;
        ScriptedVR.Controller(1, 7, true);
        ScriptedVR.ScriptedVRSetNodeCount(2);
        yield return null;
        // Node 7 leaves in the frame node 8 arrives.
        ScriptedVR.Controller(1, 8, false);
        yield return null;

        // A controller no longer reported keeps its joystick number.
        ScriptedVR.ScriptedVRSetControllerCount(1);
        yield return null;
        Debug.Log("one controller " + Names());
        ScriptedVR.ScriptedVRSetControllerCount(2);
        yield return null;
        Debug.Log("both again " + Names());

        // Eyes reported as nodes 7 cm apart around the head: each eye's view sits at its tracked
        // place beside the camera, not half the camera's stereo separation to each side.
        ScriptedVR.ScriptedVRSetNode(2, 201, (int)XRNode.LeftEye, 1, -0.035f, 1.7f, 0.1f, 0.0f, 0.0f, 0.0f, 1.0f);
        ScriptedVR.ScriptedVRSetNode(3, 202, (int)XRNode.RightEye, 1, 0.035f, 1.7f, 0.1f, 0.0f, 0.0f, 0.0f, 1.0f);
        ScriptedVR.ScriptedVRSetNodeCount(4);
        yield return null;
        Camera camera = (Camera)GetComponent(typeof(Camera));
        Matrix4x4 leftEye = camera.GetStereoViewMatrix(Camera.StereoscopicEye.Left).inverse;
        Matrix4x4 rightEye = camera.GetStereoViewMatrix(Camera.StereoscopicEye.Right).inverse;
        float dx = rightEye.m03 - leftEye.m03, dy = rightEye.m13 - leftEye.m13, dz = rightEye.m23 - leftEye.m23;
        Vector3 place = transform.position;
        float mx = (leftEye.m03 + rightEye.m03) * 0.5f - place.x, my = (leftEye.m13 + rightEye.m13) * 0.5f - place.y, mz = (leftEye.m23 + rightEye.m23) * 0.5f - place.z;
        Debug.Log("tracked eyes " + Math.Sqrt(dx * dx + dy * dy + dz * dz).ToString("0.000") + " apart (camera separation " + camera.stereoSeparation.ToString("0.000")
                  + "), centred on the camera: " + (Math.Sqrt(mx * mx + my * my + mz * mz) < 1e-4));
        ScriptedVR.ScriptedVRSetNodeCount(2);

        XRSettings.enabled = false;
        yield return null;
        Debug.Log("after stopping, camera local " + ScriptedVR.F(transform.localPosition));
        Application.Quit();
    }
}

public class VRNoDeviceAnswers : MonoBehaviour
{
    static string Fields(RenderTextureDescriptor desc)
    {
        List<string> values = new List<string>();
        foreach (FieldInfo field in typeof(RenderTextureDescriptor).GetFields(BindingFlags.Instance | BindingFlags.NonPublic))
            values.Add(field.GetValue(desc).ToString());
        return "{" + string.Join(",", values.ToArray()) + "}";
    }

    void Start()
    {
        Debug.Log("loaded device '" + XRSettings.loadedDeviceName + "', model '" + XRDevice.model + "', family '" + XRDevice.family + "'");
        Debug.Log("fovZoomFactor " + XRDevice.fovZoomFactor.ToString("0.0") + ", userPresence " + (int)XRDevice.userPresence);
        Quaternion rotation = InputTracking.GetLocalRotation(XRNode.Head);
        Debug.Log("head rotation (" + rotation.x + ", " + rotation.y + ", " + rotation.z + ", " + rotation.w + ")");
        Debug.Log("eye texture " + Fields(XRSettings.eyeTextureDesc));
        Debug.Log("node 5 " + (InputTracking.GetNodeName(5) == null ? "has no name" : "has a name"));
        Vector3 size;
        Debug.Log("boundary " + Boundary.TryGetDimensions(out size) + ", native pointer " + XRDevice.GetNativePtr());

        string[] joysticksBefore = Input.GetJoystickNames();
        VRTestMock.Reset();
        VRTestMock.AddTrackedDevice(XRNode.Head);
        VRTestMock.UpdateTrackedDevice(XRNode.Head, new Vector3(1, 2, 3), Quaternion.identity);
        VRTestMock.UpdateLeftEye(new Vector3(1, 2, 3), Quaternion.identity);
        VRTestMock.UpdateRightEye(new Vector3(1, 2, 3), Quaternion.identity);
        VRTestMock.UpdateCenterEye(new Vector3(1, 2, 3), Quaternion.identity);
        VRTestMock.UpdateHead(new Vector3(1, 2, 3), Quaternion.identity);
        VRTestMock.UpdateLeftHand(new Vector3(1, 2, 3), Quaternion.identity);
        VRTestMock.UpdateRightHand(new Vector3(1, 2, 3), Quaternion.identity);
        VRTestMock.AddController("Mock Controller");
        VRTestMock.UpdateControllerAxis("Mock Controller", 0, 1.0f);
        VRTestMock.UpdateControllerButton("Mock Controller", 3, true);
        List<XRNodeState> states = new List<XRNodeState>();
        InputTracking.GetNodeStates(states);
        Debug.Log("after the mock calls: head " + ScriptedVR.F(InputTracking.GetLocalPosition(XRNode.Head)) + ", " + states.Count
                  + " node states, joysticks unchanged " + (Input.GetJoystickNames().Length == joysticksBefore.Length)
                  + ", joystick button 3 " + Input.GetKey("joystick button 3"));
        Application.Quit();
    }
}
