// One scale through the handle API, for .NET and mono hosts: UTF-8 texts, records as JSON
// objects in the shapes of docs/FILES.md (use any JSON library to build and read them), and a
// KaltoException for every failure.
//
//   using (var scale = new Kalto.Scale("udp:192.168.1.50", "login=1234"))
//   {
//       scale.Items.Push("[{\"LFCode\": 2001, \"Name\": \"Gruyère AOP\", \"UnitPrice\": 28.9, \"WeightUnit\": 4}]");
//       foreach (string sale in scale.Sales.Stream(true)) Book(sale);   // closed once all were taken
//       Console.WriteLine(scale.Weight());
//   }
//
// Different Scale objects are independent and may be used from different threads at once.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;

namespace Kalto
{
    // The handle API's results below zero.
    public enum KaltoError
    {
        Ok = 0,
        NoAnswer = -1,
        Refused = -2,
        NoData = -3,
        BadArgument = -4,
        BadReply = -5,
        Channel = -6,
        Busy = -7,
        Aborted = -8,
        Login = -9,
        MemoryFull = -10,
        Internal = -11,
        NotClosed = -12,
    }

    public sealed class KaltoException : Exception
    {
        public KaltoException(int code, string text, string call)
            : base(string.Format("{0}: {1} ({2})", call, text, (KaltoError)code))
        {
            Code = code;
            Text = text;
        }

        public int Code { get; private set; }
        public string Text { get; private set; }
        public KaltoError Error { get { return (KaltoError)Code; } }
    }

    [UnmanagedFunctionPointer(CallingConvention.Winapi)]
    public delegate int KaltoRecordCallback(IntPtr user, IntPtr json, int index, int total);

    [UnmanagedFunctionPointer(CallingConvention.Winapi)]
    public delegate void KaltoProgressCallback(IntPtr user, int done, int total);

    public sealed class Scale : IDisposable
    {
        const int MessageSize = 1024;
        IntPtr handle;
        KaltoProgressCallback progress;  // kept alive while the library may call it

        // target: "udp:HOST[:PORT]" or "serial:PORT[:BAUD]"; options: null or "key=value;...".
        // Logs in; a KaltoException says why it could not.
        public Scale(string target, string options = null)
        {
            Target = target;
            IntPtr opened = IntPtr.Zero;
            int code = KaltoLibrary.Call(() => NativeMethods.kaltoScaleOpen(Utf8.Bytes(target), Utf8.Bytes(options ?? ""), out opened));
            handle = opened;
            if (code < 0 || handle == IntPtr.Zero)
            {
                handle = IntPtr.Zero;
                throw new KaltoException(code, LastError(code), "open " + target);
            }
            Items = new Records(this, NativeMethods.kaltoScaleItemsPush, NativeMethods.kaltoScaleItemsPull, NativeMethods.kaltoScaleItemsClear, "Items");
            Hotkeys = new Records(this, NativeMethods.kaltoScaleHotkeysPush, NativeMethods.kaltoScaleHotkeysPull, null, "Hotkeys");
            Messages = new Records(this, NativeMethods.kaltoScaleMessagesPush, NativeMethods.kaltoScaleMessagesPull, NativeMethods.kaltoScaleMessagesClear, "Messages");
            Nutrition = new NutritionData(this);
            Sales = new SalesData(this);
        }

        public string Target { get; private set; }
        public Records Items { get; private set; }
        public Records Hotkeys { get; private set; }
        public Records Messages { get; private set; }
        public NutritionData Nutrition { get; private set; }
        public SalesData Sales { get; private set; }

        public static string Version { get { return KaltoLibrary.Call(() => Utf8.FromPointer(NativeMethods.kaltoVersion())); } }
        public static string ErrorText(int code) { return KaltoLibrary.Call(() => Utf8.FromPointer(NativeMethods.kaltoErrorText(code))); }

        // The settings an options text gives, without any scale, as a JSON object (decimal,
        // language, retries, interval, codepage, trace ...). KaltoException (BadArgument, with
        // the reason) for options the constructor would refuse.
        public static string OptionsInfo(string options)
        {
            byte[] text = Utf8.Bytes(options ?? "");
            return KaltoLibrary.Call(() => InfoText((json, size) => NativeMethods.kaltoOptionsInfo(text, json, size), IntPtr.Zero, "OptionsInfo"));
        }

        // What the handle works with, as a JSON object: target, baud (the speed the login found;
        // 0 over UDP) and the settings in effect (never the login code).
        public string Info()
        {
            IntPtr h = Live();
            return InfoText((json, size) => NativeMethods.kaltoScaleInfo(h, json, size), h, "Info");
        }

