// Script loops of the playable binding benchmark: time read and written through a held playable
// against an empty internal call of the same shape, and a graph of connected playables built and
// destroyed from script.
using System.Runtime.CompilerServices;
using TovanEngine.Playables;

public static class PlayableBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern double EmptyGetTime(ref PlayableHandle handle);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptySetTime(ref PlayableHandle handle, double time);

    static PlayableGraph s_Graph;
    static Playable s_Playable;

    public static double Prepare()
    {
        s_Graph = PlayableGraph.Create();
        s_Graph.SetTimeUpdateMode(DirectorUpdateMode.Manual);
        s_Playable = Playable.Create(s_Graph, 0);
        return s_Playable.GetTime();
    }

    public static double LoopTime(int count)
    {
        Playable playable = s_Playable;
        for (int i = 0; i < count; ++i)
            playable.SetTime(playable.GetTime() + 1.0);
        return playable.GetTime();
    }

    public static double LoopEmptyTime(int count)
    {
        PlayableHandle handle = s_Playable.GetHandle();
        for (int i = 0; i < count; ++i)
            EmptySetTime(ref handle, EmptyGetTime(ref handle) + 1.0);
        return 0.0;
    }

    // A mixer reading a chain: every playable but the first feeds the one before it.
    public static int BuildAndDestroy(int playables)
    {
        PlayableGraph graph = PlayableGraph.Create();
        Playable previous = Playable.Create(graph, 1);
        for (int i = 1; i < playables; ++i)
        {
            Playable next = Playable.Create(graph, 1);
            graph.Connect(next, 0, previous, 0);
            previous = next;
        }
        int count = graph.GetPlayableCount();
        graph.Destroy();
        return count;
    }
}
