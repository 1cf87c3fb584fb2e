using System;

namespace TovanEngine
{
    // Sets a script's place in the update order.
    [AttributeUsage(AttributeTargets.Class)]
    public partial class DefaultExecutionOrder : Attribute
    {
        public DefaultExecutionOrder(int order) { this.order = order; }
        public int order { get; private set; }
    }

    // What the engine asks about the attributes of script classes.
    internal static partial class AttributeHelperEngine
    {
        static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            return null;
        }

        static Type[] GetRequiredComponents(Type klass)
        {
            return null;
        }

        static bool CheckIsEditorScript(Type klass)
        {
            return false;
        }

        static int GetDefaultExecutionOrderFor(Type klass)
        {
            object[] attributes = klass.GetCustomAttributes(typeof(DefaultExecutionOrder), true);
            return attributes.Length != 0 ? ((DefaultExecutionOrder)attributes[0]).order : 0;
        }
    }
}
