// The C# binding's Scale class, over the handle API, against the simulator:
//   mono ScaleTest.exe [--close-stream] LIVE-ADDRESS SILENT-ADDRESS EXPECTED-FILE
// --close-stream runs only the streamed pull with closing, on a scale of its own (it drops the
// sales the other checks read).
using System;
using System.Collections.Generic;
using System.Text;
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

        static void OtherRecords(string live)
        {
            using (var scale = new Scale("udp:" + live))
            {
                var progress = new List<int>();
                scale.OnProgress((done, total) => progress.Add(done));
                Check("push two hotkeys on two pages", scale.Hotkeys.Push("[{\"Key\": 1, \"PLU\": 2001}, {\"Key\": 86, \"PLU\": 2002}]") == 2);
                List<string> keys = scale.Hotkeys.Pull();
                Check("pull the hotkeys", keys.Count == 2 && Member(keys[1], "Key") == "86" && Member(keys[1], "PLU") == "2002", string.Join(" ", keys));
                Check("progress after each page and each key", string.Join(",", progress) == "1,2,1,2", string.Join(",", progress));
                scale.OnProgress(null);
                Throws<NotSupportedException>("hotkeys have no clear", () => scale.Hotkeys.Clear());
                scale.Messages.Clear();
                Check("push a message", scale.Messages.Push("[{\"Number\": 3, \"MsgText\": \"À consommer de préférence\"}]") == 1);
                List<string> messages = scale.Messages.Pull();
                Check("pull it back", messages.Count == 1 && Member(messages[0], "MsgText") == "À consommer de préférence", string.Join(" ", messages));
                Check("push a nutrition table", scale.Nutrition.PushTable("[{\"Name\": \"Énergie\", \"iUnit\": 1}]") == 1);
                Check("push nutrition values", scale.Nutrition.Push("[{\"LFCode\": 2001, \"isPrint\": [true], \"value\": [400]}]") == 1);
                scale.Nutrition.Clear();
                // Block 0 of the item memory; the name's letters are the same in cp1252 and ISO 8859-1.
                byte[] block = scale.RawRequest(14, 3, new byte[] { 0, 0, 0x80 }, 16);
                Check("a raw request gives the first item's name", block.Length == 16 && Encoding.GetEncoding(28591).GetString(block, 0, 11) == "Gruyère AOP",
                      BitConverter.ToString(block));
                scale.RawSend(14, 4, new byte[] { 4, 4, 4, 4, 4 });
                Check("a raw clear empties the items", scale.Items.Pull().Count == 0);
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
                Check("a silent scale throws its code and the detail", e.Error == KaltoError.NoAnswer && e.Text.Contains(silent) && e.Text.Contains("2 attempts"), e.Message);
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
            try
            {
                using (new Scale("udp:" + live, "retries=99")) { }
                Check("a bad option throws", false, "no exception");
            }
            catch (KaltoException e)
            {
                Check("a bad option throws with the option", e.Error == KaltoError.BadArgument && e.Text.Contains("retries=99"), e.Message);
            }
            Check("a code's fixed text", Scale.ErrorText((int)KaltoError.NoAnswer).Length > 0);
        }

        // The calls besides push and pull; the sales stay on the scale.
        static void Calls(string live, string expectedFile)
        {
            int sales = Expected(expectedFile, "sale").Count;
            string options = Scale.OptionsInfo("retries=2;interval=300;codepage=latin1");
            Check("options info gives the settings without a scale",
                  Member(options, "retries") == "2" && Member(options, "interval") == "300" && Member(options, "codepage") == "latin1" &&
                  Member(options, "target") == null, options);
            try
            {
                Scale.OptionsInfo("retries=11");
                Check("options info refuses what open refuses", false, "no exception");
            }
            catch (KaltoException e)
            {
                Check("options info refuses what open refuses, saying why", e.Error == KaltoError.BadArgument && e.Text.Contains("retries=11"), e.Message);
            }
            using (var scale = new Scale("udp:" + live, "retries=3;interval=250"))
            {
                string info = scale.Info();
                Check("info: the target, no speed over UDP, the timeouts",
                      Member(info, "target") == "udp:" + live + ":5001" && Member(info, "baud") == "0" && Member(info, "retries") == "3" &&
                      Member(info, "interval") == "250" && Member(info, "login") == null, info);
                scale.SetTimeouts(1, 100);
                info = scale.Info();
                Check("new timeouts", Member(info, "retries") == "1" && Member(info, "interval") == "100", info);
                Throws<KaltoException>("timeouts out of range", () => scale.SetTimeouts(11, 100));
                Throws<KaltoException>("an interval of 0", () => scale.SetTimeouts(1, 0));
                Check("the timeouts stay as they were", Member(scale.Info(), "retries") == "1", scale.Info());
                Check("the sales count", scale.SalesCount() == sales && scale.Sales.Count() == sales, scale.SalesCount().ToString());

                scale.Items.Clear();
                Check("push for the stream", scale.Items.Push(ItemsJson()) == Names.Length && scale.RecordsWritten == Names.Length);
                var streamed = new List<string>(scale.Items.Stream());
                List<string> pulled = scale.Items.Pull();
                Check("a stream gives what a pull gives", streamed.Count == Names.Length && string.Join("|", streamed) == string.Join("|", pulled),
                      string.Join("|", streamed));
                Check("records handed over by the last pull", scale.RecordsWritten == Names.Length, scale.RecordsWritten.ToString());
                var blocks = scale.Items.PullBlocks(1, 0);
                var blockNumbers = blocks.ConvertAll(item => Member(item, "LFCode"));
                Check("the items of blocks 1 and 0, in that order", string.Join(",", blockNumbers) == "2005,2001,2002,2003,2004", string.Join(",", blockNumbers));
                Check("a block past the last item gives none", scale.Items.PullBlocks(7).Count == 0);
                Throws<KaltoException>("a block beyond the memory", () => scale.Items.PullBlocks(5120));
                Throws<NotSupportedException>("only items by block", () => scale.Messages.PullBlocks(0));
                int taken = 0;
                foreach (string item in scale.Items.Stream())
                    if (++taken == 2) break;
                Check("a stream left early stops, and the scale takes the next call", taken == 2 && scale.Items.Pull().Count == Names.Length);

                foreach (string sale in scale.Sales.Stream(true))
                {
                    Check("the first streamed sale", Member(sale, "LFCode") == Expected(expectedFile, "sale")[0][1], sale);
                    break;
                }
                Check("a sales stream left early closes nothing", scale.SalesCount() == sales, scale.SalesCount().ToString());
                try
                {
                    foreach (string sale in scale.Sales.Stream(true)) throw new InvalidOperationException("the host failed");
                    Check("the host's exception comes out of the loop", false, "no exception");
                }
                catch (InvalidOperationException)
                {
                    Check("the host's exception comes out of the loop", true);
                }
                Check("a host failing in the loop closes nothing", scale.SalesCount() == sales, scale.SalesCount().ToString());

                string osText;
                Check("no system error after calls that worked", scale.OsError(out osText) == 0 && osText == "", osText);
                bool stable;
                string shown;
                double weight = scale.Weight(out stable, out shown);
                Check("the weight as the display shows it", shown == Expected(expectedFile, "weight")[0][1] && weight == Number(shown) && stable, shown);
            }
        }

        // A streamed pull with closing: while the host handles each sale, the last one included,
        // the scale holds them all (a second scale counts them); once the loop ends they are gone.
        static void CloseStream(string live, string expectedFile)
        {
            List<string[]> expected = Expected(expectedFile, "sale");
            using (var scale = new Scale("udp:" + live))
            using (var watcher = new Scale("udp:" + live))
            {
                var held = new List<int>();
                var seen = new List<string>();
                foreach (string sale in scale.Sales.Stream(true))
                {
                    seen.Add(Member(sale, "LFCode"));
                    held.Add(watcher.SalesCount());
                }
                var lfCodes = new List<string>();
                foreach (string[] sale in expected) lfCodes.Add(sale[1]);
                Check("every sale streamed in order", string.Join(",", seen) == string.Join(",", lfCodes), string.Join(",", seen));
                Check("the scale held every sale while each was handled", held.Count == expected.Count && held.TrueForAll(n => n == expected.Count),
                      string.Join(",", held));
                Check("closed once the loop ended", scale.SalesCount() == 0, scale.SalesCount().ToString());
            }
        }

        static int Main(string[] args)
        {
            if (args[0] == "--close-stream")
            {
                CloseStream(args[1], args[3]);
                return Finish();
            }
            Check("the library's version", Scale.Version.Split('.').Length == 3, Scale.Version);
            ItemsComeBackEqual(args[0]);
            Calls(args[0], args[2]);
            Sales(args[0], args[2]);
            OtherRecords(args[0]);
            Failures(args[0], args[1]);
            return Finish();
        }
    }
}
