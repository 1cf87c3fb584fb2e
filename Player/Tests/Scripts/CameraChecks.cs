// The camera's script calls on a root that carries a Camera: cull distances, the camera list,
// sort axis, frustum corners, command buffers at render events and the refusals; each check logs
// one line, compared with CameraChecks.expected.
using System;
using System.Globalization;
using TovanEngine;
using TovanEngine.Rendering;

public class CameraChecks : MonoBehaviour
{
    static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string Text(Vector3 v) { return "(" + Text(v.x) + ", " + Text(v.y) + ", " + Text(v.z) + ")"; }
    static Vector3 V(float x, float y, float z) { return new Vector3 { x = x, y = y, z = z }; }

    static void Expect(string what, Action action)
    {
        try
        {
            action();
            Debug.Log(what + " succeeded");
        }
        catch (Exception e)
        {
            Debug.Log(what + " raised " + e.GetType().Name + ": " + e.Message);
        }
    }

    void Start()
    {
        Camera camera = (Camera)GetComponent(typeof(Camera));
        Debug.Log("layerCullDistances has " + camera.layerCullDistances.Length + " floats");
        Expect("layerCullDistances = 31 floats", () => camera.layerCullDistances = new float[31]);
        Expect("layerCullDistances = null", () => camera.layerCullDistances = null);
        float[] distances = new float[32];
        distances[5] = 40;
        camera.layerCullDistances = distances;
        Debug.Log("layer 5 culls at " + Text(camera.layerCullDistances[5]));

        int count = Camera.allCamerasCount;
        Debug.Log("camera count " + count);
        Expect("GetAllCameras one short", () => Camera.GetAllCameras(new Camera[count - 1]));
        Expect("GetAllCameras(null)", () => Camera.GetAllCameras(null));
        Camera[] longer = new Camera[count + 1];
        int written = Camera.GetAllCameras(longer);
        Debug.Log("GetAllCameras into a longer array wrote " + written + ", first is this camera " + (longer[0] == camera) + ", trailing kept " + (longer[count] == null));

        camera.transparencySortAxis = V(0, 0, 0);
        Debug.Log("transparencySortAxis (0, 0, 0) reads " + Text(camera.transparencySortAxis));
        camera.transparencySortAxis = V(0, 2, 0);
        Debug.Log("transparencySortAxis (0, 2, 0) reads " + Text(camera.transparencySortAxis));
        camera.allowHDR = true;
        bool first = camera.hdr;
        camera.hdr = false;
        Debug.Log("hdr follows allowHDR " + first + ", allowHDR follows hdr " + !camera.allowHDR);
        Debug.Log("stereoActiveEye " + camera.stereoActiveEye);
        Expect("CalculateFrustumCorners into 3", () => camera.CalculateFrustumCorners(new Rect(), 1, Camera.MonoOrStereoscopicEye.Mono, new Vector3[3]));
        Expect("CalculateFrustumCorners into 4", () => camera.CalculateFrustumCorners(new Rect(), 1, Camera.MonoOrStereoscopicEye.Mono, new Vector3[4]));
        Expect("SetTargetBuffers with 9 colours", () => camera.SetTargetBuffers(new RenderBuffer[9], new RenderBuffer()));
        Expect("SetTargetBuffers with no colours", () => camera.SetTargetBuffers(new RenderBuffer[0], new RenderBuffer()));
        Expect("SetTargetBuffers with empty buffers", () => camera.SetTargetBuffers(new RenderBuffer(), new RenderBuffer()));
        Ray ray = camera.ViewportPointToRay(V(0.5f, 0.5f, 0));
        Debug.Log("the centre ray points along the view " + (ray.direction.z > 0.99f));

        CommandBuffer buffer = new CommandBuffer();
        buffer.name = "held";
        buffer.SetGlobalFloat(1, 2);
        int size = buffer.sizeInBytes;
        Expect("AddCommandBuffer at event 25", () => camera.AddCommandBuffer((CameraEvent)25, buffer));
        Expect("AddCommandBuffer at event -1", () => camera.AddCommandBuffer((CameraEvent)(-1), buffer));
        Expect("GetCommandBuffers at event 99", () => camera.GetCommandBuffers((CameraEvent)99));
        Expect("AddCommandBuffer(null)", () => camera.AddCommandBuffer(CameraEvent.AfterForwardOpaque, null));
        camera.AddCommandBuffer(CameraEvent.AfterForwardOpaque, buffer);
        buffer.Release();
        CommandBuffer[] held = camera.GetCommandBuffers(CameraEvent.AfterForwardOpaque);
        Debug.Log("after Release the camera holds " + held.Length + " buffer, named " + held[0].name + ", same size " + (held[0].sizeInBytes == size)
                  + ", count " + camera.commandBufferCount + ", other events empty " + (camera.GetCommandBuffers(CameraEvent.BeforeSkybox).Length == 0));
        camera.RemoveAllCommandBuffers();
        Debug.Log("after RemoveAllCommandBuffers count " + camera.commandBufferCount + ", the script's copy still named " + held[0].name);
        held[0].Release();

        camera.scene = gameObject.scene;
        bool sceneKept = camera.scene.handle == gameObject.scene.handle && camera.scene.handle != 0;
        camera.scene = new TovanEngine.SceneManagement.Scene();
        Debug.Log("scene stored " + sceneKept + ", an unknown handle stores none " + (camera.scene.handle == 0));

        DestroyImmediate(camera);
        Expect("fieldOfView of a destroyed camera", () => { float fov = camera.fieldOfView; });
        Debug.Log("CameraChecks done");
        Application.Quit();
    }
}
