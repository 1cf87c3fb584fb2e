// The skinned mesh renderer's script calls, from a game's own script in the running player: the
// scene's root carries the renderer; each check logs one line, compared with
// SkinnedMeshRendererChecks.expected.
using System;
using System.Globalization;
using TovanEngine;

public class SkinnedMeshRendererChecks : MonoBehaviour
{
    static string Text(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static string Text(Vector3 v)
    {
        return Text(v.x) + " " + Text(v.y) + " " + Text(v.z);
    }

    void Start()
    {
        SkinnedMeshRenderer renderer = GetComponent<SkinnedMeshRenderer>();
        Debug.Log("the root has a skinned renderer: " + (renderer != null));
        Transform own = GetComponent<Transform>();
        GameObject other = new GameObject("bone");
        Transform bone = other.GetComponent<Transform>();

        Debug.Log("quality " + renderer.quality);
        renderer.quality = SkinQuality.Bone2;
        Debug.Log("quality after setting Bone2: " + renderer.quality);
        renderer.updateWhenOffscreen = true;
        Debug.Log("updateWhenOffscreen after setting: " + renderer.updateWhenOffscreen);
        renderer.updateWhenOffscreen = false;
        renderer.skinnedMotionVectors = false;
        Debug.Log("skinnedMotionVectors after clearing: " + renderer.skinnedMotionVectors);

        Debug.Log("rootBone unset is null: " + (renderer.rootBone == null));
        renderer.rootBone = bone;
        Debug.Log("rootBone reads the bone set: " + ReferenceEquals(renderer.rootBone, bone));
        renderer.rootBone = null;
        Debug.Log("rootBone set to null reads null: " + (renderer.rootBone == null));

        Debug.Log("sharedMesh unset is null: " + (renderer.sharedMesh == null));
        renderer.sharedMesh = null;

        renderer.bones = new Transform[] { own, null, bone };
        Transform[] bones = renderer.bones;
        Debug.Log("bones " + bones.Length + ": " + ReferenceEquals(bones[0], own) + " " + (bones[1] == null) + " " + ReferenceEquals(bones[2], bone));
        renderer.bones = null;
        Debug.Log("bones set to null: " + renderer.bones.Length);

        renderer.localBounds = new Bounds(new Vector3 { x = 1, y = 2, z = 3 }, new Vector3 { x = 2, y = 4, z = 6 });
        Bounds bounds = renderer.localBounds;
        Debug.Log("localBounds centre " + Text(bounds.center) + " extents " + Text(bounds.extents));

        Debug.Log("GetBlendShapeWeight(0) without a mesh: " + Text(renderer.GetBlendShapeWeight(0)));
        renderer.SetBlendShapeWeight(0, 1.0f);
        Debug.Log("SetBlendShapeWeight(0) without a mesh left " + Text(renderer.GetBlendShapeWeight(0)));
        try
        {
            renderer.BakeMesh(null);
            Debug.Log("BakeMesh(null) returned");
        }
        catch (NullReferenceException e)
        {
            Debug.Log("BakeMesh(null) raised NullReferenceException with message '" + e.Message + "'");
        }

        DestroyImmediate(renderer);
        try
        {
            Debug.Log("a destroyed renderer answered quality " + renderer.quality);
        }
        catch (NullReferenceException e)
        {
            Debug.Log("a destroyed renderer raised NullReferenceException with message '" + e.Message + "'");
        }
        Application.Quit();
    }
}
