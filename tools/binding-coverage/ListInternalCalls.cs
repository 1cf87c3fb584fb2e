// list-internal-calls ASSEMBLY...: prints, one a line and sorted, the name under which the
// runtime looks up each internal-call declaration of the given assemblies:
// "Namespace.Class::Method", a nested class as "Namespace.Outer/Inner". Exit status 1 when an
// assembly cannot be read.
using System;
using System.Collections.Generic;
using System.Reflection;

public static class ListInternalCalls
{
    const BindingFlags kEveryMember = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                      BindingFlags.Static | BindingFlags.DeclaredOnly;

    static string LookupName(Type type)
    {
        if (type.DeclaringType != null)
            return LookupName(type.DeclaringType) + "/" + type.Name;
        return string.IsNullOrEmpty(type.Namespace) ? type.Name : type.Namespace + "." + type.Name;
    }

    static void Collect(Type type, MethodBase method, SortedSet<string> names)
    {
        if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
            names.Add(LookupName(type) + "::" + method.Name);
    }

    public static int Main(string[] paths)
    {
        var names = new SortedSet<string>(StringComparer.Ordinal);
        foreach (string path in paths)
        {
            Type[] types;
            try
            {
                types = Assembly.LoadFrom(path).GetTypes();
            }
            catch (Exception e)
            {
                Console.Error.WriteLine("error: cannot read " + path + ": " + e.Message);
                return 1;
            }
            foreach (Type type in types)
            {
                foreach (MethodInfo method in type.GetMethods(kEveryMember))
                    Collect(type, method, names);
                foreach (ConstructorInfo constructor in type.GetConstructors(kEveryMember))
                    Collect(type, constructor, names);
            }
        }
        foreach (string name in names)
            Console.WriteLine(name);
        return 0;
    }
}
