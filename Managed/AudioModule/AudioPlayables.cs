namespace TovanEngine.Audio
{
    // The audio nodes and output of a playable graph.
    public struct AudioClipPlayable
    {
    }

    public struct AudioMixerPlayable
    {
    }

    public struct AudioPlayableOutput
    {
    }
}
