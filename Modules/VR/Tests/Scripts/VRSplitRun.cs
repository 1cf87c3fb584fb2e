// A camera looking at a red cube in front of a blue background on the mock head-mounted device:
// each eye renders into its own eye texture, and the device view shows the left eye in the left
// half of the window and the right eye in the right half. The script logs whether each half shows
// red near its centre and whether the two images of the cube are shifted apart.
using System;
using System.Collections;
using TovanEngine;
using TovanEngine.XR;

public class VRSplitRun : MonoBehaviour
{
    const int kFramesBeforeCheck = 4;

    static bool IsRed(Color c)
    {
        return c.r > 0.8f && c.g < 0.2f && c.b < 0.2f;
    }

    // The middle of the red run of the row between x0 and x1; -1 without one.
    static float RedCentre(Texture2D image, int y, int x0, int x1)
    {
        int first = -1, last = -1;
        for (int x = x0; x < x1; ++x)
            if (IsRed(image.GetPixel(x, y)))
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        return first < 0 ? -1.0f : 0.5f * (first + last + 1);
    }

    IEnumerator Start()
    {
        Camera camera = (Camera)GetComponent(typeof(Camera));
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 1, 1);
        GameObject cube = new GameObject("Cube", typeof(MeshFilter), typeof(MeshRenderer));
        cube.transform.position = new Vector3(0, 0, 1.5f);
        cube.transform.localScale = new Vector3(0.4f, 0.4f, 0.4f);
        ((MeshFilter)cube.GetComponent(typeof(MeshFilter))).sharedMesh = VRTestScene.Cube();
        ((Renderer)cube.GetComponent(typeof(Renderer))).sharedMaterial = VRTestScene.Red();
        Debug.Log("loaded device '" + XRSettings.loadedDeviceName + "', enabled " + XRSettings.enabled);

        for (int frame = 0; frame < kFramesBeforeCheck; ++frame)
            yield return new WaitForEndOfFrame();
        int width = Screen.width;
        int height = Screen.height;
        Texture2D image = new Texture2D(width, height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        image.ReadPixels(new Rect(0, 0, width, height), 0, 0, false);
        image.Apply();
        float left = RedCentre(image, height / 2, 0, width / 2);
        float right = RedCentre(image, height / 2, width / 2, width);
        Debug.Log("left half red near its centre: " + (left >= 0 && Math.Abs(left - width * 0.25f) < width * 0.15f));
        Debug.Log("right half red near its centre: " + (right >= 0 && Math.Abs(right - width * 0.75f) < width * 0.15f));
        // The same point seen from two eyes lands at different places of their halves.
        float disparity = (left - width * 0.25f) - (right - width * 0.75f);
        Debug.Log("the eyes' images are shifted apart: " + (Math.Abs(disparity) >= 2.0f));
        Debug.Log("red at " + left + " and " + right + " of " + width);
        Application.Quit();
    }
}