        static string InfoText(Func<byte[], int, int> export, IntPtr scale, string call)
        {
            int size = export(null, 0);
            while (size > 0)
            {
                var json = new byte[size];
                int needed = export(json, size);
                if (needed <= size) return Utf8.Decode(json);
                size = needed;  // it grew between the two calls
            }
            throw new KaltoException(size, LastErrorOf(scale, size), call);
        }

        // The retries (0 to 10) and reply wait in ms (1 to 600000) of later calls and the close.
        public void SetTimeouts(int retries, int interval)
        {
            Check(NativeMethods.kaltoScaleSetTimeouts(Live(), retries, interval), "SetTimeouts");
        }

        // How many sale records the scale holds; nothing is pulled or closed.
        public int SalesCount() { return Check(NativeMethods.kaltoScaleSalesCount(Live()), "SalesCount"); }

        // The records the last call wrote (a push, as far as the scale took them) or delivered
        // (a pull), also after it failed part-way: resume a push from there.
        public int RecordsWritten { get { return Check(NativeMethods.kaltoScaleRecordsWritten(Live()), "RecordsWritten"); } }

        // The system's error number behind the last call's Channel failure (0 for none) and its text.
        public int OsError(out string text)
        {
            var message = new byte[MessageSize];
            int number = NativeMethods.kaltoScaleOsError(Live(), message, message.Length);
            text = Utf8.Decode(message);
            return number;
        }

        // Logs out and frees the handle; the handle is gone even when the logout failed.
        public void Dispose()
        {
            IntPtr h = handle;
            handle = IntPtr.Zero;
            if (h != IntPtr.Zero) NativeMethods.kaltoScaleClose(h);
            GC.KeepAlive(progress);  // the library may call it until the handle is closed
            progress = null;
            GC.SuppressFinalize(this);
        }

        ~Scale()
        {
            if (handle != IntPtr.Zero) NativeMethods.kaltoScaleClose(handle);
        }

        // Ends a call running on this scale in another thread with KaltoError.Aborted.
        public void Abort()
        {
            if (handle != IntPtr.Zero) NativeMethods.kaltoScaleAbort(handle);
        }

        // handler(done, total) during long pushes and pulls (total -1 when not known); null: off.
        public void OnProgress(Action<int, int> handler)
        {
            KaltoProgressCallback callback = null;
            if (handler != null) callback = (user, done, total) => handler(done, total);
            Check(NativeMethods.kaltoScaleSetProgress(Live(), callback, IntPtr.Zero), "OnProgress");
            progress = callback;
        }

        public double Weight()
        {
            bool stable;
            return Weight(out stable);
        }

        public double Weight(out bool stable)
        {
            double weight;
            int stableFlag;
            Check(NativeMethods.kaltoScaleWeight(Live(), out weight, out stableFlag), "Weight");
            stable = stableFlag != 0;
            return weight;
        }

        // The reading and the weight as the display shows it ("1.500"; "" while it shows no number).
        public double Weight(out bool stable, out string text)
        {
            double weight;
            int stableFlag;
            var shown = new byte[64];
            Check(NativeMethods.kaltoScaleWeightEx(Live(), out weight, out stableFlag, shown, shown.Length), "Weight");
            stable = stableFlag != 0;
            text = Utf8.Decode(shown);
            return weight;
        }

        public void RawSend(int command, int argument, byte[] data)
        {
            data = data ?? new byte[0];
            Check(NativeMethods.kaltoScaleRawSend(Live(), command, argument, data, data.Length), "RawSend");
        }

        public byte[] RawRequest(int command, int argument, byte[] data, int replySize = Kaltodrv.FramePayloadSize)
        {
            data = data ?? new byte[0];
            var reply = new byte[replySize];
            int length = Check(NativeMethods.kaltoScaleRawRequest(Live(), command, argument, data, data.Length, reply, reply.Length), "RawRequest");
            Array.Resize(ref reply, Math.Min(length, reply.Length));  // the library answers the payload's full length
            return reply;
        }

        internal IntPtr Live()
        {
            if (handle == IntPtr.Zero) throw new ObjectDisposedException("Scale " + Target);
            return handle;
        }

        internal int Check(int result, string call)
        {
            if (result >= 0) return result;
            throw new KaltoException(result, LastError(result), call);
        }

        // The library's message for the last call on this scale (with no handle: this thread's
        // last failed open), else its fixed text for code.
        string LastError(int code) { return LastErrorOf(handle, code); }

