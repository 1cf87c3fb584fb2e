using System;
using System.Text;

namespace TovanEngineInternal
{
    // The engine resolves a redirect's Location against the request's URL here.
    internal static class WebRequestUtils
    {
        // Reference resolution of RFC 3986, section 5.2: an absolute location stands as it is, a
        // relative one takes what it lacks from the base.
        internal static string RedirectTo(string baseUri, string redirectUri)
        {
            UriParts r = UriParts.Parse(redirectUri);
            if (r.scheme != null)
                return Compose(r.scheme, r.authority, RemoveDotSegments(r.path), r.query, r.fragment);
            UriParts b = UriParts.Parse(baseUri);
            if (r.authority != null)
                return Compose(b.scheme, r.authority, RemoveDotSegments(r.path), r.query, r.fragment);
            string path;
            string query = r.query;
            if (r.path.Length == 0)
            {
                path = b.path;
                if (query == null)
                    query = b.query;
            }
            else if (r.path.StartsWith("/"))
                path = RemoveDotSegments(r.path);
            else
                path = RemoveDotSegments(Merge(b, r.path));
            return Compose(b.scheme, b.authority, path, query, r.fragment);
        }

        static string Merge(UriParts b, string relative)
        {
            if (b.authority != null && b.path.Length == 0)
                return "/" + relative;
            int slash = b.path.LastIndexOf('/');
            return slash < 0 ? relative : b.path.Substring(0, slash + 1) + relative;
        }

        static string RemoveDotSegments(string input)
        {
            StringBuilder output = new StringBuilder();
            while (input.Length > 0)
            {
                if (input.StartsWith("../"))
                    input = input.Substring(3);
                else if (input.StartsWith("./"))
                    input = input.Substring(2);
                else if (input.StartsWith("/./"))
                    input = input.Substring(2);
                else if (input == "/.")
                    input = "/";
                else if (input.StartsWith("/../") || input == "/..")
                {
                    input = input == "/.." ? "/" : input.Substring(3);
                    string text = output.ToString();
                    int slash = text.LastIndexOf('/');
                    output.Length = slash < 0 ? 0 : slash;
                }
                else if (input == "." || input == "..")
                    input = "";
                else
                {
                    int start = input.StartsWith("/") ? 1 : 0;
                    int next = input.IndexOf('/', start);
                    if (next < 0)
                        next = input.Length;
                    output.Append(input, 0, next);
                    input = input.Substring(next);
                }
            }
            return output.ToString();
        }

        static string Compose(string scheme, string authority, string path, string query, string fragment)
        {
            StringBuilder result = new StringBuilder();
            if (scheme != null)
                result.Append(scheme).Append(':');
            if (authority != null)
                result.Append("//").Append(authority);
            result.Append(path);
            if (query != null)
                result.Append('?').Append(query);
            if (fragment != null)
                result.Append('#').Append(fragment);
            return result.ToString();
        }

        struct UriParts
        {
            public string scheme;
            public string authority;
            public string path;
            public string query;
            public string fragment;

            public static UriParts Parse(string text)
            {
                UriParts parts = new UriParts();
                int hash = text.IndexOf('#');
                if (hash >= 0)
                {
                    parts.fragment = text.Substring(hash + 1);
                    text = text.Substring(0, hash);
                }
                int question = text.IndexOf('?');
                if (question >= 0)
                {
                    parts.query = text.Substring(question + 1);
                    text = text.Substring(0, question);
                }
                int colon = text.IndexOf(':');
                int firstSlash = text.IndexOf('/');
                if (colon > 0 && (firstSlash < 0 || colon < firstSlash) && IsScheme(text.Substring(0, colon)))
                {
                    parts.scheme = text.Substring(0, colon);
                    text = text.Substring(colon + 1);
                }
                if (text.StartsWith("//"))
                {
                    int end = text.IndexOf('/', 2);
                    if (end < 0)
                        end = text.Length;
                    parts.authority = text.Substring(2, end - 2);
                    text = text.Substring(end);
                }
                parts.path = text;
                return parts;
            }

            static bool IsScheme(string text)
            {
                if (text.Length == 0 || !char.IsLetter(text[0]))
                    return false;
                foreach (char c in text)
                    if (!(char.IsLetterOrDigit(c) || c == '+' || c == '-' || c == '.'))
                        return false;
                return true;
            }
        }
    }
}
