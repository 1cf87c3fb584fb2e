// The sample scripts' number text (SampleGameNumbers.cs) beside the runtime's own: a value that is no
// number and the two infinities come out by name from both, never as digits.
using TovanEngine;

public class NumberFormatChecks : MonoBehaviour
{
    void Start()
    {
        float[] values = { float.NaN, float.PositiveInfinity, float.NegativeInfinity };
        foreach (float value in values)
            Debug.Log("Fixed6 " + GameClock.Fixed6(value) + " ToString " + value.ToString() + " interpolated " + $"{value}");
        Debug.Log("Fixed6 vector " + GameClock.Fixed6(new Vector3(float.NaN, 1.5f, float.NegativeInfinity)));
        Debug.Log("Fixed6 finite " + GameClock.Fixed6(-0.25f) + " " + GameClock.Fixed6(0.0000004f) + " " + GameClock.Fixed6(1.0e13f));
        Application.Quit();
    }
}
