// The builder's light probe set loaded through Resources: its probe and cell counts, and a
// coefficient array of the wrong length refused with the set left as it was. Lines compared with
// LightProbesResourceRun.expected.
using System;
using TovanEngine;
using TovanEngine.Rendering;

public class LightProbesResourceRun : MonoBehaviour
{
    void Start()
    {
        LightProbes probes = Resources.Load<LightProbes>("probes/fourprobes");
        Debug.Log("loaded " + probes.name + ": count " + probes.count + ", cellCount " + probes.cellCount + ", coefficients " + probes.bakedProbes.Length);
        try
        {
            probes.bakedProbes = new SphericalHarmonicsL2[5];
            Debug.Log("five coefficients accepted");
        }
        catch (Exception e)
        {
            Debug.Log("five coefficients raised " + e.GetType().Name + ": " + e.Message);
        }
        Debug.Log("after the refusal: count " + probes.count + ", coefficients " + probes.bakedProbes.Length);
        Debug.Log("LightProbesResourceRun done");
        Application.Quit();
    }
}
