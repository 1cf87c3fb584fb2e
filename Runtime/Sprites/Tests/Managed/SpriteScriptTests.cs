// Script sides of the sprite binding tests: what each call gave, as text or a count.
using System;
using TovanEngine;
using TovanEngine.Q2D;

public static class SpriteScriptTests
{
    public static int FillArray(SpriteAtlas atlas, int length)
    {
        Sprite[] sprites = new Sprite[length];
        int filled = atlas.GetSprites(sprites);
        int set = 0;
        foreach (Sprite sprite in sprites)
            if (sprite != null)
                ++set;
        return filled * 100 + set;
    }

    public static string TextureRectOf(Sprite sprite)
    {
        try
        {
            Rect rect = sprite.textureRect;
            return "rect " + rect.width;
        }
        catch (Exception e)
        {
            return e.Message;
        }
    }

    // 0: no listener; 1: a listener that throws; 2: one that answers.
    public static void Listen(int mode)
    {
        if (mode == 1)
            SpriteAtlasManager.atlasRequested += (tag, register) => { throw new InvalidOperationException("listener fails for " + tag); };
        if (mode == 2)
            SpriteAtlasManager.atlasRequested += (tag, register) => { };
    }
}
