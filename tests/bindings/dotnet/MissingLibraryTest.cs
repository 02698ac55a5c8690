// The C# binding where the library cannot be found: every first call a host makes throws
// KaltoLibraryNotFoundException, which names the files and folders tried.
//   mono MissingLibraryTest.exe     (run with no kaltodrv library beside it or on the search path)
using System;
using System.IO;
using static Kalto.Tests.Checks;

namespace Kalto.Tests
{
    static class MissingLibraryTest
    {
        static void Names(string what, Action call)
        {
            try
            {
                call();
                Check(what + " throws", false, "no exception");
            }
            catch (KaltoLibraryNotFoundException e)
            {
                string here = Path.GetDirectoryName(typeof(Scale).Assembly.Location);
                string beside = Path.Combine(here, KaltoLibrary.FileNames[0]);
                Check(what + " names the file beside the program", e.Message.Contains(beside + ": no such file"), e.Message);
                Check(what + " names every file name", Array.TrueForAll(KaltoLibrary.FileNames, name => e.Message.Contains(name)), e.Message);
                Check(what + " lists each place tried", e.Tried.Count == KaltoLibrary.Folders().Count * KaltoLibrary.FileNames.Length + 1,
                      string.Join(" | ", e.Tried));
                Check(what + " is still a DllNotFoundException", e is DllNotFoundException && e.InnerException is DllNotFoundException);
            }
            catch (Exception e)
            {
                Check(what + " throws KaltoLibraryNotFoundException", false, e.GetType().Name + ": " + e.Message);
            }
        }

        static int Main()
        {
            Names("opening a scale", () => new Scale("udp:127.0.0.1").Dispose());
            Names("the version", () => Console.WriteLine(Scale.Version));
            Names("the options info", () => Scale.OptionsInfo(""));
            Names("the one-connection connect", () => Kaltodrv.kaltoConnectEx(0, null, KaltoText.Bytes("127.0.0.1")));
            return Finish();
        }
    }
}
