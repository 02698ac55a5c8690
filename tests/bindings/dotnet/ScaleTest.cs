// The C# binding's Scale class, over the handle API, against the simulator:
//   mono ScaleTest.exe LIVE-ADDRESS SILENT-ADDRESS EXPECTED-FILE
using System;
using System.Collections.Generic;
using static Kalto.Tests.Checks;

namespace Kalto.Tests
{
    static class ScaleTest
    {
        static readonly string[] Names = { "Gruyère AOP", "Crème fraîche 30%", "Käse-Aufschnitt", "Jamón serrano", "Smørrebrød roast beef" };

        static string ItemsJson()
        {
            var items = new List<string>();
            for (int i = 0; i < Names.Length; ++i)
                items.Add(string.Format("{{\"LFCode\": {0}, \"Name\": \"{1}\", \"UnitPrice\": {2}.5, \"WeightUnit\": 4}}", 2001 + i, Names[i], 10 + i));
            return "[" + string.Join(", ", items) + "]";
        }

        static void ItemsComeBackEqual(string live)
        {
            using (var scale = new Scale("udp:" + live))
            {
                scale.Items.Clear();
                Check("push five items", scale.Items.Push(ItemsJson()) == Names.Length);
                List<string> pulled = scale.Items.Pull();
                Check("pull them", pulled.Count == Names.Length, pulled.Count.ToString());
                for (int i = 0; i < Math.Min(pulled.Count, Names.Length); ++i)
                    Check("item " + (2001 + i) + " comes back equal",
                          Member(pulled[i], "Name") == Names[i] && Member(pulled[i], "LFCode") == (2001 + i).ToString() &&
                          Number(Member(pulled[i], "UnitPrice")) == 10.5 + i, pulled[i]);
            }
        }

        static void Sales(string live, string expectedFile)
        {
            List<string[]> expected = Expected(expectedFile, "sale");
            using (var scale = new Scale("udp:" + live))
            {
                List<string> sales = scale.Sales.Pull();
                Check("pull the sales", sales.Count == expected.Count, sales.Count.ToString());
                for (int i = 0; i < Math.Min(sales.Count, expected.Count); ++i)
                    Check("sale " + i + " is " + expected[i][2],
                          Member(sales[i], "Name") == expected[i][2] && Member(sales[i], "LFCode") == expected[i][1] &&
                          Number(Member(sales[i], "TotalPrice")) == Number(expected[i][3]), sales[i]);
                Check("pull and close", scale.Sales.Pull(true).Count == expected.Count);
                Check("closed sales are gone", scale.Sales.Pull().Count == 0);
                bool stable;
                double weight = scale.Weight(out stable);
                Check("read the weight", weight == Number(Expected(expectedFile, "weight")[0][1]) && stable, weight.ToString());
            }
        }

        static void Failures(string live, string silent)
        {
            try
            {
                using (new Scale("udp:" + silent, "retries=1;interval=200")) { }
                Check("a silent scale throws", false, "no exception");
            }
            catch (KaltoException e)
            {
                Check("a silent scale throws its code and text", e.Error == KaltoError.NoAnswer && e.Text == Scale.ErrorText(e.Code) && e.Text.Length > 0, e.Message);
            }
            using (var scale = new Scale("udp:" + live))
            {
                try
                {
                    scale.Items.Push("[{\"LFCode\": 1, \"Name\": \"Żurek\"}]");
                    Check("a name the code page lacks throws", false, "no exception");
                }
                catch (KaltoException e)
                {
                    Check("a name the code page lacks throws with the detail", e.Error == KaltoError.BadArgument && e.Text.Contains("code page"), e.Message);
                }
                scale.Dispose();
                Throws<ObjectDisposedException>("a disposed scale refuses calls", () => scale.Weight());
            }
            Throws<KaltoException>("a bad option throws", () => new Scale("udp:" + live, "retries=99"));
        }

        static int Main(string[] args)
        {
            ItemsComeBackEqual(args[0]);
            Sales(args[0], args[2]);
            Failures(args[0], args[1]);
            return Finish();
        }
    }
}
