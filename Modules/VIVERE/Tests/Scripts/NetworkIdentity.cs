// A game's high-level networking assembly, "TovanEngine.Networking.dll", as far as the player
// sees it: the static update the transport calls once per playing frame. This one only counts.
namespace TovanEngine.Networking
{
    public class NetworkIdentity
    {
        public static int StaticUpdates;

        static void RazavoVozodoRezado()
        {
            ++StaticUpdates;
        }
    }
}
