// A script drives an Animator through a playable graph of its own: the clip "Slide" moves the
// bone's local position from (0, 0, 0) to (1, 2, 3) over a second, so a manual evaluation to t
// puts the bone at t * (1, 2, 3). Each check logs one line, compared with PlayableAnimationRun.expected.
using System;
using TovanEngine;
using TovanEngine.Animations;
using TovanEngine.Playables;

// The class the animated root runs; the checks run from the scene's main root.
public class AnimatedBoneRun : MonoBehaviour
{
}

public class PlayableAnimationRun : MonoBehaviour
{
    static bool Near(Vector3 seen, float t)
    {
        return Math.Abs(seen.x - t) < 1e-4f && Math.Abs(seen.y - 2 * t) < 1e-4f && Math.Abs(seen.z - 3 * t) < 1e-4f;
    }

    static AnimationClip FindClip(string name)
    {
        foreach (TovanEngine.Object candidate in Resources.FindObjectsOfTypeAll(typeof(AnimationClip)))
            if (candidate.name == name)
                return (AnimationClip)candidate;
        return null;
    }

    void Start()
    {
        GameObject root = GameObject.Find("AnimatedRoot");
        Animator animator = root.GetComponent<Animator>();
        Transform bone = root.transform.Find("Bone");
        AnimationClip clip = FindClip("Slide");
        Debug.Log("found the animator " + (animator != null) + ", the bone " + (bone != null) + ", the clip " + (clip != null));

        PlayableGraph graph = PlayableGraph.Create();
        graph.SetTimeUpdateMode(DirectorUpdateMode.Manual);
        Playable slide = new Playable(AnimationClipPlayable.Create(graph, clip).GetHandle());
        PlayableOutput output = new PlayableOutput(AnimationPlayableOutput.Create(graph, "animation", animator).GetHandle());
        output.SetSourcePlayable(slide);
        Debug.Log("output type " + output.GetPlayableOutputType().Name + ", source is the clip " + output.GetSourcePlayable().Equals(slide));
        graph.Play();
        graph.Evaluate(0.5f);
        Vector3 half = bone.localPosition;
        Debug.Log("Evaluate(0.5): clip time " + slide.GetTime() + ", bone at t = 0.5 within 1e-4 " + Near(half, 0.5f));
        graph.Evaluate(0.25f);
        Vector3 later = bone.localPosition;
        Debug.Log("Evaluate(0.25): clip time " + slide.GetTime() + ", bone at t = 0.75 within 1e-4 " + Near(later, 0.75f));
        Debug.Log("bone " + half.x.ToString("F4") + " " + half.y.ToString("F4") + " " + half.z.ToString("F4") + " then " +
            later.x.ToString("F4") + " " + later.y.ToString("F4") + " " + later.z.ToString("F4"));
        graph.Destroy();
        Debug.Log("PlayableAnimationRun done");
        Application.Quit();
    }
}
