// P/Invoke declarations for the 32-bit kaltodrv.dll (build the host for x86: the DLL is 32-bit).
// Every export is stdcall with a plain name; texts are 8-bit in the system's ANSI code page.
// Results: 0 success, -1 failure (the uploads return counts; see include/kaltodrv.h).
using System;
using System.Runtime.InteropServices;

namespace Kalto
{
    [StructLayout(LayoutKind.Sequential, Pack = 1, CharSet = CharSet.Ansi)]
    public struct PluRecord
    {
        public IntPtr Name;          // const char*: Marshal.StringToHGlobalAnsi, freed after the call
        public int LFCode;
        public IntPtr Code;          // const char*
        public int BarCode;
        public int UnitPrice;
        public int WeightUnit;
        public int Deptment;
        public double Tare;
        public int ShlefTime;
        public int PackageType;
        public double PackageWeight;
        public int Tolerance;
        public int Message1;
        public byte Reserved;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 2)] public byte[] Unused;
        public byte Message2;
        public byte Reserved2;
        public byte MultiLabel;
        public sbyte Rebate;
        public int Account;
    }

    [StructLayout(LayoutKind.Sequential, Pack = 1, CharSet = CharSet.Ansi)]
    public struct SaleRecord
    {
        public int UserID;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 37)] public string Name;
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
    }

    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct NutritionTableEntry
    {
        public IntPtr Name;          // const char*
        public byte iUnit;
    }

    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct NutritionTableCluster
    {
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 12)] public NutritionTableEntry[] Entries;
    }

    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct PluNutritionRecord
    {
        public int LFCode;
        public IntPtr GroupTitle;    // const char*
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 12)] public byte[] isPrint;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 12)] public double[] percent;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 12)] public double[] value;
    }

    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct PluNutritionCluster
    {
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public PluNutritionRecord[] Records;
    }

    // data: a record or a zero-terminated 8-bit JSON text, valid only during the call.
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate int KaltoCallback(IntPtr data, int number, int total);

    // The handle API's callbacks: json is zero-terminated UTF-8, valid only during the call.
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate int KaltoRecordCallback(IntPtr user, IntPtr json, int index, int total);
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void KaltoProgressCallback(IntPtr user, int done, int total);

    public static class Native
    {
        const string Dll = "kaltodrv.dll";
        const CallingConvention Call = CallingConvention.StdCall;

        [DllImport(Dll, CallingConvention = Call, CharSet = CharSet.Ansi)] public static extern int kaltoConnect(int reserved1, string settingsPath, int reserved2, string portName, int baudRate);
        [DllImport(Dll, CallingConvention = Call, CharSet = CharSet.Ansi)] public static extern int kaltoConnectEx(int reserved1, string settingsPath, string host);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoDisConnect(int reserved1);
        [DllImport(Dll, CallingConvention = Call, CharSet = CharSet.Ansi)] public static extern int kaltoDisConnectEx(string host);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoTransferPLUCluster([In] PluRecord[] cluster);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoTransferPLU(byte[] data, int length);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoClearPLUData();
        [DllImport(Dll, CallingConvention = Call, CharSet = CharSet.Ansi)] public static extern int kaltoTransferPLUByJson(string json);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoPLUToStr(ref PluRecord record, byte[] line);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoPLUToStrEx(ref PluRecord record, byte[] line, int size);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoTransferHotkey(int[] plus, int page);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoUploadPluData(KaltoCallback callback);
        [DllImport(Dll, CallingConvention = Call, CharSet = CharSet.Ansi)] public static extern int kaltoTransferMessage(int number, string text, int reserved);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoClearMessage();
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoUploadMessage(KaltoCallback callback);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoTransferNutritionTableCluster(ref NutritionTableCluster table);
        [DllImport(Dll, CallingConvention = Call, CharSet = CharSet.Ansi)] public static extern int kaltoTransferNutritionTableClusterByJson(string json);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoTransferPluNutritionCluster(ref PluNutritionCluster cluster);
        [DllImport(Dll, CallingConvention = Call, CharSet = CharSet.Ansi)] public static extern int kaltoTransferPluNutritionClusterByJson(string json);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoClearPluNutritionData();
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoUploadSaleData(int sendClosing, KaltoCallback callback);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoUploadSaleDataEx(int sendClosing, KaltoCallback callback);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoGetPluWeight(out double weight);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoTransfercmddata(int command, int argLow, int argHigh, int reserved, byte[] data, int length);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoUploadData(int command, int argLow, int argHigh, byte[] buffer, int length);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoTransferData(byte[] header, int headerHigh, byte[] data, int length);

        [DllImport(Dll, CallingConvention = Call, CharSet = CharSet.Ansi)] public static extern int CorvoConnect(int reserved1, string settingsPath, int reserved2, string portName, int baudRate);
        [DllImport(Dll, CallingConvention = Call, CharSet = CharSet.Ansi)] public static extern int CorvoConnectEx(int reserved1, string settingsPath, string host);
        [DllImport(Dll, CallingConvention = Call)] public static extern int CorvoDisConnect(int reserved1);
        [DllImport(Dll, CallingConvention = Call, CharSet = CharSet.Ansi)] public static extern int CorvoDisConnectEx(string host);
        [DllImport(Dll, CallingConvention = Call)] public static extern int CorvoTransferPLUCluster([In] PluRecord[] cluster);
        [DllImport(Dll, CallingConvention = Call)] public static extern int CorvoTransferHotkey(int[] plus, int page);
        [DllImport(Dll, CallingConvention = Call, CharSet = CharSet.Ansi)] public static extern int CorvoTransferMessage(int number, string text, int reserved);
        [DllImport(Dll, CallingConvention = Call)] public static extern int CorvoClearPLUData();
        // The scale handle API: texts are zero-terminated UTF-8 byte arrays (Encoding.UTF8 plus a 0).
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleOpen(byte[] target, byte[] options, out IntPtr scale);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleClose(IntPtr scale);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleAbort(IntPtr scale);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleLastError(IntPtr scale, byte[] message, int size);
        [DllImport(Dll, CallingConvention = Call)] public static extern IntPtr kaltoErrorText(int code);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleSetProgress(IntPtr scale, KaltoProgressCallback progress, IntPtr user);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleItemsPush(IntPtr scale, byte[] json);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleItemsPull(IntPtr scale, KaltoRecordCallback callback, IntPtr user);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleItemsClear(IntPtr scale);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleHotkeysPush(IntPtr scale, byte[] json);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleHotkeysPull(IntPtr scale, KaltoRecordCallback callback, IntPtr user);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleMessagesPush(IntPtr scale, byte[] json);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleMessagesPull(IntPtr scale, KaltoRecordCallback callback, IntPtr user);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleMessagesClear(IntPtr scale);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleNutritionTablePush(IntPtr scale, byte[] json);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleNutritionPush(IntPtr scale, byte[] json);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleNutritionClear(IntPtr scale);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleSalesPull(IntPtr scale, int close, KaltoRecordCallback callback, IntPtr user);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleWeight(IntPtr scale, out double weight, out int stable);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleRawSend(IntPtr scale, int command, int argument, byte[] data, int length);
        [DllImport(Dll, CallingConvention = Call)] public static extern int kaltoScaleRawRequest(IntPtr scale, int command, int argument, byte[] data, int length, byte[] reply, int replySize);
    }
}
