// The OpenVR device over the stand-in client library on the GL device: one camera renders only
// the left eye and clears it red, a second only the right eye and clears it green. The client
// library reads back the texels at the centre and near the left and right edges of each submitted
// eye's bounds from the submitted texture (one texture per eye, or both eyes side by side in one
// double-wide texture when the game renders both eyes in one pass), at viewport scales 1 and 0.8;
// the script logs each eye's bounds and whether its texels show that eye's colour.
using System;
using System.Collections;
using System.Runtime.InteropServices;
using TovanEngine;
using TovanEngine.XR;

public class VROpenVRRun : MonoBehaviour
{
    const int kFramesBeforeCheck = 4;
    const int kLeftEyeOnly = 1;
    const int kRightEyeOnly = 2;

    [DllImport("openvr_api")] static extern int FakeOpenVRSubmissionCount();
    [DllImport("openvr_api")] static extern int FakeOpenVRSubmissionEye(int index);
    [DllImport("openvr_api")] static extern float FakeOpenVRSubmissionBound(int index, int which);
    [DllImport("openvr_api")] static extern int FakeOpenVRSubmittedTexelAt(int index, int place, int channel);

    // A game whose cameras draw through an intermediate (an image effect) sets them up here.
    protected virtual void PrepareEyeCamera(Camera camera) {}

    Camera EyeCamera(Camera camera, int eyes, Color clear)
    {
        PrepareEyeCamera(camera);
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = clear;
        camera.stereoTargetEye = eyes;
        return camera;
    }

    // Within one step of the 8-bit value (the software renderer may round either way).
    static bool Near(int value, int expected)
    {
        return value >= 0 && Math.Abs(value - expected) <= 1;
    }

    // place 0: the centre of the submission's bounds, 1 and 2: near its left and right edges.
    static string Colour(int index, int place)
    {
        int r = FakeOpenVRSubmittedTexelAt(index, place, 0), g = FakeOpenVRSubmittedTexelAt(index, place, 1), b = FakeOpenVRSubmittedTexelAt(index, place, 2);
        if (Near(r, 255) && Near(g, 0) && Near(b, 0))
            return "red";
        if (Near(r, 0) && Near(g, 255) && Near(b, 0))
            return "green";
        return "(" + r + ", " + g + ", " + b + ")";
    }

    static void Report(int index, string name, string expected)
    {
        Debug.Log(name + " eye submitted with u " + FakeOpenVRSubmissionBound(index, 0).ToString("0.00") + ".." + FakeOpenVRSubmissionBound(index, 2).ToString("0.00")
            + ", v " + FakeOpenVRSubmissionBound(index, 1).ToString("0.00") + ".." + FakeOpenVRSubmissionBound(index, 3).ToString("0.00"));
        string colour = Colour(index, 0);
        Debug.Log(name + " eye's texel is the " + name + " eye's colour: " + (colour == expected) + " (" + colour + ")");
        string left = Colour(index, 1), right = Colour(index, 2);
        Debug.Log(name + " eye's colour reaches both edges of its bounds: " + (left == expected && right == expected) + " (" + left + ", " + right + ")");
    }

    IEnumerator Start()
    {
        EyeCamera((Camera)GetComponent(typeof(Camera)), kLeftEyeOnly, new Color(1, 0, 0, 1));
        GameObject right = new GameObject("Right eye camera", typeof(Camera));
        EyeCamera((Camera)right.GetComponent(typeof(Camera)), kRightEyeOnly, new Color(0, 1, 0, 1));
        Debug.Log("loaded device '" + XRSettings.loadedDeviceName + "', enabled " + XRSettings.enabled + ", model '" + XRDevice.model + "', refresh rate " + XRDevice.refreshRate);

        // The whole eye, then the part of it a viewport scale of 0.8 leaves.
        foreach (float scale in new float[] { 1.0f, 0.8f })
        {
            // Set between frames: the device refuses a change while a frame renders.
            yield return null;
            XRSettings.renderViewportScale = scale;
            for (int frame = 0; frame < kFramesBeforeCheck; ++frame)
                yield return new WaitForEndOfFrame();
            // The last frame's pair: eye 0, then eye 1.
            int count = FakeOpenVRSubmissionCount();
            int last = count - 1;
            Debug.Log("viewport scale " + XRSettings.renderViewportScale.ToString("0.0") + ", submissions in pairs: "
                + (count >= 2 && count % 2 == 0 && FakeOpenVRSubmissionEye(last - 1) == 0 && FakeOpenVRSubmissionEye(last) == 1));
            Report(last - 1, "left", "red");
            Report(last, "right", "green");
        }
        Application.Quit();
    }
}

// An image effect that copies the camera's picture as it is: the camera then draws into an
// intermediate first. Logs the size of the first picture it copies.
public class VROpenVRCopyEffect : MonoBehaviour
{
    static bool s_Logged;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        if (!s_Logged)
            Debug.Log("the eye cameras draw through an intermediate of " + source.width + " x " + source.height);
        s_Logged = true;
        Graphics.Blit(source, destination);
    }
}

public class VROpenVRIntermediateRun : VROpenVRRun
{
    protected override void PrepareEyeCamera(Camera camera) { camera.gameObject.AddComponent(typeof(VROpenVRCopyEffect)); }
}
