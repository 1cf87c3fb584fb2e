using System;
using TovanEngine.Rendering;
using TovanEngine;

// The realtime GI box in the player: the panel below the ceiling first glows by its material's
// emission (1 in linear light), then a script's colour takes the place of that emission, then
// the panel goes black; the GI output converges after each step. The back wall's part of the
// irradiance atlas, the light probe at the box's centre and the back wall's centre pixel in the
// camera's frame are compared between them. Two proxy volumes sampling the box's probes
// are watched all along.
public class RealtimeGIBoxRun : MonoBehaviour
{
    // Odd: the centre pixel's ray is the camera's axis, which meets the back wall's centre.
    const int kSize = 65;
    const int kSettleFrames = 10;
    const int kConvergedFrames = 5;
    // The back wall is the third system of the atlas's row: 8 x 8 texels from x = 16.
    const int kWallX = 16, kWallY = 0, kWallSize = 8;
    const float kWallAlbedo = 200.0f / 255.0f;
    // The UV layout's colour (125, 176, 250) at alpha 95/255 over white.
    static readonly Color kLayoutOverWhite = new Color((125 * 95 + 255 * 160) / 65025.0f, (176 * 95 + 255 * 160) / 65025.0f, (250 * 95 + 255 * 160) / 65025.0f, 1);

    RenderTexture m_Target;
    Camera m_Camera;
    Renderer m_Panel;
    ProxyVolumeRefreshWatch m_Volumes;
    int m_Phase;   // 0: the material's emission, 1: the script's colour, 2: black, 3: done
    int m_ConvergedFrames;
    int m_PhaseStart;
    double m_MaterialMean;
    double m_LitMean;
    double m_LastMean = -2;
    float m_LitProbe;
    float m_LitPixel;

