namespace TovanEngine
{
    // A loaded asset bundle.
    public sealed partial class AssetBundle : Object
    {
        private AssetBundle() { }
    }
}
