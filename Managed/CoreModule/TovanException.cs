using System;

namespace TovanEngine
{
    // The engine's own exception; the runtime creates it through the parameterless constructor.
    [Serializable]
    public partial class TovanException : Exception
    {
        public TovanException() : base("A Tovan error has occurred.")
        {
        }

        public TovanException(string message) : base(message)
        {
        }

        public TovanException(string message, Exception innerException) : base(message, innerException)
        {
        }
    }
}