    static float Luminance(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

    static Texture2D IrradianceAtlas()
    {
        foreach (TovanEngine.Object found in Resources.FindObjectsOfTypeAll(typeof(Texture2D)))
        {
            string name = found.name;
            if (name.StartsWith("Tovan GI (") && (name.EndsWith(" Irradiance RGB9e5") || name.EndsWith(" Irradiance RGBM")))
                return (Texture2D)found;
        }
        return null;
    }

    // RGBM keeps a multiplier of up to 5 in alpha; the float format holds the light itself.
    static double WallMean(Texture2D atlas)
    {
        bool rgbm = atlas.name.EndsWith("RGBM");
        double sum = 0;
        for (int y = kWallY; y < kWallY + kWallSize; ++y)
            for (int x = kWallX; x < kWallX + kWallSize; ++x)
            {
                Color c = atlas.GetPixel(x, y);
                float scale = rgbm ? c.a * 5.0f : 1.0f;
                sum += Luminance(new Color(c.r * scale, c.g * scale, c.b * scale, 1));
            }
        return sum / (kWallSize * kWallSize);
    }

    static float ProbeAtCentre()
    {
        SphericalHarmonicsL2 probe;
        LightProbes.GetInterpolatedProbe(new Vector3(2, 2, 2), null, out probe);
        return probe[0, 0] + probe[1, 0] + probe[2, 0];
    }

    float CentrePixel()
    {
        return Luminance(Frame()[(kSize / 2) * kSize + kSize / 2]);
    }

    void Start()
    {
        m_Target = new RenderTexture(kSize, kSize, 24);
        m_Camera = (Camera)GameObject.Find("GIBoxCamera").GetComponent(typeof(Camera));
        m_Camera.targetTexture = m_Target;
        m_Volumes = new ProxyVolumeRefreshWatch();
        m_Panel = (Renderer)GameObject.Find("GIBoxEmissivePanel").GetComponent(typeof(Renderer));
        Debug.Log("the panel glows by its material");
    }

    // The light is linear in the emission: the script's 2 (2^2.2 in linear light) in place of the
    // material's 1 gives 2^2.2 times the material's irradiance; added to it, it would give one more.
    // RGBM keeps 8 bits of the colour and of the scale: about 1 % each way on either side.
    bool ScriptColourReplacedTheMaterials()
    {
        double ratio = m_LitMean / m_MaterialMean;
        double expected = Math.Pow(2.0, 2.2);
        Debug.Log("wall with the script's colour over wall with the material's: " + ratio + ", formula " + expected);
        return Math.Abs(ratio - expected) <= 0.04 * expected;
    }

    // The shader's formula at the centre pixel: albedo times the irradiance the GPU samples at
    // the back wall's centre, taken to gamma space. The centre lies between the wall's texels 3
    // and 4 on both axes, so bilinear filtering gives the mean of those four.
    static bool PixelMatchesFormula(Texture2D atlas, float pixel)
    {
        const int half = kWallSize / 2;
        float irradiance = 0;
        for (int y = half - 1; y <= half; ++y)
            for (int x = half - 1; x <= half; ++x)
                irradiance += 0.25f * Luminance(atlas.GetPixel(kWallX + x, kWallY + y));
        float expected = kWallAlbedo * (float)Math.Pow(irradiance, 0.45454547);
        Debug.Log("centre pixel " + pixel + ", formula " + expected);
        return Math.Abs(expected - pixel) <= 2.0f / 255.0f;
    }

    Color[] Frame() { return CameraReadBack.Render(m_Camera, m_Target, TextureFormat.RGBA32); }

    static bool Near(Color a, Color b, float tolerance)
    {
        return Math.Abs(a.r - b.r) <= tolerance && Math.Abs(a.g - b.g) <= tolerance && Math.Abs(a.b - b.b) <= tolerance;
    }

    static float Encoded(float linear) { return Math.Min(1.0f, (float)Math.Pow(Math.Max(linear, 0.0f), 0.45454547)); }

    // The debug view showing the back wall's irradiance: at scale 1 on the 65 x 65 frame the
    // 8 x 8 image fills 55 x 55 pixels at (5, 5), each texel (sampled nearest) a block with its
    // row 0 at the top, taken to gamma space; a white one-pixel border; the wall's UV layout (its
    // quad's edges and diagonal) drawn over it; every other pixel as in the frame without it.
    // Pixels on a block's edge and on the layout's lines are not compared with a texel.
    void CheckDebugOverlay(Texture2D atlas)
    {
        Color[] without = Frame();
        TovanEngineInternal.GIDebugVisualisation.texType = 3;
        TovanEngineInternal.GIDebugVisualisation.CycleSkipInstances(2);
        Color[] with = Frame();
        // Turning the cycle on and off again clears the shown renderer.
        TovanEngineInternal.GIDebugVisualisation.PlayCycleMode();
        TovanEngineInternal.GIDebugVisualisation.StopCycleMode();
        const int origin = 5, side = kSize - 10;
        int texelMisses = 0, borderMisses = 0, outsideMisses = 0, layoutPixels = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                Color pixel = with[y * kSize + x];
                float px = x - origin + 0.5f, py = y - origin + 0.5f;
                bool inner = px > 0 && px < side && py > 0 && py < side;
                bool border = !inner && px > -1 && px < side + 1 && py > -1 && py < side + 1;
                if (inner)
                {
                    float u = px * kWallSize / side, v = py * kWallSize / side;
                    bool blockEdge = Math.Abs(u - Math.Round(u)) < 0.01 || Math.Abs(v - Math.Round(v)) < 0.01;
                    // The layout's lines: the rectangle's edges and the diagonal from its top left.
                    bool onLayout = px < 1.5f || py < 1.5f || px > side - 1.5f || py > side - 1.5f || Math.Abs(px + py - side) < 2.2f;
                    if (onLayout)
                    {
                        layoutPixels += Math.Abs(px + py - side) < 0.8f ? 1 : 0;
                        continue;
                    }
                    if (blockEdge)
                        continue;
                    Color texel = atlas.GetPixel(kWallX + (int)u, kWallY + kWallSize - 1 - (int)v);
                    Color expected = new Color(Encoded(texel.r), Encoded(texel.g), Encoded(texel.b), 1);
                    if (!Near(pixel, expected, 2.5f / 255.0f))
                    {
                        if (texelMisses++ < 4)
                            Debug.Log("overlay pixel " + x + " " + y + ": " + pixel.r + " " + pixel.g + " " + pixel.b + ", texel " + expected.r + " " + expected.g + " " + expected.b);
                    }
                }
                else if (border)
                {
                    // The layout's edge lines lie on the rectangle's bounds and may fall on the
                    // border's pixels, where their colour blends over the white.
                    bool borderOk = Near(pixel, new Color(1, 1, 1, 1), 0.5f / 255.0f) || Near(pixel, kLayoutOverWhite, 2.5f / 255.0f);
                    if (!borderOk && borderMisses++ < 4)
                        Debug.Log("border pixel " + x + " " + y + ": " + pixel.r + " " + pixel.g + " " + pixel.b);
                }
                else
                    outsideMisses += Near(pixel, without[y * kSize + x], 0.0f) ? 0 : 1;
            }
        Debug.Log("overlay misses: texels " + texelMisses + ", border " + borderMisses + ", outside " + outsideMisses + ", layout pixels " + layoutPixels);
        Debug.Log("the debug overlay shows the back wall's irradiance texels: " + (texelMisses == 0));
        Debug.Log("the debug overlay's border is white and the rest of the frame unchanged: " + (borderMisses == 0 && outsideMisses == 0));
    }

