// What the terrain runs over the built terrain scene share: one-colour textures, layers, layer
// weights, the boxes and materials the tree runs plant, the screen read back, the lighting formula
// and the count of what the engine logs.
using System;
using TovanEngine;

public static class TerrainRunSupport
{
    // The flat ambient the runs light the scene with, and the left and right terrains' layers.
    public const float kAmbient = 0.2f;
    public static readonly Color kWarm = new Color(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1);
    public static readonly Color kCool = new Color(50 / 255.0f, 100 / 255.0f, 200 / 255.0f, 1);

    // The built scene's camera and terrains, under the flat ambient, the left terrain warm and the
    // right one cool, made neighbours.
    public static void SetUpScene(out Camera camera, out Terrain left, out Terrain right)
    {
        camera = GameObject.Find("TerrainCamera").GetComponent<Camera>();
        left = GameObject.Find("TerrainLeft").GetComponent<Terrain>();
        right = GameObject.Find("TerrainRight").GetComponent<Terrain>();
        UseFlatAmbient();
        LayerAndJoin(left, right, kWarm, kCool);
    }

    public static void UseFlatAmbient()
    {
        RenderSettings.ambientMode = TovanEngine.Rendering.AmbientMode.Flat;
        RenderSettings.ambientLight = new Color(kAmbient, kAmbient, kAmbient, 1);
    }

    // Within two steps of albedo x (light + ambient), each channel clamped to one.
    public static bool Lit(Color c, Color albedo, float light)
    {
        float[] got = {c.r, c.g, c.b};
        float[] texel = {albedo.r, albedo.g, albedo.b};
        for (int i = 0; i < 3; ++i)
            if (Math.Abs(got[i] * 255 - Math.Min(1.0f, texel[i] * (light + kAmbient)) * 255) > 2.01f)
                return false;
        return true;
    }

    public static Material Colored(Color colour)
    {
        Material material = new Material(Shader.Find("Diffuse"));
        material.color = colour;
        return material;
    }

    // A box w wide and h high standing on its origin: four vertices and one normal a face.
    public static Mesh Box(float w, float h)
    {
        float x = w / 2;
        Vector3[] normals = {new Vector3(0, 1, 0), new Vector3(0, -1, 0), new Vector3(1, 0, 0), new Vector3(-1, 0, 0), new Vector3(0, 0, 1), new Vector3(0, 0, -1)};
        Vector3[][] faces = {
            new[] {new Vector3(-x, h, -x), new Vector3(-x, h, x), new Vector3(x, h, x), new Vector3(x, h, -x)},
            new[] {new Vector3(-x, 0, -x), new Vector3(x, 0, -x), new Vector3(x, 0, x), new Vector3(-x, 0, x)},
            new[] {new Vector3(x, 0, -x), new Vector3(x, h, -x), new Vector3(x, h, x), new Vector3(x, 0, x)},
            new[] {new Vector3(-x, 0, -x), new Vector3(-x, 0, x), new Vector3(-x, h, x), new Vector3(-x, h, -x)},
            new[] {new Vector3(-x, 0, x), new Vector3(x, 0, x), new Vector3(x, h, x), new Vector3(-x, h, x)},
            new[] {new Vector3(-x, 0, -x), new Vector3(-x, h, -x), new Vector3(x, h, -x), new Vector3(x, 0, -x)},
        };
        Vector3[] vertices = new Vector3[24];
        Vector3[] vertexNormals = new Vector3[24];
        int[] triangles = new int[36];
        for (int f = 0; f < 6; ++f)
        {
            for (int v = 0; v < 4; ++v)
            {
                vertices[f * 4 + v] = faces[f][v];
                vertexNormals[f * 4 + v] = normals[f];
            }
            int[] quad = {0, 1, 2, 0, 2, 3};
            for (int t = 0; t < 6; ++t)
                triangles[f * 6 + t] = f * 4 + quad[t];
        }
        Mesh box = new Mesh();
        box.vertices = vertices;
        box.normals = vertexNormals;
        box.triangles = triangles;
        box.RecalculateBounds();
        return box;
    }

    public static Texture2D Solid(Color colour)
    {
        Texture2D texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texture.SetPixel(x, y, colour);
        texture.Apply();
        return texture;
    }

