// The light's script calls on a root that carries a Light: value checks, shadow strength clamps,
// falloff tables, baking state, area ranges, the light list by layer and command buffers at its
// events; each check logs lines compared with LightChecks.expected.
using System;
using TovanEngine;
using TovanEngine.Rendering;

public class LightChecks : MonoBehaviour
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
        Light light = (Light)GetComponent(typeof(Light));
        Expect("shadowResolution 4", () => light.shadowResolution = (LightShadowResolution)4);
        Expect("shadowResolution -1", () => light.shadowResolution = LightShadowResolution.FromQualitySettings);
        Expect("renderMode 3", () => light.renderMode = (LightRenderMode)3);
        Expect("shadows 3", () => light.shadows = (LightShadows)3);
        light.shadowStrength = 1.5f;
        Debug.Log("shadowStrength 1.5 reads " + light.shadowStrength);
        light.shadowStrength = 0.5f;
        Debug.Log("shadowStrength 0.5 reads " + light.shadowStrength);

        Expect("SetFalloffTable with 12 values", () => light.SetFalloffTable(new float[12]));
        float[] outside = new float[13];
        outside[3] = 1.01f;
        Expect("SetFalloffTable with 1.01 at index 3", () => light.SetFalloffTable(outside));
        Expect("SetFalloffTable(null)", () => light.SetFalloffTable(null));
        Expect("SetFalloffTable with 13 values", () => light.SetFalloffTable(new float[13]));
        Expect("SetFalloffTable with no values", () => light.SetFalloffTable(new float[0]));

        light.alreadyLightmapped = true;
        Debug.Log("alreadyLightmapped " + light.alreadyLightmapped + ", isBaked " + light.isBaked);
        light.alreadyLightmapped = false;
        Debug.Log("alreadyLightmapped " + light.alreadyLightmapped + ", isBaked " + light.isBaked);

        light.type = LightType.Point;
        light.range = -4;
        Debug.Log("a point light's range set to -4 reads " + light.range);
        light.range = 10;
        light.intensity = 2;
        light.type = LightType.Area;
        Debug.Log("an area light's range is computed from its size and intensity: " + (light.range != 10));
        light.type = LightType.Point;
        light.intensity = -1;
        Debug.Log("intensity -1 reads " + light.intensity);

        light.cullingMask = 2;
        Debug.Log("GetLights(Point, 33) finds " + Light.GetLights(LightType.Point, 33).Length + ", GetLights(Point, 2) " + Light.GetLights(LightType.Point, 2).Length
                  + ", GetLights(Spot, 1) " + Light.GetLights(LightType.Spot, 1).Length);

        CommandBuffer buffer = new CommandBuffer();
        Expect("AddCommandBuffer at event 6", () => light.AddCommandBuffer((LightEvent)6, buffer));
        Expect("AddCommandBuffer at event -1", () => light.AddCommandBuffer((LightEvent)(-1), buffer));
        Expect("AddCommandBuffer(null)", () => light.AddCommandBuffer(LightEvent.AfterShadowMap, null));
        light.AddCommandBuffer(LightEvent.AfterShadowMap, buffer);
        Debug.Log("command buffers " + light.commandBufferCount + ", at the event " + light.GetCommandBuffers(LightEvent.AfterShadowMap).Length);
        light.RemoveAllCommandBuffers();
        Debug.Log("after RemoveAllCommandBuffers " + light.commandBufferCount);
        Debug.Log("soft shadows " + light.shadowSoftness + " " + light.shadowSoftnessFade);

        GameObject other = new GameObject("Other", typeof(Light));
        Light second = (Light)other.GetComponent(typeof(Light));
        DestroyImmediate(other);
        Expect("intensity of a destroyed light", () => { float i = second.intensity; });
        Debug.Log("LightChecks done");
    }
}
