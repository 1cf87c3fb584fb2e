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

namespace Bridge
{
    // Lists for native code to fill: one with a given capacity and contents, and its state as text.
    public static class ListFill
    {
        public static System.Collections.Generic.List<int> Make(int capacity, int count)
        {
            var list = new System.Collections.Generic.List<int>(capacity);
            for (int i = 0; i < count; ++i)
                list.Add(100 + i);
            return list;
        }

        public static System.Collections.Generic.List<int> MakeWithoutItems()
        {
            return new System.Collections.Generic.List<int>();
        }

        // "count/capacity:e0,e1,..." over the whole item array, and whether enumeration still works.
        public static string Describe(System.Collections.Generic.List<int> list)
        {
            var text = new System.Text.StringBuilder();
            text.Append(list.Count).Append('/').Append(list.Capacity).Append(':');
            int sum = 0;
            foreach (int value in list)
                sum += value;
            for (int i = 0; i < list.Capacity; ++i)
            {
                if (i > 0)
                    text.Append(',');
                // Past the count the item array is read through a larger list of the same array.
                text.Append(i < list.Count ? list[i] : ItemPast(list, i));
            }
            return text.Append(" sum ").Append(sum).ToString();
        }

        static int ItemPast(System.Collections.Generic.List<int> list, int index)
        {
            var items = (int[])typeof(System.Collections.Generic.List<int>).GetField("_items",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(list);
            return items[index];
        }
    }

    // Exceptions raised by native code into managed code.
    // A call that converts its string, holds a lock and then finds its receiver missing, many
    // times over.
    public static class PendingRaise
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ConvertThenFail(object receiver, string text);

        public static int Repeat(int times, string text)
        {
            int caught = 0;
            for (int i = 0; i < times; ++i)
            {
                try
                {
                    ConvertThenFail(null, text);
                }
                catch (System.NullReferenceException)
                {
                    ++caught;
                }
            }
            return caught;
        }
    }

    public static class Raising
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Raise(int which);

        public static string Catch(int which)
        {
            try
            {
                Raise(which);
                return "returned";
            }
            catch (System.Exception e)
            {
                return e.GetType().FullName + "|" + (e.Message == null ? "<null>" : e.Message);
            }
        }
    }

    public class Invocations
    {
        public static int calls;

        public static bool Throws()
        {
            calls++;
            throw new System.InvalidOperationException("boom");
        }

        public static bool True() { return true; }
        public static int Sum(int a, int b) { calls++; return a + b; }
        public static string Null() { return null; }
        public static void Static() { calls++; }
        public int Instance() { calls++; return 5; }
        public static void TakesInvocations(Invocations value) { calls++; }
    }

    public static class Streams
    {
        public static System.IO.MemoryStream Make(int length)
        {
            byte[] bytes = new byte[length];
            for (int i = 0; i < length; ++i)
                bytes[i] = (byte)(i * 7 % 251);
            return new System.IO.MemoryStream(bytes);
        }
    }

    public static class Throwing
    {
        public static System.Exception Make()
        {
            try
            {
                throw new System.ArgumentException("bad value");
            }
            catch (System.Exception e)
            {
                return e;
            }
        }

        public static void LogCaught()
        {
            try
            {
                throw new System.InvalidOperationException("logged by script");
            }
            catch (System.Exception e)
            {
                TovanEngine.Debug.LogException(e);
            }
        }
    }
}

namespace Nesting
{
    public class Outer
    {
        public class Inner
        {
            public class Deep
            {
            }
        }
    }
}
