// The C# binding's legacy exports against the simulator:
//   mono LegacyTest.exe LIVE-ADDRESS SILENT-ADDRESS EXPECTED-FILE
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using static Kalto.Tests.Checks;

namespace Kalto.Tests
{
    static class LegacyTest
    {
        static readonly byte[] NoSettings = KaltoText.Bytes("/nonexistent/kalto.ini");

        struct Item { public int LFCode; public string Name; public string Code; public int UnitPrice; }

        static readonly Item[] Items = {
            new Item { LFCode = 2001, Name = "Gruyère AOP", Code = "2001", UnitPrice = 2890 },
            new Item { LFCode = 2002, Name = "Crème fraîche 30%", Code = "2002", UnitPrice = 189 },
            new Item { LFCode = 2003, Name = "Käse-Aufschnitt", Code = null, UnitPrice = 1590 },
            new Item { LFCode = 3001, Name = "Jamón serrano Gran Reserva 24 meses", Code = "3001", UnitPrice = 3450 },  // 36 bytes
        };

        static List<string> JsonUpload(Func<KaltoCallback, int> upload, out int result)
        {
            var texts = new List<string>();
            KaltoCallback callback = (data, number, total) => { texts.Add(KaltoText.FromPointer(data)); return 0; };
            result = upload(callback);
            return texts;
        }

        static void PushAndPullItems()
        {
            Check("clear PLUs", Kaltodrv.kaltoClearPLUData() == 0);
            var cluster = new PluRecord[Kaltodrv.PlusPerCluster];
            using (var texts = new RecordTexts())
            {
                for (int i = 0; i < Items.Length; ++i)
                {
                    cluster[i].Name = texts.Name(Items[i].Name);
                    cluster[i].Code = texts.Code(Items[i].Code);
                    cluster[i].LFCode = Items[i].LFCode;
                    cluster[i].UnitPrice = Items[i].UnitPrice;
                    cluster[i].WeightUnit = 4;
                }
                Check("push a cluster of four PLUs", Kaltodrv.kaltoTransferPLUCluster(cluster) == 0);
            }
            var raw = new List<byte[]>();
            KaltoCallback onRaw = (data, number, total) => {
                int length = 0;
                while (Marshal.ReadByte(data, length) != 0) ++length;
                var bytes = new byte[length];
                Marshal.Copy(data, bytes, 0, length);
                raw.Add(bytes);
                return 0;
            };
            Kaltodrv.kaltoUploadPluData(onRaw);
            // The scale holds the names in ISO 8859-1, one byte a letter.
            Encoding latin1 = Encoding.GetEncoding(28591);
            for (int i = 0; i < Math.Min(raw.Count, Items.Length); ++i)
                Check("PLU " + Items[i].LFCode + " is held in ISO 8859-1",
                      latin1.GetString(raw[i]).Contains("\"Name\": \"" + Items[i].Name + "\""), latin1.GetString(raw[i]));
            int result;
            List<string> pulled = JsonUpload(Kaltodrv.kaltoUploadPluData, out result);
            Check("pull the PLUs", result == 4 && pulled.Count == 4, "result " + result);
            for (int i = 0; i < Math.Min(pulled.Count, Items.Length); ++i)
            {
                string json = pulled[i];
                Check("PLU " + Items[i].LFCode + " comes back equal",
                      Member(json, "Name") == Items[i].Name && Member(json, "LFCode") == Items[i].LFCode.ToString() &&
                      Member(json, "Code") == (Items[i].Code ?? "") && Number(Member(json, "UnitPrice")) == Items[i].UnitPrice / 100.0,
                      json);
            }
        }

        static void PullSales(string expectedFile)
        {
            List<string[]> expected = Expected(expectedFile, "sale");
            var sales = new List<SaleRecord>();
            KaltoCallback onBlock = (data, number, total) => {
                SaleRecord[] pair = Kaltodrv.SalePair(data);
                for (int k = 0; k < 2; ++k)
                    if ((number - 1) * 2 + k < total) sales.Add(pair[k]);
                return 0;
            };
            int count = Kaltodrv.kaltoUploadSaleData(0, onBlock);
            Check("sales as records: the count", count == expected.Count && sales.Count == expected.Count, "count " + count);
            for (int i = 0; i < Math.Min(sales.Count, expected.Count); ++i)
                Check("sale record " + i + " is " + expected[i][2],
                      sales[i].LFCode.ToString() == expected[i][1] && sales[i].NameText == expected[i][2] &&
                      Math.Abs(sales[i].TotalPrice - Number(expected[i][3])) < 0.005, sales[i].NameText);
            int result;
            List<string> texts = JsonUpload(callback => Kaltodrv.kaltoUploadSaleDataEx(0, callback), out result);
            Check("sales as JSON: the count", result == expected.Count && texts.Count == expected.Count);
            for (int i = 0; i < Math.Min(texts.Count, expected.Count); ++i)
                Check("sale text " + i + " names " + expected[i][2], Member(texts[i], "Name") == expected[i][2], texts[i]);
        }

        static void RefusedBeforeTheCall()
        {
            Throws<ArgumentException>("a cluster of three records", () => Kaltodrv.kaltoTransferPLUCluster(new PluRecord[3]));
            Throws<ArgumentException>("a hotkey page of 83 numbers", () => Kaltodrv.kaltoTransferHotkey(new int[83], 0));
            Throws<ArgumentException>("a name of 37 bytes", () => { using (var t = new RecordTexts()) t.Name(new string('x', 37)); });
            Throws<ArgumentException>("an item code of 11 digits", () => { using (var t = new RecordTexts()) t.Code("12345678901"); });
            Throws<EncoderFallbackException>("a letter the code page lacks", () => KaltoText.Bytes("Œufs frais"));
            Throws<ArgumentException>("a length beyond the data", () => Kaltodrv.kaltoTransferPLU(new byte[64], 128));
            Throws<ArgumentException>("a reply length beyond the buffer", () => Kaltodrv.kaltoUploadData(14, 3, 0, new byte[16], 256));
            Throws<ArgumentException>("a header shorter than its last index", () => Kaltodrv.kaltoTransferData(new byte[2], 2, null, 0));
            Throws<ArgumentException>("nutrition records without their arrays",
                                      () => { var c = new PluNutritionCluster(); c.Records = new PluNutritionRecord[4]; Kaltodrv.kaltoTransferPluNutritionCluster(ref c); });
        }

        static int Main(string[] args)
        {
            PrintSizes(typeof(PluRecord), typeof(SaleRecord), typeof(NutritionTableEntry), typeof(NutritionTableCluster),
                       typeof(PluNutritionRecord), typeof(PluNutritionCluster));
            byte[] live = KaltoText.Bytes(args[0]);
            Check("connect", Kaltodrv.kaltoConnectEx(0, NoSettings, live) == 0);
            PushAndPullItems();
            PullSales(args[2]);
            double weight;
            Check("read the weight", Kaltodrv.kaltoGetPluWeight(out weight) == 0 && weight == Number(Expected(args[2], "weight")[0][1]),
                  weight.ToString());
            RefusedBeforeTheCall();
            Check("disconnect", Kaltodrv.kaltoDisConnectEx(live) == 0);
            Check("a silent scale: the connect fails", Kaltodrv.kaltoConnectEx(0, NoSettings, KaltoText.Bytes(args[1])) == -1);
            Check("without a connection a data call fails", Kaltodrv.kaltoGetPluWeight(out weight) == -1);
            return Finish();
        }
    }
}
