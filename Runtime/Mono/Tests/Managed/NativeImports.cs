using System;
using System.Runtime.InteropServices;

namespace TovanEngine
{
    // A script importing a native library that its test lays beside the assembly.
    public static class NativeImports
    {
        [DllImport("tovanscriptimport")]
        static extern int Answer();

        // 1 when the call went in, -1 when the library was not loaded, -2 when it was loaded but
        // has no such function.
        public static int CallAnswer()
        {
            try
            {
                Answer();
                return 1;
            }
            catch (DllNotFoundException)
            {
                return -1;
            }
            catch (EntryPointNotFoundException)
            {
                return -2;
            }
        }
    }
}
