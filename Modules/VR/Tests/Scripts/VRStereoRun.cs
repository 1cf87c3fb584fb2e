// A camera looking at a red cube in front of a blue background, on whatever VR device the build
// and the command line chose: the script logs the loaded device, how often the camera rendered in
// one frame (once per eye, the OnPreRender of each eye pass) and the window centre's pixel.
using System;
using System.Collections;
using TovanEngine;
using TovanEngine.XR;

public class VRStereoRun : MonoBehaviour
{
    const int kFramesBeforeCheck = 4;
    int m_PreRenders;

    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }

    void OnPreRender()
    {
        ++m_PreRenders;
    }

    IEnumerator Start()
    {
        Camera camera = (Camera)GetComponent(typeof(Camera));
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 1, 1);
        GameObject cube = new GameObject("Cube", typeof(MeshFilter), typeof(MeshRenderer));
        cube.transform.position = new Vector3(0, 0, 3);
        ((MeshFilter)cube.GetComponent(typeof(MeshFilter))).sharedMesh = VRTestScene.Cube();
        ((Renderer)cube.GetComponent(typeof(Renderer))).sharedMaterial = VRTestScene.Red();
        Debug.Log("loaded device '" + XRSettings.loadedDeviceName + "', enabled " + XRSettings.enabled);

        for (int frame = 0; frame < kFramesBeforeCheck; ++frame)
            yield return new WaitForEndOfFrame();
        m_PreRenders = 0;
        yield return new WaitForEndOfFrame();
        Debug.Log("camera renders in one frame: " + m_PreRenders);
        Texture2D image = new Texture2D(Screen.width, Screen.height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        image.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0, false);
        image.Apply();
        Color centre = image.GetPixel(Screen.width / 2, Screen.height / 2);
        Color corner = image.GetPixel(2, 2);
        Debug.Log("window centre " + Byte(centre.r) + " " + Byte(centre.g) + " " + Byte(centre.b) + ", corner " + Byte(corner.r) + " " + Byte(corner.g) + " " + Byte(corner.b));
        Application.Quit();
    }
}
