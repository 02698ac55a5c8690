// The one-connection exports of kaltodrv for .NET and mono hosts.
//
// Calling convention: Winapi, which is stdcall on 32-bit Windows and the platform's C convention
// everywhere else (64-bit Windows, libkaltodrv.so on Linux). The process loads the DLL of its own
// width: the 32-bit kaltodrv.dll (win32 zip) for a host built for x86, the 64-bit one (win64 zip)
// for x64.
//
// Texts go to the library as zero-terminated bytes in the scale's code page (KaltoText), never
// through the marshaller's string conversion: mono's CharSet.Ansi is UTF-8, which the scale
// prints as two wrong characters. PluRecord.Name must point at 36 bytes (RecordTexts.Name), and
// every array the library reads through a pointer is checked for its length before the call.
//
// Loading: the library is imported as "kaltodrv". Windows finds kaltodrv.dll beside the program
// or on PATH. mono reads Kaltodrv.dll.config (shipped beside this file: copy it beside the
// assembly this file is compiled into, renamed after it), which maps the name to libkaltodrv.so.1
// as the linker path finds it; put an absolute path there for a library elsewhere. On .NET 5 and
// later call NativeLibrary.SetDllImportResolver for this assembly instead (see README.md).
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;

namespace Kalto
{
    // One PLU as the host hands it over: 71 bytes on 32-bit Windows, 79 with 64-bit pointers.
    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct PluRecord
    {
        public IntPtr Name;          // 36 bytes in the code page: RecordTexts.Name
        public int LFCode;
        public IntPtr Code;          // at most 10 decimal digits: RecordTexts.Code; IntPtr.Zero allowed
        public int BarCode;
        public int UnitPrice;        // in the smallest price step
        public int WeightUnit;
        public int Deptment;
        public double Tare;
        public int ShlefTime;
        public int PackageType;
        public double PackageWeight;
        public int Tolerance;
        public int Message1;
        public byte Reserved;
        public byte Unused0;
        public byte Unused1;
        public byte Message2;
        public byte Reserved2;
        public byte MultiLabel;
        public sbyte Rebate;
        public int Account;
    }

