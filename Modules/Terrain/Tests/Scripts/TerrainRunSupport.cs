// What the terrain runs over the built terrain scene share: one-colour textures, layers, layer
// weights and the screen read back.
using System;
using TovanEngine;

public static class TerrainRunSupport
{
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

    public static Texture2D ReadBack()
    {
        Texture2D image = new Texture2D(Screen.width, Screen.height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        image.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0, false);
        image.Apply();
        return image;
    }
}
