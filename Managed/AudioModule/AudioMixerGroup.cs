namespace TovanEngine.Audio
{
    // A group of a mixer asset that sources route their output to.
    public class AudioMixerGroup : Object
    {
        internal AudioMixerGroup()
        {
        }
    }
}
