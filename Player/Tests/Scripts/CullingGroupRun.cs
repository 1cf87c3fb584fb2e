// A culling group as a script uses it: spheres in front of and behind the camera with two
// bounding distances, one render of the camera reporting the changes to onStateChanged, the
// queries after it, the calls' exceptions, a disposed group and one left to the finalizer. Lines
// compared with CullingGroupRun.expected.
using System;
using TovanEngine;

public class CullingGroupRun : MonoBehaviour
{
    static void Expect(string what, Action call)
    {
        try
        {
            call();
            Debug.Log(what + ": no exception");
        }
        catch (Exception e)
        {
            Debug.Log(what + ": " + e.GetType().Name + " \"" + e.Message + "\"");
        }
    }

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    static WeakReference LeaveToTheFinalizer()
    {
        CullingGroup left = new CullingGroup();
        left.SetBoundingSpheres(new BoundingSphere[1]);
        // Tracking resurrection: the reference dies only once the finalizer has run.
        return new WeakReference(left, true);
    }

    void Start()
    {
        Camera camera = (Camera)GetComponent(typeof(Camera));
        camera.targetTexture = new RenderTexture(16, 16, 24);
        CullingGroup group = new CullingGroup();
        group.targetCamera = camera;
        // The camera at the origin looks along +z. Band limits 10 and 20: sphere 0 at squared
        // distance 25 - 1 = 24 is in band 1; sphere 1, behind the camera, at 9 - 1 = 8 in band 0;
        // sphere 2 at 900 - 4 = 896, past the last distance, is in band 2 and never visible.
        BoundingSphere[] spheres = { new BoundingSphere(new Vector3(0, 0, 5), 1), new BoundingSphere(new Vector3(0, 0, -3), 1), new BoundingSphere(new Vector3(0, 0, 30), 2) };
        group.SetBoundingSpheres(spheres);
        group.SetBoundingDistances(new float[] { 3, 20 });
        group.SetDistanceReferencePoint(Vector3.zero);
        group.onStateChanged = e => Debug.Log("sphere " + e.index + " visible " + e.isVisible + " band " + e.currentDistance + (e.hasBecomeVisible ? " (became visible)" : ""));
        Debug.Log("target camera is the camera: " + (group.targetCamera == camera));
        camera.Render();
        Debug.Log("visible " + group.IsVisible(0) + " " + group.IsVisible(1) + " " + group.IsVisible(2) + ", bands " + group.GetDistance(0) + " " + group.GetDistance(1) + " " + group.GetDistance(2));
        int[] found = new int[3];
        Debug.Log("visible spheres: " + group.QueryIndices(true, found, 0) + ", the first " + found[0]);
        Debug.Log("spheres in band 2: " + group.QueryIndices(2, found, 0));
        Expect("IsVisible(-1)", () => group.IsVisible(-1));
        Expect("GetDistance(3)", () => group.GetDistance(3));
        Expect("QueryIndices from -1", () => group.QueryIndices(true, found, -1));
        group.SetBoundingDistances(new float[128]);
        group.Dispose();
        Expect("IsVisible after Dispose", () => group.IsVisible(0));
        Expect("enabled after Dispose", () => { bool enabled = group.enabled; });
        group.Dispose();
        Debug.Log("a second Dispose does nothing");
        // The collector is conservative: a stale slot of this call's stack may keep the group alive,
        // so the collections run from later Update calls, whose stacks hold nothing of it.
        left = LeaveToTheFinalizer();
    }

    WeakReference left;
    int collections;

    void Update()
    {
        if (left == null)
            return;
        GC.Collect();
        GC.WaitForPendingFinalizers();
        if (left.IsAlive && ++collections < 300)
            return;
        Debug.Log("the group left undisposed was finalized: " + !left.IsAlive);
        left = null;
        Debug.Log("CullingGroupRun done");
        Application.Quit();
    }
}
