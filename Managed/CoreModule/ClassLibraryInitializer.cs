namespace TovanEngine
{
    // Runs once the engine assemblies are loaded into a domain.
    public static partial class ClassLibraryInitializer
    {
        // How often the engine initialised the class library in this domain.
        static int s_InitCount;

        static void Init()
        {
            s_InitCount++;
        }
    }
}