    public static SplatPrototype Layer(Texture2D texture)
    {
        SplatPrototype layer = new SplatPrototype();
        layer.texture = texture;
        return layer;
    }

    // Every alphamap texel of a two-layer terrain gives all weight to the layer given.
    public static void PaintAll(TerrainData data, int layer)
    {
        int a = data.alphamapResolution;
        float[,,] weights = new float[a, a, 2];
        for (int y = 0; y < a; ++y)
            for (int x = 0; x < a; ++x)
                weights[y, x, layer] = 1.0f;
        data.SetAlphamaps(0, 0, weights);
    }

    // The scene's two terrains, the left one warm and the right one cool, made neighbours.
    public static void LayerAndJoin(Terrain left, Terrain right, Color warm, Color cool)
    {
        Texture2D warmTexture = Solid(warm), coolTexture = Solid(cool);
        foreach (Terrain terrain in new[] {left, right})
        {
            terrain.terrainData.splatPrototypes = new[] {Layer(warmTexture), Layer(coolTexture)};
            PaintAll(terrain.terrainData, terrain == left ? 0 : 1);
        }
        left.SetNeighbors(null, null, right, null);
        right.SetNeighbors(left, null, null, null);
    }

    public static bool IsClear(Color c) { return c.r > 0.98f && c.g > 0.98f && c.b > 0.98f; }

    // Pixels on the seam x = 64 at every sample row, on the surface, that show the clear colour.
    public static int ClearAlongSeam(Texture2D image, Camera camera, Terrain left)
    {
        int clear = 0;
        for (int z = 1; z < 64; ++z)
        {
            Vector3 onSeam = new Vector3(64.0f, 0.0f, z);
            onSeam.y = left.SampleHeight(new Vector3(63.99f, 0.0f, z));
            Vector3 screen = camera.WorldToScreenPoint(onSeam);
            int px = (int)Math.Floor(screen.x), py = (int)Math.Floor(screen.y);
            for (int dx = -1; dx <= 0; ++dx)
                if (IsClear(image.GetPixel(px + dx, py)))
                    ++clear;
        }
        return clear;
    }

    public static int CountPixels(Texture2D image, Func<Color32, bool> matches)
    {
        int count = 0;
        foreach (Color32 c in image.GetPixels32())
            if (matches(c))
                ++count;
        return count;
    }

    // Writes the image as "width height\n" and its rows of RGB bytes, bottom row first, into the
    // folder TOVAN_TEST_FRAME_FOLDER names, when it is set, so that another run's frame can be
    // compared with it.
    public static void SaveFrame(Texture2D image, string name)
    {
        string folder = Environment.GetEnvironmentVariable("TOVAN_TEST_FRAME_FOLDER");
        if (string.IsNullOrEmpty(folder))
            return;
        Color32[] pixels = image.GetPixels32();
        byte[] header = System.Text.Encoding.ASCII.GetBytes(image.width + " " + image.height + "\n");
        byte[] bytes = new byte[header.Length + pixels.Length * 3];
        Array.Copy(header, bytes, header.Length);
        for (int i = 0; i < pixels.Length; ++i)
        {
            bytes[header.Length + i * 3] = pixels[i].r;
            bytes[header.Length + i * 3 + 1] = pixels[i].g;
            bytes[header.Length + i * 3 + 2] = pixels[i].b;
        }
        System.IO.Directory.CreateDirectory(folder);
        System.IO.File.WriteAllBytes(System.IO.Path.Combine(folder, name), bytes);
    }

    public static Texture2D ReadBack()
    {
        Texture2D image = new Texture2D(Screen.width, Screen.height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        image.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0, false);
        image.Apply();
        return image;
    }
}

// The errors (each also logged again by its text) and neighbour warnings the engine logs from the
// count's making on.
public class TerrainLogCount
{
    public int errors;
    public int neighborWarnings;

    public TerrainLogCount() { Application.logMessageReceived += OnLog; }

    void OnLog(string message, string stackTrace, LogType type)
    {
        if (message.StartsWith("logged: "))
            return;
        if (type == LogType.Error || type == LogType.Exception || type == LogType.Assert)
        {
            ++errors;
            Debug.Log("logged: " + message);
        }
        if (message.Contains("neighbor"))
            ++neighborWarnings;
    }
}
