// A sprite mask from a game's script on the software renderer: a full-screen white sprite that
// shows only inside a disc mask of radius 16 pixels, seen by an orthographic camera of size 1 into
// a 64 x 64 target with depth and stencil (32 pixels a unit). Every pixel at least one pixel inside
// the disc must be white and every pixel at least one pixel outside it the clear colour (black).
// Lines compared with SpriteMaskRun.expected.
using System;
using TovanEngine;

public class SpriteMaskRun : MonoBehaviour
{
    const int kSize = 64;
    const float kRadius = 16.0f;
    RenderTexture m_Target;
    int m_Frame;

    static Vector2 V(float x, float y)
    {
        Vector2 v;
        v.x = x;
        v.y = y;
        return v;
    }

    static Color32 Rgba(byte r, byte g, byte b, byte a)
    {
        Color32 c = default(Color32);
        c.r = r;
        c.g = g;
        c.b = b;
        c.a = a;
        return c;
    }

    static Texture2D Texture(int size, Func<int, int, Color32> texel)
    {
        Texture2D texture = new Texture2D(size, size);
        Color32[] texels = new Color32[size * size];
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                texels[y * size + x] = texel(x, y);
        texture.SetPixels32(texels);
        texture.filterMode = FilterMode.Point;
        texture.Apply(false);
        return texture;
    }

    static GameObject At(string name, float z)
    {
        GameObject go = new GameObject(name);
        Vector3 position;
        position.x = 0;
        position.y = 0;
        position.z = z;
        go.transform.position = position;
        return go;
    }

    void Start()
    {
        Camera camera = (Camera)GetComponent(typeof(Camera));
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 0, 1);
        camera.orthographic = true;
        camera.orthographicSize = 1;
        m_Target = new RenderTexture(kSize, kSize, 24);
        camera.targetTexture = m_Target;

        Texture2D white = Texture(64, (x, y) => Rgba(255, 255, 255, 255));
        SpriteRenderer sprite = At("White", 5).AddComponent<SpriteRenderer>();
        sprite.sprite = Sprite.Create(white, new Rect(0, 0, 64, 64), V(0.5f, 0.5f), 32.0f, 0, SpriteMeshType.FullRect);
        sprite.maskInteraction = SpriteMaskInteraction.VisibleInsideMask;

        Texture2D disc = Texture(32, (x, y) =>
        {
            float dx = x + 0.5f - 16.0f, dy = y + 0.5f - 16.0f;
            return Rgba(255, 255, 255, (byte)(dx * dx + dy * dy <= kRadius * kRadius ? 255 : 0));
        });
        SpriteMask mask = At("Mask", 5).AddComponent<SpriteMask>();
        mask.sprite = Sprite.Create(disc, new Rect(0, 0, 32, 32), V(0.5f, 0.5f), 32.0f, 0, SpriteMeshType.FullRect);
        Debug.Log("mask material " + (mask.sharedMaterial != null) + ", cutoff " + mask.alphaCutoff);
    }

    void Check()
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = m_Target;
        Texture2D readBack = new Texture2D(kSize, kSize, TextureFormat.RGBA32, false);
        readBack.ReadPixels(new Rect(0, 0, kSize, kSize), 0, 0, false);
        RenderTexture.active = previous;
        Color32[] pixels = readBack.GetPixels32();
        int inside = 0, outside = 0, wrongInside = 0, wrongOutside = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                float dx = x + 0.5f - 32.0f, dy = y + 0.5f - 32.0f;
                float edge = (float)Math.Sqrt(dx * dx + dy * dy) - kRadius;
                Color32 p = pixels[y * kSize + x];
                if (edge <= -1.0f)
                {
                    ++inside;
                    if (p.r < 254 || p.g < 254 || p.b < 254)
                        ++wrongInside;
                }
                else if (edge >= 1.0f)
                {
                    ++outside;
                    if (p.r > 1 || p.g > 1 || p.b > 1)
                        ++wrongOutside;
                }
            }
        Debug.Log("pixels inside the mask that are not white: " + wrongInside + ", checked " + (inside > 600));
        Debug.Log("pixels outside the mask that are lit: " + wrongOutside + ", checked " + (outside > 3000));
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 3)
        {
            Check();
            Debug.Log("SpriteMaskRun done");
            Application.Quit();
        }
    }
}
