using TovanEngine;

// A script filter that touches every sample once, as the lightest real filter does.
public class FilterBench : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int i = 0; i < data.Length; ++i)
            data[i] = data[i] * 0.999f;
    }
}
