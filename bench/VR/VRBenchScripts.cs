// Script loops of the tracked-node benchmark: the node states of the device read through
// InputTracking.GetNodeStates, against the same records copied into a list from a managed array.
using System.Collections.Generic;
using TovanEngine.XR;

public static class VRNodeStatesBench
{
    static readonly List<XRNodeState> s_States = new List<XRNodeState>();
    static XRNodeState[] s_Source;

    public static int LoopNodeStates(int count)
    {
        for (int i = 0; i < count; ++i)
            InputTracking.GetNodeStates(s_States);
        return s_States.Count;
    }

    public static int LoopManagedCopy(int count)
    {
        if (s_Source == null)
        {
            InputTracking.GetNodeStates(s_States);
            s_Source = s_States.ToArray();
        }
        for (int i = 0; i < count; ++i)
        {
            s_States.Clear();
            for (int j = 0; j < s_Source.Length; ++j)
                s_States.Add(s_Source[j]);
        }
        return s_States.Count;
    }
}
