// Render, graphics and quality settings, spherical harmonics, probes, colour parsing, skyboxes and
// projectors as scripts see them on a root that carries a Projector and a Skybox; each check logs
// lines compared with SettingsChecks.expected.
using System;
using TovanEngine;
using TovanEngine.Rendering;
using TovanEngineInternal;

public class SettingsChecks : MonoBehaviour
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

    static string Text(Color c) { return c.r + " " + c.g + " " + c.b + " " + c.a; }

    void Start()
    {
        RenderSettings.ambientLight = new Color(0.25f, 0.5f, 0.75f, 1);
        Debug.Log("ambientLight sets ambientSkyColor: " + Text(RenderSettings.ambientSkyColor));
        RenderSettings.ambientSkyColor = new Color(1, 0, 0, 1);
        Debug.Log("ambientSkyColor sets ambientLight: " + Text(RenderSettings.ambientLight));
        RenderSettings.fogColor = new Color(0.5f, 0.5f, 0.5f, 1);
        RenderSettings.fogDensity = 0.25f;
        Debug.Log("fog: " + Text(RenderSettings.fogColor) + ", density " + RenderSettings.fogDensity);

        SphericalHarmonicsL2 sh = new SphericalHarmonicsL2();
        sh.AddAmbientLight(new Color(1, 0.5f, 0.25f, 1));
        int changed = 0;
        for (int channel = 0; channel < 3; ++channel)
            for (int k = 0; k < 9; ++k)
                if (sh[channel, k] != 0)
                    changed += 1;
        Debug.Log("AddAmbientLight changes " + changed + " coefficients: " + sh[0, 0] + " " + sh[1, 0] + " " + sh[2, 0]);
        Expect("Evaluate with 3 directions and 2 results", () => sh.Evaluate(new Vector3[3], new Color[2]));
        Expect("Evaluate with two empty arrays", () => sh.Evaluate(new Vector3[0], new Color[0]));
        Expect("Evaluate with null directions", () => sh.Evaluate(null, new Color[0]));
        Color[] evaluated = new Color[1];
        sh.Evaluate(new Vector3[] { new Vector3(0, 1, 0) }, evaluated);
        Debug.Log("an ambient-only probe evaluates alike in every direction: " + (evaluated[0].r > 0) + ", alpha " + evaluated[0].a);

        // Without light probes every position gets the ambient probe the renderers are lit by.
        SphericalHarmonicsL2 here, there;
        LightProbes.GetInterpolatedProbe(new Vector3(1, 2, 3), null, out here);
        LightProbes.GetInterpolatedProbe(new Vector3(-50, 0, 9), null, out there);
        bool same = true;
        for (int channel = 0; channel < 3; ++channel)
            for (int k = 0; k < 9; ++k)
                same = same && here[channel, k] == there[channel, k];
        Debug.Log("without light probes every position gets one probe: " + same);

        LightProbeGroup group = (LightProbeGroup)new GameObject("Probes", typeof(LightProbeGroup)).GetComponent(typeof(LightProbeGroup));
        group.probePositions = new Vector3[] { new Vector3(1, 1, 1) };
        Debug.Log("LightProbeGroup.probePositions " + group.probePositions.Length);
        GIDebugVisualisation.PlayCycleMode();
        Debug.Log("GI debug: " + GIDebugVisualisation.cycleMode + " " + GIDebugVisualisation.pauseCycleMode + " " + GIDebugVisualisation.texType);


        Color colour;
        Debug.Log("#F00 parses " + ColorUtility.TryParseHtmlString("#F00", out colour) + ": " + Text(colour));
        Debug.Log("#12345 parses " + ColorUtility.TryParseHtmlString("#12345", out colour) + ": " + Text(colour));

        Debug.Log("HasShaderDefine tier 0 define 33 equals tier 1 define 1: "
                  + (GraphicsSettings.HasShaderDefine(GraphicsTier.Tier1, (BuiltinShaderDefine)33) == GraphicsSettings.HasShaderDefine(GraphicsTier.Tier2, (BuiltinShaderDefine)1)));
        Debug.Log("HasShaderDefine past the words: " + GraphicsSettings.HasShaderDefine(GraphicsTier.Tier3, (BuiltinShaderDefine)40)
                  + " " + GraphicsSettings.HasShaderDefine(GraphicsTier.Tier1, (BuiltinShaderDefine)(-40)) + " " + GraphicsSettings.HasShaderDefine((GraphicsTier)1000000, (BuiltinShaderDefine)int.MaxValue));
        bool linear = GraphicsSettings.lightsUseLinearIntensity;
        GraphicsSettings.lightsUseLinearIntensity = !linear;
        Debug.Log("lightsUseLinearIntensity flips to " + (GraphicsSettings.lightsUseLinearIntensity != linear));
        GraphicsSettings.lightsUseLinearIntensity = linear;
        GraphicsSettings.SetShaderMode(BuiltinShaderType.LightHalo, BuiltinShaderMode.Disabled);
        Debug.Log("halo shader mode " + GraphicsSettings.GetShaderMode(BuiltinShaderType.LightHalo));

        Material sky = new Material((Shader)typeof(Shader).GetMethod("FindBuiltin", System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic)
                                                         .Invoke(null, new object[] { "Internal-Colored.shader" }));
        Skybox skybox = (Skybox)GetComponent(typeof(Skybox));
        skybox.material = sky;
        RenderSettings.skybox = sky;
        Debug.Log("skyboxes read back " + (skybox.material == sky) + " " + (RenderSettings.skybox == sky));
        Projector projector = (Projector)GetComponent(typeof(Projector));
        projector.nearClipPlane = 5;
        projector.farClipPlane = 1;
        projector.fieldOfView = 0;
        projector.nearClipPlane = -3;
        Debug.Log("projector near -3 reads above 0 " + (projector.nearClipPlane > 0) + ", far above near " + (projector.farClipPlane > projector.nearClipPlane)
                  + ", field of view 0 reads " + (projector.fieldOfView != 0 ? "non-zero" : "0"));

        Quality();
        Debug.Log("SettingsChecks done");
    }

    static void Quality()
    {
        foreach (int cascades in new int[] { 3, 0, 9 })
        {
            QualitySettings.shadowCascades = cascades;
            Debug.Log("shadowCascades " + cascades + " reads " + QualitySettings.shadowCascades);
        }
        foreach (int size in new int[] { 1, 1000 })
        {
            QualitySettings.asyncUploadBufferSize = size;
            Debug.Log("asyncUploadBufferSize " + size + " reads " + QualitySettings.asyncUploadBufferSize);
        }
        foreach (int frames in new int[] { -5, 20 })
        {
            QualitySettings.maxQueuedFrames = frames;
            Debug.Log("maxQueuedFrames " + frames + " reads " + QualitySettings.maxQueuedFrames);
        }
        string[] names = QualitySettings.names;
        Debug.Log("levels " + names.Length + ", current " + QualitySettings.GetQualityLevel());
        QualitySettings.SetQualityLevel(0, false);
        QualitySettings.pixelLightCount = 7;
        QualitySettings.SetQualityLevel(99, false);
        Debug.Log("SetQualityLevel(99) selects " + QualitySettings.GetQualityLevel() + ", saved " + PlayerPrefs.GetInt("TovanGraphicsQuality", -1));
        QualitySettings.IncreaseLevel();
        Debug.Log("IncreaseLevel at the last level keeps " + QualitySettings.GetQualityLevel());
        QualitySettings.SetQualityLevel(0, false);
        Debug.Log("level 0 keeps its pixel light count " + QualitySettings.pixelLightCount);
        QualitySettings.DecreaseLevel();
        Debug.Log("DecreaseLevel at level 0 keeps " + QualitySettings.GetQualityLevel());
        Debug.Log("colour spaces " + QualitySettings.activeColorSpace + " " + QualitySettings.desiredColorSpace);
    }
}
