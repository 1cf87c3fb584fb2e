// The lightmap settings and the realtime-GI scales as scripts see them in a scene whose lightmap
// settings hold no lightmaps; each check logs lines compared with LightmapChecks.expected.
using System;
using System.Reflection;
using TovanEngine;

public class LightmapChecks : MonoBehaviour
{
    static void Expect(string what, Action action)
    {
        try
        {
            action();
            Debug.Log(what + " succeeded");
        }
        catch (Exception e)
        {
            Debug.Log(what + " raised " + e.GetType().Name + ": " + e.Message);
        }
    }

    void Start()
    {
        Debug.Log("lightmapsMode " + LightmapSettings.lightmapsMode);
        LightmapSettings.lightmapsMode = LightmapsMode.NonDirectional;
        Debug.Log("lightmapsMode after setting " + LightmapSettings.lightmapsMode);
        Expect("lightmapsMode 2", () => LightmapSettings.lightmapsMode = (LightmapsMode)2);
        Debug.Log("lightmapsMode after the refused value " + LightmapSettings.lightmapsMode);

        Debug.Log("lightmaps " + LightmapSettings.lightmaps.Length + ", light probes " + (LightmapSettings.lightProbes == null ? "none" : "some"));
        Texture2D color = new Texture2D(2, 2);
        Texture2D mask = new Texture2D(2, 2);
        LightmapData first = new LightmapData();
        first.lightmapColor = color;
        first.shadowMask = mask;
        LightmapSettings.lightmaps = new LightmapData[] { first, new LightmapData() };
        LightmapData[] read = LightmapSettings.lightmaps;
        Debug.Log("lightmaps read back " + read.Length + ": colour " + (read[0].lightmapColor == color) + ", directional " + (read[0].lightmapDir == null) +
                  ", shadow mask " + (read[0].shadowMask == mask) + ", second empty " + (read[1].lightmapColor == null));
        Expect("lightmaps with a null element", () => LightmapSettings.lightmaps = new LightmapData[] { first, null });
        Debug.Log("lightmaps after the refused array " + LightmapSettings.lightmaps.Length);

        DynamicGI.indirectScale = 2.5f;
        DynamicGI.updateThreshold = 0.25f;
        Debug.Log("indirectScale " + DynamicGI.indirectScale + ", updateThreshold " + DynamicGI.updateThreshold);
        typeof(LightmapSettings).GetMethod("Reset", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
        Debug.Log("after Reset: indirectScale " + DynamicGI.indirectScale + ", updateThreshold " + DynamicGI.updateThreshold + ", lightmaps " +
                  LightmapSettings.lightmaps.Length + ", mode " + LightmapSettings.lightmapsMode);
        Application.Quit();
    }
}