    // One sale as the scale reports it: 101 bytes everywhere.
    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct SaleRecord
    {
        public int UserID;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 37)] public byte[] Name;
        public int LFCode;
        public double UnitPrice;
        public int WeightUnit;
        public double TotalPrice;
        public double Weight;
        public double SaleTime;      // days since 1899-12-30: DateTime.FromOADate
        public int Rebate;
        public double OnlineTime;
        public int Quantity;
        public int Clerk;

        public string NameText { get { return KaltoText.Decode(Name); } }
    }

    // 5 bytes on 32-bit Windows, 9 with 64-bit pointers.
    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct NutritionTableEntry
    {
        public IntPtr Name;          // RecordTexts.Text, or IntPtr.Zero
        public byte iUnit;
    }

    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct NutritionTableCluster
    {
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Kaltodrv.Nutrients)] public NutritionTableEntry[] Entries;
    }

    // 212 bytes on 32-bit Windows, 216 with 64-bit pointers.
    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct PluNutritionRecord
    {
        public int LFCode;
        public IntPtr GroupTitle;    // RecordTexts.Text, or IntPtr.Zero
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Kaltodrv.Nutrients)] public byte[] isPrint;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Kaltodrv.Nutrients)] public double[] percent;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Kaltodrv.Nutrients)] public double[] value;
    }

    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct PluNutritionCluster
    {
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Kaltodrv.NutritionRecordsPerCluster)] public PluNutritionRecord[] Records;
    }

    // data: a record or a zero-terminated JSON text in the code page (KaltoText.FromPointer),
    // valid only during the call. Keep the delegate referenced for as long as the call runs.
    [UnmanagedFunctionPointer(CallingConvention.Winapi)]
    public delegate int KaltoCallback(IntPtr data, int number, int total);

    // The scale's 8-bit code page: the system's ANSI code page on Windows, ISO 8859-1 elsewhere.
    // A character the code page has no byte for is refused (EncoderFallbackException).
    public static class KaltoText
    {
        static Encoding codePage = DefaultCodePage();

        public static Encoding CodePage
        {
            get { return codePage; }
            set { codePage = Encoding.GetEncoding(value.CodePage, EncoderFallback.ExceptionFallback, DecoderFallback.ReplacementFallback); }
        }

        static Encoding DefaultCodePage()
        {
            int number = Environment.OSVersion.Platform == PlatformID.Win32NT
                ? CultureInfo.CurrentCulture.TextInfo.ANSICodePage : 28591;
            return Encoding.GetEncoding(number, EncoderFallback.ExceptionFallback, DecoderFallback.ReplacementFallback);
        }

        // text and a zero byte; null stays null.
        public static byte[] Bytes(string text)
        {
            if (text == null) return null;
            byte[] encoded = codePage.GetBytes(text);
            Array.Resize(ref encoded, encoded.Length + 1);
            return encoded;
        }

        // Bytes up to the first zero.
        public static string Decode(byte[] bytes)
        {
            if (bytes == null) return "";
            int end = Array.IndexOf(bytes, (byte)0);
            return codePage.GetString(bytes, 0, end < 0 ? bytes.Length : end);
        }

        public static string FromPointer(IntPtr text)
        {
            if (text == IntPtr.Zero) return "";
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) ++length;
            byte[] bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return codePage.GetString(bytes);
        }
    }

    // Unmanaged buffers for the pointers of the records, freed together by Dispose (after the call).
    public sealed class RecordTexts : IDisposable
    {
        readonly List<IntPtr> buffers = new List<IntPtr>();

        // A PLU name: 36 bytes, zero-filled after the text; ArgumentException beyond 36 bytes.
        public IntPtr Name(string text) { return Buffer(text, Kaltodrv.PluNameSize, Kaltodrv.PluNameSize); }

        // An item code: at most 10 digits, zero-terminated.
        public IntPtr Code(string digits) { return Buffer(digits, Kaltodrv.PluCodeDigits, Kaltodrv.PluCodeDigits + 1); }

        // Any zero-terminated text (nutrient names, group titles).
        public IntPtr Text(string text) { return text == null ? IntPtr.Zero : Buffer(text, int.MaxValue - 1, -1); }

        IntPtr Buffer(string text, int most, int size)
        {
            if (text == null) return IntPtr.Zero;
            byte[] bytes = KaltoText.CodePage.GetBytes(text);
            if (bytes.Length > most)
                throw new ArgumentException(string.Format("\"{0}\" takes {1} bytes, at most {2} fit", text, bytes.Length, most));
            if (size < 0) size = bytes.Length + 1;
            IntPtr buffer = Marshal.AllocHGlobal(size);
            buffers.Add(buffer);
            Marshal.Copy(new byte[size], 0, buffer, size);
            Marshal.Copy(bytes, 0, buffer, bytes.Length);
            return buffer;
        }

        public void Dispose()
        {
            foreach (IntPtr buffer in buffers) Marshal.FreeHGlobal(buffer);
            buffers.Clear();
        }
    }

    // The library's exports under their own names. Results as in include/kaltodrv.h: 0 success,
    // -1 failure, counts for the uploads. Wrong array lengths throw ArgumentException, and then
    // nothing is sent.
    public static partial class Kaltodrv
    {
        public const int PluNameSize = 36;
        public const int PluCodeDigits = 10;
        public const int PlusPerCluster = 4;
        public const int HotkeysPerPage = 84;
        public const int Nutrients = 12;
        public const int NutritionRecordsPerCluster = 4;
        public const int FramePayloadSize = 256;

        static void Require(bool fits, string what)
        {
            if (!fits) throw new ArgumentException(what);
        }

        static void RequireLength(Array array, int length, string what)
        {
            Require(array != null && array.Length == length, string.Format("{0} must hold {1} elements", what, length));
        }

        static void RequireBytes(byte[] data, int length, string what)
        {
            Require(length <= 0 || (data != null && length <= data.Length),
                    string.Format("{0}: length {1} is more than the {2} bytes given", what, length, data == null ? 0 : data.Length));
        }

        static void RequireNutrition(NutritionTableCluster table)
        {
            RequireLength(table.Entries, Nutrients, "NutritionTableCluster.Entries");
        }

        static void RequireNutrition(PluNutritionCluster cluster)
        {
            RequireLength(cluster.Records, NutritionRecordsPerCluster, "PluNutritionCluster.Records");
            foreach (PluNutritionRecord r in cluster.Records)
            {
                RequireLength(r.isPrint, Nutrients, "PluNutritionRecord.isPrint");
                RequireLength(r.percent, Nutrients, "PluNutritionRecord.percent");
                RequireLength(r.value, Nutrients, "PluNutritionRecord.value");
            }
        }

        // Texts: KaltoText.Bytes(...). A null settings path reads as no settings file.
        // The connects are a host's first calls: a missing library throws KaltoLibraryNotFoundException.
        public static int kaltoConnect(int reserved1, byte[] settingsPath, int reserved2, byte[] portName, int baudRate) { return KaltoLibrary.Call(() => NativeMethods.kaltoConnect(reserved1, settingsPath, reserved2, portName, baudRate)); }
        public static int kaltoConnectEx(int reserved1, byte[] settingsPath, byte[] host) { return KaltoLibrary.Call(() => NativeMethods.kaltoConnectEx(reserved1, settingsPath, host)); }
        public static int kaltoDisConnect(int reserved1) { return NativeMethods.kaltoDisConnect(reserved1); }
        public static int kaltoDisConnectEx(byte[] host) { return NativeMethods.kaltoDisConnectEx(host); }
        public static int kaltoTransferPLUCluster(PluRecord[] cluster) { RequireLength(cluster, PlusPerCluster, "a PLU cluster"); return NativeMethods.kaltoTransferPLUCluster(cluster); }
        public static int kaltoTransferPLU(byte[] data, int length) { RequireBytes(data, length, "kaltoTransferPLU"); return NativeMethods.kaltoTransferPLU(data, length); }
        public static int kaltoClearPLUData() { return NativeMethods.kaltoClearPLUData(); }
        public static int kaltoTransferPLUByJson(byte[] json) { return NativeMethods.kaltoTransferPLUByJson(json); }
        // The line's length is not bounded by the record: the size comes from the buffer.
        public static int kaltoPLUToStr(ref PluRecord record, byte[] line) { return NativeMethods.kaltoPLUToStrEx(ref record, line, line == null ? 0 : line.Length); }
        public static int kaltoPLUToStrEx(ref PluRecord record, byte[] line, int size) { RequireBytes(line, size, "kaltoPLUToStrEx"); return NativeMethods.kaltoPLUToStrEx(ref record, line, size); }
        public static int kaltoTransferHotkey(int[] plus, int page) { RequireLength(plus, HotkeysPerPage, "a hotkey page"); return NativeMethods.kaltoTransferHotkey(plus, page); }
        public static int kaltoUploadPluData(KaltoCallback callback) { int r = NativeMethods.kaltoUploadPluData(callback); GC.KeepAlive(callback); return r; }
        public static int kaltoTransferMessage(int number, byte[] text, int reserved) { return NativeMethods.kaltoTransferMessage(number, text, reserved); }
        public static int kaltoClearMessage() { return NativeMethods.kaltoClearMessage(); }
        public static int kaltoUploadMessage(KaltoCallback callback) { int r = NativeMethods.kaltoUploadMessage(callback); GC.KeepAlive(callback); return r; }
        public static int kaltoTransferNutritionTableCluster(ref NutritionTableCluster table) { RequireNutrition(table); return NativeMethods.kaltoTransferNutritionTableCluster(ref table); }
        public static int kaltoTransferNutritionTableClusterByJson(byte[] json) { return NativeMethods.kaltoTransferNutritionTableClusterByJson(json); }
        public static int kaltoTransferPluNutritionCluster(ref PluNutritionCluster cluster) { RequireNutrition(cluster); return NativeMethods.kaltoTransferPluNutritionCluster(ref cluster); }
        public static int kaltoTransferPluNutritionClusterByJson(byte[] json) { return NativeMethods.kaltoTransferPluNutritionClusterByJson(json); }
        public static int kaltoClearPluNutritionData() { return NativeMethods.kaltoClearPluNutritionData(); }
        public static int kaltoUploadSaleData(int sendClosing, KaltoCallback callback) { int r = NativeMethods.kaltoUploadSaleData(sendClosing, callback); GC.KeepAlive(callback); return r; }
        public static int kaltoUploadSaleDataEx(int sendClosing, KaltoCallback callback) { int r = NativeMethods.kaltoUploadSaleDataEx(sendClosing, callback); GC.KeepAlive(callback); return r; }
        public static int kaltoGetPluWeight(out double weight) { return NativeMethods.kaltoGetPluWeight(out weight); }
        public static int kaltoTransfercmddata(int command, int argLow, int argHigh, int reserved, byte[] data, int length) { RequireBytes(data, length, "kaltoTransfercmddata"); return NativeMethods.kaltoTransfercmddata(command, argLow, argHigh, reserved, data, length); }
        public static int kaltoUploadData(int command, int argLow, int argHigh, byte[] buffer, int length) { RequireBytes(buffer, length, "kaltoUploadData"); return NativeMethods.kaltoUploadData(command, argLow, argHigh, buffer, length); }
        public static int kaltoTransferData(byte[] header, int headerHigh, byte[] data, int length) { RequireBytes(header, headerHigh + 1, "kaltoTransferData header"); RequireBytes(data, length, "kaltoTransferData"); return NativeMethods.kaltoTransferData(header, headerHigh, data, length); }

        public static int CorvoConnect(int reserved1, byte[] settingsPath, int reserved2, byte[] portName, int baudRate) { return NativeMethods.CorvoConnect(reserved1, settingsPath, reserved2, portName, baudRate); }
        public static int CorvoConnectEx(int reserved1, byte[] settingsPath, byte[] host) { return NativeMethods.CorvoConnectEx(reserved1, settingsPath, host); }
        public static int CorvoDisConnect(int reserved1) { return NativeMethods.CorvoDisConnect(reserved1); }
        public static int CorvoDisConnectEx(byte[] host) { return NativeMethods.CorvoDisConnectEx(host); }
        public static int CorvoTransferPLUCluster(PluRecord[] cluster) { RequireLength(cluster, PlusPerCluster, "a PLU cluster"); return NativeMethods.CorvoTransferPLUCluster(cluster); }
        public static int CorvoTransferHotkey(int[] plus, int page) { RequireLength(plus, HotkeysPerPage, "a hotkey page"); return NativeMethods.CorvoTransferHotkey(plus, page); }
        public static int CorvoTransferMessage(int number, byte[] text, int reserved) { return NativeMethods.CorvoTransferMessage(number, text, reserved); }
        public static int CorvoClearPLUData() { return NativeMethods.CorvoClearPLUData(); }

        // The two records of one kaltoUploadSaleData block.
        public static SaleRecord[] SalePair(IntPtr data)
        {
            int size = Marshal.SizeOf(typeof(SaleRecord));
            return new SaleRecord[] {
                (SaleRecord)Marshal.PtrToStructure(data, typeof(SaleRecord)),
                (SaleRecord)Marshal.PtrToStructure(new IntPtr(data.ToInt64() + size), typeof(SaleRecord)) };
        }
    }

    static partial class NativeMethods
    {
        internal const string Library = "kaltodrv";
        const CallingConvention Call = CallingConvention.Winapi;

        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoConnect(int reserved1, byte[] settingsPath, int reserved2, byte[] portName, int baudRate);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoConnectEx(int reserved1, byte[] settingsPath, byte[] host);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoDisConnect(int reserved1);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoDisConnectEx(byte[] host);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoTransferPLUCluster([In] PluRecord[] cluster);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoTransferPLU(byte[] data, int length);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoClearPLUData();
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoTransferPLUByJson(byte[] json);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoPLUToStr(ref PluRecord record, [Out] byte[] line);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoPLUToStrEx(ref PluRecord record, [Out] byte[] line, int size);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoTransferHotkey(int[] plus, int page);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoUploadPluData(KaltoCallback callback);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoTransferMessage(int number, byte[] text, int reserved);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoClearMessage();
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoUploadMessage(KaltoCallback callback);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoTransferNutritionTableCluster(ref NutritionTableCluster table);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoTransferNutritionTableClusterByJson(byte[] json);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoTransferPluNutritionCluster(ref PluNutritionCluster cluster);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoTransferPluNutritionClusterByJson(byte[] json);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoClearPluNutritionData();
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoUploadSaleData(int sendClosing, KaltoCallback callback);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoUploadSaleDataEx(int sendClosing, KaltoCallback callback);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoGetPluWeight(out double weight);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoTransfercmddata(int command, int argLow, int argHigh, int reserved, byte[] data, int length);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoUploadData(int command, int argLow, int argHigh, [In, Out] byte[] buffer, int length);
        [DllImport(Library, CallingConvention = Call)] internal static extern int kaltoTransferData(byte[] header, int headerHigh, byte[] data, int length);

        [DllImport(Library, CallingConvention = Call)] internal static extern int CorvoConnect(int reserved1, byte[] settingsPath, int reserved2, byte[] portName, int baudRate);
        [DllImport(Library, CallingConvention = Call)] internal static extern int CorvoConnectEx(int reserved1, byte[] settingsPath, byte[] host);
        [DllImport(Library, CallingConvention = Call)] internal static extern int CorvoDisConnect(int reserved1);
        [DllImport(Library, CallingConvention = Call)] internal static extern int CorvoDisConnectEx(byte[] host);
        [DllImport(Library, CallingConvention = Call)] internal static extern int CorvoTransferPLUCluster([In] PluRecord[] cluster);
        [DllImport(Library, CallingConvention = Call)] internal static extern int CorvoTransferHotkey(int[] plus, int page);
        [DllImport(Library, CallingConvention = Call)] internal static extern int CorvoTransferMessage(int number, byte[] text, int reserved);
        [DllImport(Library, CallingConvention = Call)] internal static extern int CorvoClearPLUData();
    }
}