        static string LastErrorOf(IntPtr scale, int code)
        {
            var message = new byte[MessageSize];
            NativeMethods.kaltoScaleLastError(scale, message, message.Length);
            string text = Utf8.Decode(message);
            return text.Length > 0 ? text : ErrorText(code);
        }

        internal delegate int PullExport(IntPtr scale, KaltoRecordCallback callback, IntPtr user);

        internal List<string> Pull(PullExport export, string call)
        {
            var records = new List<string>();
            KaltoRecordCallback callback = (user, json, index, total) => { records.Add(Utf8.FromPointer(json)); return 0; };
            int result = export(Live(), callback, IntPtr.Zero);
            GC.KeepAlive(callback);
            Check(result, call);
            return records;
        }

        // The records of a pull one at a time while the pull runs on a thread of its own. A record
        // counts as taken only when the next one is asked for (or the loop ends), so a pull with
        // closing closes only after the host went through every record; leaving the loop early
        // (break, an exception) stops the pull, and no closing goes out.
        internal IEnumerable<string> Stream(PullExport export, string call)
        {
            IntPtr h = Live();
            var handoff = new Handoff();
            KaltoRecordCallback callback = (user, json, index, total) => handoff.Offer(Utf8.FromPointer(json)) ? 0 : 1;
            var worker = new Thread(() =>
            {
                int result = (int)KaltoError.Internal;
                try { result = export(h, callback, IntPtr.Zero); }
                finally { handoff.End(result); }
            });
            worker.IsBackground = true;
            worker.Start();
            bool ended = false;
            try
            {
                string record;
                int result;
                while (handoff.Take(out record, out result))
                {
                    yield return record;
                    handoff.Answer(true);
                }
                ended = true;
                Check(result, call);
            }
            finally
            {
                if (!ended)
                {
                    string record;
                    int result;
                    handoff.Answer(false);  // the record waiting in the callback stops the pull
                    while (handoff.Take(out record, out result)) handoff.Answer(false);
                }
                worker.Join();
                GC.KeepAlive(callback);
            }
        }

        // One record at a time from the pull's thread to the host's loop, and the loop's answer back.
        sealed class Handoff
        {
            readonly object gate = new object();
            string record;
            bool held, ended, answered, goOn;
            int result;

            public bool Offer(string text)
            {
                lock (gate)
                {
                    record = text;
                    held = true;
                    Monitor.PulseAll(gate);
                    while (!answered) Monitor.Wait(gate);
                    answered = false;
                    return goOn;
                }
            }

            public void End(int answer)
            {
                lock (gate) { result = answer; ended = true; Monitor.PulseAll(gate); }
            }

            public bool Take(out string text, out int answer)
            {
                lock (gate)
                {
                    while (!held && !ended) Monitor.Wait(gate);
                    text = held ? record : null;
                    answer = result;
                    if (!held) return false;
                    held = false;
                    return true;
                }
            }

            public void Answer(bool go)
            {
                lock (gate) { goOn = go; answered = true; Monitor.PulseAll(gate); }
            }
        }

        // One kind of record the scale holds. Push takes a JSON array, Pull gives one JSON object
        // per record in the scale's order, Stream the same one at a time.
        public sealed class Records
        {
            internal delegate int PushExport(IntPtr scale, byte[] json);
            internal delegate int ClearExport(IntPtr scale);
            readonly Scale scale;
            readonly PushExport push;
            readonly PullExport pull;
            readonly ClearExport clear;
            readonly string name;

            internal Records(Scale scale, PushExport push, PullExport pull, ClearExport clear, string name)
            {
                this.scale = scale; this.push = push; this.pull = pull; this.clear = clear; this.name = name;
            }

            // Answers the records written.
            public int Push(string jsonArray) { return scale.Check(push(scale.Live(), Utf8.Bytes(jsonArray)), name + ".Push"); }

            public List<string> Pull() { return scale.Pull(pull, name + ".Pull"); }

            // Items only: those of the listed item-memory blocks (block b holds the items at places
            // 4b to 4b+3; each 0 to 5119), in that order, without the hotkey pages.
            public List<string> PullBlocks(params int[] blocks)
            {
                if (name != "Items") throw new NotSupportedException("only items are pulled by block");
                int[] numbers = blocks ?? new int[0];
                return scale.Pull((h, callback, user) => NativeMethods.kaltoScaleItemsPullBlocks(h, numbers, numbers.Length, callback, user), name + ".PullBlocks");
            }

            // The records of Pull one at a time as they arrive; leaving the loop early stops the pull.
            public IEnumerable<string> Stream() { return scale.Stream(pull, name + ".Stream"); }

            public void Clear()
            {
                if (clear == null) throw new NotSupportedException("the scale has no clear for " + name);
                scale.Check(clear(scale.Live()), name + ".Clear");
            }
        }

