// Finding the kaltodrv library, and saying where it was looked for when it is not there: the
// runtime's own DllNotFoundException names only "kaltodrv". KaltoLibraryNotFoundException lists
// every name and folder tried (Tried), as the runtime searches them, and the width the process
// needs on Windows.
using System;
using System.Collections.Generic;
using System.IO;

namespace Kalto
{
    public sealed class KaltoLibraryNotFoundException : DllNotFoundException
    {
        internal KaltoLibraryNotFoundException(string message, IList<string> tried, Exception cause)
            : base(message, cause)
        {
            Tried = tried;
        }

        // Each place tried with what was found there ("PATH: no such file").
        public IList<string> Tried { get; private set; }
    }

    public static class KaltoLibrary
    {
        static bool Windows { get { return Path.DirectorySeparatorChar == '\\'; } }

        // The file names the runtime maps "kaltodrv" to: the loader map's target first on mono.
        public static string[] FileNames
        {
            get { return Windows ? new[] { "kaltodrv.dll" } : new[] { "libkaltodrv.so.1", "libkaltodrv.so", "kaltodrv.so" }; }
        }

        // The folders searched, in the runtime's order: the program's and this assembly's, then
        // the search path (PATH on Windows, LD_LIBRARY_PATH elsewhere).
        public static List<string> Folders()
        {
            var folders = new List<string>();
            Action<string> add = folder =>
            {
                if (!string.IsNullOrEmpty(folder) && !folders.Contains(folder)) folders.Add(folder);
            };
            add(AppDomain.CurrentDomain.BaseDirectory.TrimEnd(Path.DirectorySeparatorChar));
            string assembly = typeof(KaltoLibrary).Assembly.Location;
            if (!string.IsNullOrEmpty(assembly)) add(Path.GetDirectoryName(assembly));
            string path = Environment.GetEnvironmentVariable(Windows ? "PATH" : "LD_LIBRARY_PATH") ?? "";
            foreach (string folder in path.Split(Path.PathSeparator)) add(folder);
            return folders;
        }

        internal static KaltoLibraryNotFoundException NotFound(DllNotFoundException cause)
        {
            var tried = new List<string>();
            foreach (string folder in Folders())
                foreach (string name in FileNames)
                {
                    string file = Path.Combine(folder, name);
                    tried.Add(file + (File.Exists(file) ? ": there, but it does not load (another width, or a library it needs is missing)" : ": no such file"));
                }
            tried.Add(Windows ? "the Windows system folders: not found" : "the linker cache (ldconfig) and /lib, /usr/lib: not found");
            string width = Windows ? string.Format(" This is a {0}-bit process: it needs the {0}-bit kaltodrv.dll.", IntPtr.Size * 8) : "";
            string message = string.Format("the kaltodrv library was not found.{0} Tried: {1}. The runtime said: {2}",
                                           width, string.Join("; ", tried), cause.Message);
            return new KaltoLibraryNotFoundException(message, tried, cause);
        }

        // The call, with a missing library reported as KaltoLibraryNotFoundException.
        internal static T Call<T>(Func<T> call)
        {
            try
            {
                return call();
            }
            catch (KaltoLibraryNotFoundException)
            {
                throw;
            }
            catch (DllNotFoundException e)
            {
                throw NotFound(e);
            }
        }
    }
}
