// What the C# binding tests share: pass/fail lines, the expected-values file of the driver, the
// record layouts, and member values of the library's JSON texts.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;

namespace Kalto.Tests
{
    static class Checks
    {
        static int passed, failed;

        public static void Check(string name, bool ok, string detail = "")
        {
            if (ok) { ++passed; Console.WriteLine("ok     " + name); }
            else { ++failed; Console.WriteLine("FAILED " + name + (detail.Length > 0 ? ": " + detail : "")); }
        }

        public static void Throws<E>(string name, Action call) where E : Exception
        {
            try { call(); Check(name, false, "no exception"); }
            catch (E) { Check(name, true); }
            catch (Exception e) { Check(name, false, e.GetType().Name + ": " + e.Message); }
        }

        public static int Finish()
        {
            Console.WriteLine("{0} passed, {1} failed", passed, failed);
            return failed == 0 ? 0 : 1;
        }

        // The driver's file: "sale<TAB>LFCode<TAB>Name<TAB>TotalPrice" and "weight<TAB>value" lines, UTF-8.
        public static List<string[]> Expected(string path, string kind)
        {
            var rows = new List<string[]>();
            foreach (string line in File.ReadAllLines(path, Encoding.UTF8))
            {
                string[] fields = line.Split('\t');
                if (fields[0] == kind) rows.Add(fields);
            }
            return rows;
        }

        public static double Number(string text) { return double.Parse(text, CultureInfo.InvariantCulture); }

        // The text of one member of a JSON object as the library writes it ("Key": value or
        // "Key":value), quotes and escapes undone for strings. Enough for the library's own output.
        public static string Member(string json, string key)
        {
            string marker = "\"" + key + "\":";
            int at = json.IndexOf(marker, StringComparison.Ordinal);
            if (at < 0) return null;
            at += marker.Length;
            while (at < json.Length && json[at] == ' ') ++at;
            if (json[at] != '"')
            {
                int end = at;
                while (end < json.Length && json[end] != ',' && json[end] != '\r' && json[end] != '\n' && json[end] != '}') ++end;
                return json.Substring(at, end - at).Trim();
            }
            var text = new StringBuilder();
            for (int i = at + 1; i < json.Length && json[i] != '"'; ++i)
            {
                if (json[i] == '\\') ++i;
                text.Append(json[i]);
            }
            return text.ToString();
        }

        // "size Name bytes" and "size32 Name bytes" lines: the layout here and with 4-byte pointers.
        public static void PrintSizes(params Type[] records)
        {
            Console.WriteLine("size pointer {0}", IntPtr.Size);
            foreach (Type t in records) Console.WriteLine("size {0} {1}", t.Name, Marshal.SizeOf(t));
            foreach (Type t in records) Console.WriteLine("size32 {0} {1}", t.Name, Size32(t));
        }

        // Packed to 1 byte, a record is the sum of its fields.
        static int Size32(Type record)
        {
            int total = 0;
            foreach (FieldInfo f in record.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic))
            {
                if (f.FieldType.IsArray)
                {
                    var shape = (MarshalAsAttribute)Attribute.GetCustomAttribute(f, typeof(MarshalAsAttribute));
                    total += shape.SizeConst * ElementSize32(f.FieldType.GetElementType());
                }
                else total += ElementSize32(f.FieldType);
            }
            return total;
        }

        static int ElementSize32(Type t)
        {
            if (t == typeof(IntPtr)) return 4;
            return t.IsPrimitive ? Marshal.SizeOf(t) : Size32(t);
        }
    }
}
