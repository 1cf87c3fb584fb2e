// The first frames on the Vulkan device: the only camera clears to solid red, the screen is
// captured at frame 30 and the capture checked pixel by pixel; then the window is resized, and the
// capture after the new swap chain's first frames is checked the same way; then the game goes full
// screen at 200 x 150, rendered at that size and scaled onto the desktop-sized window. The captures go to the
// folder TOVAN_CAPTURE_FOLDER names (the working folder without it), so that a run on another
// device can be compared with them. A native plug-in from the data folder's Plugins, when the run
// has one, is called at the start under two spellings of its name and logs what the engine told it.
using System;
using System.IO;
using System.Runtime.InteropServices;
using TovanEngine;

static class GfxPlugin
{
    [DllImport("TestGfxDevicePlugin")] public static extern int TestGfxPluginLoadCount();
    [DllImport("TestGfxDevicePlugin")] public static extern int TestGfxPluginDeviceCallCount();
    [DllImport("TestGfxDevicePlugin")] public static extern int TestGfxPluginLastDeviceKind();
    [DllImport("TestGfxDevicePlugin")] public static extern int TestGfxPluginLastDeviceEvent();
}

// The same library named with its folder: the engine opens it again and must not register it twice.
static class GfxPluginByFolder
{
    [DllImport("x86_64/TestGfxDevicePlugin")] public static extern int TestGfxPluginLoadCount();
}

public class VulkanFirstFrame : MonoBehaviour
{
    // The captures keep the names of the frames they were first taken at; each step waits for the
    // one before, since a capture's file is written on the device's own schedule and a loaded
    // machine may take many frames to finish it.
    const int kFirstCaptureFrame = 30;
    const int kSecondCaptureFrame = 60;
    const int kThirdCaptureFrame = 90;
    const int kFramesBeforeCheck = 5;
    const int kFramesAfterResize = 20;
    const int kFramesToWaitForAFile = 150;
    string m_Folder;
    int m_Frame;
    int m_Step;
    int m_StepFrame;

    void Start()
    {
        Camera camera = GetComponent<Camera>();
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(1, 0, 0, 1);
        m_Folder = Environment.GetEnvironmentVariable("TOVAN_CAPTURE_FOLDER") ?? ".";
        Debug.Log("first frame: screen " + Screen.width + "x" + Screen.height);
        LogPlugin();
    }

    // A run without the plug-in in its Plugins says so.
    static void LogPlugin()
    {
        try
        {
            int loads = GfxPlugin.TestGfxPluginLoadCount();
            int loadsAfterSecondName = GfxPluginByFolder.TestGfxPluginLoadCount();
            Debug.Log("gfx plug-in: loaded " + loads + " then " + loadsAfterSecondName + " times, device calls " +
                      GfxPlugin.TestGfxPluginDeviceCallCount() + ", renderer " + GfxPlugin.TestGfxPluginLastDeviceKind() +
                      ", event " + GfxPlugin.TestGfxPluginLastDeviceEvent());
        }
        catch (DllNotFoundException)
        {
            Debug.Log("gfx plug-in: none");
        }
    }

    string CapturePath(int frame) { return Path.Combine(m_Folder, "capture" + frame + ".png"); }

    // "all W x H pixels are r g b" when every pixel is red, else the first pixel that is not.
    void Check(int frame)
    {
        string path = CapturePath(frame);
        if (!File.Exists(path))
        {
            Debug.Log("capture of frame " + frame + ": missing");
            return;
        }
        Texture2D image = new Texture2D(2, 2);
        if (!image.LoadImage(File.ReadAllBytes(path)))
        {
            Debug.Log("capture of frame " + frame + ": unreadable");
            return;
        }
        Color32[] pixels = image.GetPixels32();
        for (int i = 0; i < pixels.Length; ++i)
        {
            Color32 p = pixels[i];
            if (p.r != 255 || p.g != 0 || p.b != 0)
            {
                Debug.Log("capture of frame " + frame + ": pixel " + (i % image.width) + "," + (i / image.width) + " is " + p.r + " " + p.g + " " + p.b);
                return;
            }
        }
        Debug.Log("capture of frame " + frame + ": all " + image.width + "x" + image.height + " pixels are 255 0 0");
    }

    void NextStep()
    {
        ++m_Step;
        m_StepFrame = m_Frame;
    }

    bool FramesSinceStep(int frames) { return m_Frame >= m_StepFrame + frames; }

    // The capture's file is there, or it has had every chance to be.
    bool Written(int capture)
    {
        return FramesSinceStep(kFramesBeforeCheck) && (File.Exists(CapturePath(capture)) || FramesSinceStep(kFramesToWaitForAFile));
    }

    void Update()
    {
        ++m_Frame;
        switch (m_Step)
        {
            case 0:
                if (m_Frame < kFirstCaptureFrame)
                    return;
                ScreenCapture.CaptureScreenshot(CapturePath(kFirstCaptureFrame));
                break;
            case 1:
                if (!Written(kFirstCaptureFrame))
                    return;
                Check(kFirstCaptureFrame);
                break;
            case 2:
                if (!FramesSinceStep(kFramesBeforeCheck))
                    return;
                Screen.SetResolution(400, 300, false);
                break;
            case 3:
                if (!FramesSinceStep(kFramesAfterResize))
                    return;
                ScreenCapture.CaptureScreenshot(CapturePath(kSecondCaptureFrame));
                break;
            case 4:
                if (!Written(kSecondCaptureFrame))
                    return;
                Check(kSecondCaptureFrame);
                break;
            case 5:
                if (!FramesSinceStep(kFramesBeforeCheck))
                    return;
                // Full screen below the desktop's size: the frame is rendered small and scaled up.
                Screen.SetResolution(200, 150, true);
                break;
            case 6:
                if (!FramesSinceStep(kFramesAfterResize))
                    return;
                ScreenCapture.CaptureScreenshot(CapturePath(kThirdCaptureFrame));
                break;
            case 7:
                if (!Written(kThirdCaptureFrame))
                    return;
                Check(kThirdCaptureFrame);
                break;
            case 8:
                if (!FramesSinceStep(kFramesBeforeCheck))
                    return;
                Debug.Log("first frame: quitting");
                Application.Quit();
                break;
            default:
                return;
        }
        NextStep();
    }
}
