// A 2D physics assembly as a broken install might carry it: the module's name and its Physics2D
// class, without Collision2D, ContactPoint2D, RaycastHit2D or the cast methods.
namespace TovanEngine
{
    public class Physics2D
    {
    }
}
