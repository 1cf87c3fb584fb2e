using System.Runtime.CompilerServices;

namespace TovanEngine
{
    public static class Test
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int Twice(int value);

        public static int CallTwice(int value)
        {
            return Twice(value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Crash();

        public static void CallCrash()
        {
            Crash();
        }

        public static void LogHi()
        {
            Debug.Log("hi");
        }

        public static string StreamingAssets()
        {
            return Application.streamingAssetsPath;
        }

        public static string Ascii(int length)
        {
            return new string('a', length);
        }

        public static string Accented()
        {
            return "caf\u00e9";
        }
    }
}

namespace MethodSearch
{
    public class Base
    {
        public void Foo(int a, int b) {}
    }

    public class Derived : Base
    {
        public void Foo() {}
        public void Foo(int a) {}
        public static void Both() {}
        public void Generic<T>() {}
        public void Baz(int a) {}
    }

    public class CountsConstruction
    {
        public static int constructed;
        public CountsConstruction() { constructed++; }
    }

    public class OnlyWithParameter
    {
        public OnlyWithParameter(int a) {}
    }
}

namespace Game
{
    public class List<T>
    {
        public T[] items;
    }
}

namespace TovanEngine
{
    public static class TestDomain
    {
        public static string FriendlyName()
        {
            return System.AppDomain.CurrentDomain.FriendlyName;
        }
    }

    public class ArrayHolder
    {
        public int[] numbers;
    }
}