        // Push-only: the scale cannot return nutrition data.
        public sealed class NutritionData
        {
            readonly Scale scale;
            internal NutritionData(Scale scale) { this.scale = scale; }
            public int PushTable(string jsonArray) { return scale.Check(NativeMethods.kaltoScaleNutritionTablePush(scale.Live(), Utf8.Bytes(jsonArray)), "Nutrition.PushTable"); }
            public int Push(string jsonArray) { return scale.Check(NativeMethods.kaltoScaleNutritionPush(scale.Live(), Utf8.Bytes(jsonArray)), "Nutrition.Push"); }
            public void Clear() { scale.Check(NativeMethods.kaltoScaleNutritionClear(scale.Live()), "Nutrition.Clear"); }
        }

        public sealed class SalesData
        {
            readonly Scale scale;
            internal SalesData(Scale scale) { this.scale = scale; }

            // Every sale; with close the scale drops them, only after all of them arrived.
            public List<string> Pull(bool close = false)
            {
                return scale.Pull((h, callback, user) => NativeMethods.kaltoScaleSalesPull(h, close ? 1 : 0, callback, user), "Sales.Pull");
            }

            // The sales one at a time. With close the scale drops them only after the loop asked
            // for the sale after the last (every one was handled); leaving early closes nothing.
            public IEnumerable<string> Stream(bool close = false)
            {
                return scale.Stream((h, callback, user) => NativeMethods.kaltoScaleSalesPull(h, close ? 1 : 0, callback, user), "Sales.Stream");
            }

            // How many sales the scale holds; nothing is pulled or closed.
            public int Count() { return scale.SalesCount(); }
        }
    }

    static class Utf8
    {
        public static byte[] Bytes(string text)
        {
            if (text == null) return null;
            byte[] bytes = Encoding.UTF8.GetBytes(text);
            Array.Resize(ref bytes, bytes.Length + 1);
            return bytes;
        }

        public static string Decode(byte[] bytes)
        {
            int end = Array.IndexOf(bytes, (byte)0);
            return Encoding.UTF8.GetString(bytes, 0, end < 0 ? bytes.Length : end);
        }

        public static string FromPointer(IntPtr text)
        {
            if (text == IntPtr.Zero) return "";
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) ++length;
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }
    }

    static partial class NativeMethods
    {
        const CallingConvention HandleCall = CallingConvention.Winapi;

        [DllImport(Library, CallingConvention = HandleCall)] internal static extern IntPtr kaltoVersion();
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleOpen(byte[] target, byte[] options, out IntPtr scale);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleClose(IntPtr scale);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleAbort(IntPtr scale);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleLastError(IntPtr scale, [Out] byte[] message, int size);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern IntPtr kaltoErrorText(int code);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleSetProgress(IntPtr scale, KaltoProgressCallback progress, IntPtr user);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleItemsPush(IntPtr scale, byte[] json);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleItemsPull(IntPtr scale, KaltoRecordCallback callback, IntPtr user);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleItemsClear(IntPtr scale);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleHotkeysPush(IntPtr scale, byte[] json);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleHotkeysPull(IntPtr scale, KaltoRecordCallback callback, IntPtr user);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleMessagesPush(IntPtr scale, byte[] json);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleMessagesPull(IntPtr scale, KaltoRecordCallback callback, IntPtr user);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleMessagesClear(IntPtr scale);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleNutritionTablePush(IntPtr scale, byte[] json);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleNutritionPush(IntPtr scale, byte[] json);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleNutritionClear(IntPtr scale);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleSalesPull(IntPtr scale, int close, KaltoRecordCallback callback, IntPtr user);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleWeight(IntPtr scale, out double weight, out int stable);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleRawSend(IntPtr scale, int command, int argument, byte[] data, int length);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleRawRequest(IntPtr scale, int command, int argument, byte[] data, int length, [Out] byte[] reply, int replySize);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleInfo(IntPtr scale, [Out] byte[] json, int size);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoOptionsInfo(byte[] options, [Out] byte[] json, int size);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleWeightEx(IntPtr scale, out double weight, out int stable, [Out] byte[] text, int size);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleSetTimeouts(IntPtr scale, int retries, int interval);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleSalesCount(IntPtr scale);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleRecordsWritten(IntPtr scale);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleOsError(IntPtr scale, [Out] byte[] text, int size);
        [DllImport(Library, CallingConvention = HandleCall)] internal static extern int kaltoScaleItemsPullBlocks(IntPtr scale, int[] blocks, int count, KaltoRecordCallback callback, IntPtr user);
    }
}
