// Script loops of the render-target benchmark: SetRenderTarget recorded with an identifier built
// from a texture object against the same recording with an identifier from a name id.
using TovanEngine;
using TovanEngine.Rendering;

public static class RenderTargetBench
{
    // Cleared every so often so that the stream stays small while both loops record alike.
    const int kClearEvery = 4096;

    public static int LoopByTexture(CommandBuffer buffer, Texture texture, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            buffer.SetRenderTarget(new RenderTargetIdentifier(texture));
            if ((i & (kClearEvery - 1)) == kClearEvery - 1)
                buffer.Clear();
        }
        return buffer.sizeInBytes;
    }

    public static int LoopByNameID(CommandBuffer buffer, Texture texture, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            buffer.SetRenderTarget(new RenderTargetIdentifier(7));
            if ((i & (kClearEvery - 1)) == kClearEvery - 1)
                buffer.Clear();
        }
        return buffer.sizeInBytes;
    }

    public static CommandBuffer NewBuffer() { return new CommandBuffer(); }
}
