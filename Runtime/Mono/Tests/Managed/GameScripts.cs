// A game assembly for the domain reload.
namespace Game
{
    public class Player : TovanEngine.MonoBehaviour
    {
    }
}
