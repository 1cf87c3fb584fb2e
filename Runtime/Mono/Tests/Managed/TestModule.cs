// An engine module stand-in: the build names each copy after its file.
namespace TestModules
{
    public class Marker
    {
    }
}