    // Converged for a few frames in a row, some frames after the change. A change reaches the
    // solver a GI update later, and a busy machine can leave the flag standing from before it for
    // frames: a frame counts only when the back wall's irradiance also stood still since the last.
    bool Settled() { return Time.frameCount - m_PhaseStart >= kSettleFrames && m_ConvergedFrames >= kConvergedFrames; }

    void CountConvergedFrame()
    {
        Texture2D atlas = IrradianceAtlas();
        double mean = atlas != null ? WallMean(atlas) : -1;
        bool still = Math.Abs(mean - m_LastMean) <= 1e-3 * Math.Max(Math.Abs(mean), 1e-3);
        m_LastMean = mean;
        m_ConvergedFrames = DynamicGI.isConverged && still ? m_ConvergedFrames + 1 : 0;
    }

    void Update()
    {
        m_Volumes.Step();
        CountConvergedFrame();
        if (m_Phase == 0 && Settled())
        {
            Texture2D materialAtlas = IrradianceAtlas();
            m_MaterialMean = materialAtlas != null ? WallMean(materialAtlas) : 0;
            Debug.Log("converged with the panel's material at frame " + Time.frameCount + ": wall " + m_MaterialMean);
            Debug.Log("the panel's material alone lights the back wall: " + (m_MaterialMean > 0));
            DynamicGI.SetEmissive(m_Panel, new Color(2, 2, 2, 1));
            Debug.Log("the panel glows");
            m_Phase = 1;
            m_PhaseStart = Time.frameCount;
            m_ConvergedFrames = 0;
        }
        else if (m_Phase == 1 && Settled())
        {
            Texture2D atlas = IrradianceAtlas();
            if (atlas == null)
            {
                Debug.Log("no irradiance atlas");
                Application.Quit();
                m_Phase = 3;
                return;
            }
            m_LitMean = WallMean(atlas);
            m_LitProbe = ProbeAtCentre();
            m_LitPixel = CentrePixel();
            Debug.Log("converged with the panel on at frame " + Time.frameCount + ": " + atlas.name + ", wall " + m_LitMean + ", probe " + m_LitProbe + ", pixel " + m_LitPixel);
            Debug.Log("the back wall's irradiance is above 0: " + (m_LitMean > 0));
            Debug.Log("the script's colour replaced the material's emission: " + ScriptColourReplacedTheMaterials());
            Debug.Log("the back wall's centre pixel is albedo times irradiance: " + PixelMatchesFormula(atlas, m_LitPixel));
            CheckDebugOverlay(atlas);
            // While the panel glows the probes stand well away from the volumes' first, dark ones,
            // so a script-refreshed volume that kept them and its refresh can both be told apart.
            m_Volumes.Report();
            DynamicGI.SetEmissive(m_Panel, new Color(0, 0, 0, 1));
            m_Phase = 2;
            m_PhaseStart = Time.frameCount;
            m_ConvergedFrames = 0;
        }
        else if (m_Phase == 2 && Settled())
        {
            double mean = WallMean(IrradianceAtlas());
            float probe = ProbeAtCentre();
            float pixel = CentrePixel();
            Debug.Log("converged with the panel off at frame " + Time.frameCount + ": wall " + mean + ", probe " + probe + ", pixel " + pixel);
            Debug.Log("the back wall's irradiance fell below 20 % of before: " + (mean < 0.2 * m_LitMean));
            // Black replaces the material's emission too, and nothing else lights the box.
            Debug.Log("the back wall went dark, the material's emission replaced by black: " + (mean < 0.01 * m_MaterialMean));
            Debug.Log("the probe at the box's centre changed: " + (probe != m_LitProbe));
            Debug.Log("the back wall's centre pixel is brighter with the panel on: " + (m_LitPixel > pixel));
            Debug.Log("RealtimeGIBoxRun done");
            m_Phase = 3;
            Application.Quit();
        }
    }
}
