namespace TovanEngine.Tilemaps
{
    // A tile asset of the tilemap module.
    public class Tile : ScriptableObject
    {
    }
}
