// The LOD group's script calls, run on a root that carries a MeshRenderer and a LODGroup: each
// check logs one line, which the test compares with LODGroupChecks.expected.
using System;
using System.Globalization;
using TovanEngine;

public class LODGroupChecks : MonoBehaviour
{
    static string Text(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static string Text(Vector3 value)
    {
        return "(" + Text(value.x) + ", " + Text(value.y) + ", " + Text(value.z) + ")";
    }

    static string Describe(LOD[] lods, Renderer renderer)
    {
        string text = lods.Length + " levels:";
        foreach (LOD lod in lods)
        {
            text += " [" + Text(lod.screenRelativeTransitionHeight) + " " + Text(lod.fadeTransitionWidth);
            foreach (Renderer entry in lod.renderers)
                text += entry == null ? " null" : ReferenceEquals(entry, renderer) ? " self" : " other";
            text += "]";
        }
        return text;
    }

    static LOD Level(float height, float width, params Renderer[] renderers)
    {
        return new LOD { screenRelativeTransitionHeight = height, fadeTransitionWidth = width, renderers = renderers };
    }

    void Start()
    {
        LODGroup group = (LODGroup)GetComponent(typeof(LODGroup));
        Renderer renderer = (Renderer)GetComponent("MeshRenderer");
        Debug.Log("the root's renderer found: " + (renderer != null));
        Debug.Log("the stored group: " + Describe(group.GetLODs(), renderer) + ", lodCount " + group.lodCount);
        CheckProperties(group);
        CheckSetLODs(group, renderer);
        CheckForceLOD(group);
        CheckDestroyedGroup(group, renderer);
        Application.Quit();
    }

    static void CheckProperties(LODGroup group)
    {
        group.size = 2.5f;
        group.localReferencePoint = new Vector3 { x = 1, y = 2, z = 3 };
        Debug.Log("size " + Text(group.size) + ", localReferencePoint " + Text(group.localReferencePoint));
        group.fadeMode = LODFadeMode.CrossFade;
        group.animateCrossFading = true;
        Debug.Log("fadeMode " + group.fadeMode + ", animateCrossFading " + group.animateCrossFading);
        group.fadeMode = LODFadeMode.Percentage;
        group.animateCrossFading = false;
        Debug.Log("fadeMode " + group.fadeMode + ", animateCrossFading " + group.animateCrossFading);
        LODGroup.crossFadeAnimationDuration = 0.25f;
        try
        {
            LODGroup.crossFadeAnimationDuration = 0f;
        }
        catch (ArgumentException e)
        {
            Debug.Log("a duration of 0 raised ArgumentException '" + e.Message + "'");
        }
        Debug.Log("crossFadeAnimationDuration " + Text(LODGroup.crossFadeAnimationDuration));
        // Without meshes the renderers have no bounds: the unit box at the origin.
        group.RecalculateBounds();
        Debug.Log("after RecalculateBounds: size " + Text(group.size) + ", localReferencePoint " + Text(group.localReferencePoint));
    }

    static void CheckSetLODs(LODGroup group, Renderer renderer)
    {
        group.SetLODs(new LOD[] { Level(1.5f, 0.25f, renderer, null), new LOD { screenRelativeTransitionHeight = 0.2f, fadeTransitionWidth = -1f }, Level(0.05f, 2f, renderer) });
        Debug.Log("set: " + Describe(group.GetLODs(), renderer));
        group.SetLODs(new LOD[] { Level(0.5f, 0f), Level(0.6f, 0f) });
        Debug.Log("after rising heights: " + Describe(group.GetLODs(), renderer));
        LOD[] nine = new LOD[9];
        for (int i = 0; i < nine.Length; ++i)
            nine[i] = Level(0.9f - 0.1f * i, 0f);
        group.SetLODs(nine);
        Debug.Log("nine levels kept " + group.lodCount);
        try
        {
            group.SetLODs(null);
        }
        catch (ArgumentNullException e)
        {
            Debug.Log("SetLODs(null) raised ArgumentNullException for " + e.ParamName);
        }
        group.SetLODs(new LOD[] { Level(0.6f, 0f, renderer), Level(0.3f, 0f), Level(0.1f, 0f, renderer) });
    }

    static void CheckForceLOD(LODGroup group)
    {
        group.ForceLOD(3);
        group.ForceLOD(1);
        group.ForceLOD(-1);
        group.enabled = false;
        Debug.Log("enabled after disabling " + group.enabled);
        group.ForceLOD(0);
        group.enabled = true;
        Debug.Log("enabled after enabling " + group.enabled);
    }

    // Levels are checked before the receiver: refused ones only log, accepted ones raise once
    // the receiver is found missing.
    static void CheckDestroyedGroup(LODGroup group, Renderer renderer)
    {
        DestroyImmediate(group);
        group.SetLODs(new LOD[] { Level(0.5f, 0f), Level(0.5f, 0f) });
        try
        {
            group.SetLODs(new LOD[] { Level(0.5f, 0f, renderer, renderer), Level(0.25f, 0f, renderer) });
            Debug.Log("SetLODs on a destroyed group returned");
        }
        catch (NullReferenceException)
        {
            Debug.Log("SetLODs on a destroyed group raised NullReferenceException");
        }
        try
        {
            Debug.Log("lodCount of a destroyed group " + group.lodCount);
        }
        catch (NullReferenceException)
        {
            Debug.Log("lodCount of a destroyed group raised NullReferenceException");
        }
    }
}
