namespace TovanEngine
{
    // The parameter of the collision messages; not an engine object.
    public partial class Collision
    {
    }
}
