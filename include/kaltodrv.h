/*
 * kaltodrv: driver for retail price-computing label scales, over a serial port or UDP.
 *
 * One header for every host. On Windows the library is kaltodrv.dll in two widths, one for each
 * kind of process: the 32-bit DLL (the win32 zip; stdcall exports under their plain names and
 * fixed ordinals) for 32-bit programs, the 64-bit DLL (the win64 zip; the one x64 convention, the
 * same names and ordinals) for 64-bit programs. A process loads only the DLL of its own width.
 * On Linux it is libkaltodrv.so with the same names.
 *
 * Return codes
 *   0 success, -1 failure, unless a function says otherwise: the connects answer -3 when the
 *   channel itself failed (port cannot be opened, socket failure); the uploads answer a count;
 *   kaltoTransferData answers 1 when the scale did not acknowledge; kaltoPLUToStr answers 0
 *   (-1 only for a null record or line pointer).
 *   Every function that talks to the scale answers -1 at once, sending nothing, when no
 *   connection exists.
 *
 * Thread safety
 *   The exported API holds one connection for the whole process. Its calls are serialised by
 *   one process-wide lock: a call from a second thread waits until the running one is done.
 *   While a call waits for the scale it dispatches the calling thread's window messages
 *   (Windows), so a message handler (or a callback) may re-enter the library on the same
 *   thread; a connect or disconnect made there ends the interrupted call with -1, and nothing
 *   further of that call is sent on the old link or the new one.
 *
 * Notices
 *   A socket failure shows the message box "Send exception" (Windows; elsewhere a line on the
 *   standard error stream), as hosts know it. "[Default] Notices=0" in the settings file turns
 *   it into a trace line and the call's result only. The handle API never shows anything.
 *
 * Records
 *   All records are packed (1-byte alignment), little-endian, IEEE doubles. Date-times are
 *   doubles counting days from 30 December 1899, the time of day as the fraction. Texts are
 *   8-bit in the host's ANSI code page and pass through unchanged. On 32-bit Windows the
 *   records have exactly the sizes noted below; 64-bit builds keep the field order and packing,
 *   and pointer fields take 8 bytes. Field names are those hosts already compile against: the
 *   spellings `Deptment` and `ShlefTime` (and the JSON keys of the same names) are kept on
 *   purpose, so existing host code and files keep working.
 *
 * Buffers
 *   The library never keeps a pointer the host hands in: every input (records, texts, JSON,
 *   byte buffers) is read during the call only and stays the host's. Every output buffer is
 *   the host's, written during the call only. What a callback receives belongs to the library
 *   and is valid only until the callback returns: copy what you keep.
 *
 * Waiting
 *   A call that talks to the scale waits for each answer up to the retry interval (800 ms) and
 *   sends again up to six times, unless a function says otherwise; without an answer it fails
 *   with -1 after about 5.6 s. Times below are in milliseconds.
 */
#ifndef KALTODRV_H
#define KALTODRV_H

#include <stdint.h>

/* The version of this header, which is the library's it came with (kaltoVersion() answers the
   library's at run time). docs/ABI.md says what stays stable from one version to the next. */
#define KALTODRV_VERSION_MAJOR 1
#define KALTODRV_VERSION_MINOR 0
#define KALTODRV_VERSION_PATCH 0
#define KALTODRV_VERSION_NUMBER (KALTODRV_VERSION_MAJOR * 10000 + KALTODRV_VERSION_MINOR * 100 + KALTODRV_VERSION_PATCH)
/* For a host that needs a call of a later version: #if KALTODRV_VERSION_AT_LEAST(1, 1, 0) */
#define KALTODRV_VERSION_AT_LEAST(major, minor, patch) (KALTODRV_VERSION_NUMBER >= (major)*10000 + (minor)*100 + (patch))

#if defined(_WIN32) && !defined(_WIN64)
#define KALTO_CALL __stdcall
#else
#define KALTO_CALL
#endif

#if defined(_WIN32)
#if defined(KALTO_BUILDING_LIBRARY)
#define KALTO_API __declspec(dllexport)
#else
#define KALTO_API __declspec(dllimport)
#endif
#elif defined(KALTO_BUILDING_LIBRARY)
#define KALTO_API __attribute__((visibility("default")))
#else
#define KALTO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* One PLU (price look-up item) as the host hands it over; 71 bytes on 32-bit Windows. */
typedef struct PluRecord {
    const char* Name;     /* item name, up to 36 bytes, zero-terminated when shorter; NULL: blank */
    int32_t LFCode;       /* PLU number, 0 to 999999 */
    const char* Code;     /* item code, decimal digits, at most 10 used; NULL allowed */
    int32_t BarCode;      /* bar-code setting, low byte sent */
    int32_t UnitPrice;    /* price in the smallest price step, 0 to 99999999 */
    int32_t WeightUnit;   /* weight-unit index 0 to 12 */
    int32_t Deptment;     /* department 0 to 99 (spelling kept: hosts compile against it) */
    double Tare;          /* tare in the PLU's weight unit */
    int32_t ShlefTime;    /* shelf time in days, -32767 to 32767 (spelling kept, as Deptment) */
    int32_t PackageType;  /* 0 to 4 */
    double PackageWeight; /* in the PLU's weight unit */
    int32_t Tolerance;    /* 0 to 15 */
    int32_t Message1;     /* message number */
    uint8_t Reserved;
    uint8_t Unused[2];
    uint8_t Message2; /* second message number, sent with "Use Message2" on */
    uint8_t Reserved2;
    uint8_t MultiLabel;
    int8_t Rebate;
    int32_t Account; /* not sent */
} PluRecord;

/* One sale as the scale reports it; 101 bytes on every platform. */
typedef struct SaleRecord {
    int32_t UserID;
    char Name[37]; /* zero-terminated, at most 36 bytes */
    int32_t LFCode;
    double UnitPrice; /* currency units */
    int32_t WeightUnit;
    double TotalPrice; /* currency units */
    double Weight;     /* in the unit of WeightUnit */
    double SaleTime;   /* day count */
    int32_t Rebate;
    double OnlineTime; /* day count */
    int32_t Quantity;
    int32_t Clerk;
} SaleRecord;

/* One nutrient of the nutrition table; 5 bytes on 32-bit Windows. */
typedef struct NutritionTableEntry {
    const char* Name; /* nutrient name or NULL */
    uint8_t iUnit;    /* unit code */
} NutritionTableEntry;

/* The nutrition table: twelve nutrients, nutrient 1 first; 60 bytes on 32-bit Windows. */
typedef struct NutritionTableCluster {
    NutritionTableEntry Entries[12];
} NutritionTableCluster;

/* Nutrition values of one PLU; 212 bytes on 32-bit Windows. */
typedef struct PluNutritionRecord {
    int32_t LFCode;
    const char* GroupTitle; /* title or NULL */
    uint8_t isPrint[12];    /* non-zero: print this nutrient */
    double percent[12];
    double value[12];
} PluNutritionRecord;

/* Four PLU nutrition records; 848 bytes on 32-bit Windows. */
typedef struct PluNutritionCluster {
    PluNutritionRecord Records[4];
} PluNutritionCluster;

#pragma pack(pop)

/*
 * Upload callback: data is a record or a zero-terminated JSON text, valid only until the
 * callback returns; number counts from 1; total is a total or 0. The result is ignored.
 * A NULL callback is allowed: the upload still runs and answers its count.
 */
typedef int32_t(KALTO_CALL* KaltoCallback)(const void* data, int32_t number, int32_t total);

/* ---- Connection ----------------------------------------------------------------------------
 * The library holds one connection for the process. A connect reads the settings file, opens
 * the channel and logs in with the settings' login code; a second connect uses the same
 * connection again. Every data call below answers -1 at once, sending nothing, without one.
 */

/* Connects over a serial port and logs in.
 *   reserved1, reserved2  not read.
 *   settingsPath  the settings file (INI), read now; NULL or a missing file: the defaults.
 *   portName      "COM3" on Windows, "/dev/ttyUSB0" on Linux; read during the call only.
 *   baudRate      the speed to work at, low byte read: 0 9600, 1 19200, 2 38400, 3 57600,
 *                 4 115200. The login searches the five speeds for the scale (up to ten
 *                 transmissions, each waiting the retry interval) and then works at this one.
 * Returns 0 logged in; -1 when no speed gave an acknowledged login (no scale, a wrong login
 * code) or baudRate is no speed; -3 when the port cannot be opened (missing, or in use). */
KALTO_API int32_t KALTO_CALL kaltoConnect(int32_t reserved1, const char* settingsPath, int32_t reserved2,
                                          const char* portName, int32_t baudRate);
/* Connects over UDP and logs in.
 *   reserved1     not read.
 *   settingsPath  as for kaltoConnect.
 *   host          "192.168.1.50" or a host name, port 5001; "HOST:PORT" for another port. A
 *                 name is resolved again at every datagram.
 * Returns 0 logged in; -1 when the scale refused the login (at once) or never answered (seven
 * logins, one retry interval apart); -3 when the name cannot be resolved or the socket fails. */
KALTO_API int32_t KALTO_CALL kaltoConnectEx(int32_t reserved1, const char* settingsPath, const char* host);
/* Ends the serial connection: asks the scale for its status block, logs out when it answered,
 * closes the port and drops the connection whatever the scale answered.
 *   reserved1  not read.
 * Returns 0 when the scale answered the status request; -1 when it did not, or without a
 * connection. Called from a window-message handler while another call waits, it ends that call
 * with its failure result. */
KALTO_API int32_t KALTO_CALL kaltoDisConnect(int32_t reserved1);
/* Ends the UDP connection as kaltoDisConnect does.
 *   host  the scale's address ("HOST" or "HOST:PORT"); with one connection per process it
 *         selects nothing; NULL allowed.
 * Returns as kaltoDisConnect. */
KALTO_API int32_t KALTO_CALL kaltoDisConnectEx(const char* host);

/* ---- PLUs ----------------------------------------------------------------------------------
 * The settings of the connect shape the records: [Decimal] Position, [Language] Code,
 * [Default] Use Message2, [Function] isShowRecomdays and isShowIce. Prices are integers in the
 * smallest price step; weights (Tare, PackageWeight) in the PLU's weight unit, WeightUnit
 * 0 to 12 (outside: sent in steps as they are). */

/* Writes four PLUs, one frame.
 *   cluster  an array of four PluRecord (284 bytes on 32-bit Windows). Each Name points at a
 *            buffer of 36 bytes or is NULL: its bytes 34 and 35 are looked at even when the
 *            text is shorter.
 * Returns 0 acknowledged, -1 otherwise; -1 with nothing sent for a NULL cluster. */
KALTO_API int32_t KALTO_CALL kaltoTransferPLUCluster(const PluRecord* cluster);
/* Writes wire records the host packed itself, one frame.
 *   data    the records, 64 bytes each; NULL only with a length below 64.
 *   length  in bytes, rounded down to whole records; at most four (256 bytes) are read, the
 *           rest of the frame goes as zeros (a length below 64: an all-zero block).
 * Returns 0 acknowledged, -1 otherwise (also NULL data with a length of 64 or more). */
KALTO_API int32_t KALTO_CALL kaltoTransferPLU(const uint8_t* data, int32_t length);
/* Empties the scale's PLU memory. Returns 0 acknowledged, -1 otherwise. */
KALTO_API int32_t KALTO_CALL kaltoClearPLUData(void);
/* A JSON array of PLU objects. Any number of PLUs is sent, four to a cluster in array order; the
   first cluster the scale does not acknowledge ends the call with -1. Text that is no JSON, a
   top level that is no array, an element that is no object or an object that holds a key twice
   (which of the two is meant is unknown): -1, nothing sent. "Name" and
   "Code" longer than 35 bytes are cut to 35. */
KALTO_API int32_t KALTO_CALL kaltoTransferPLUByJson(const char* json);
/* The record as one tab-separated line of 21 fields. The line's length is not bounded (Name and
   Code are copied whole): prefer kaltoPLUToStrEx. */
KALTO_API int32_t KALTO_CALL kaltoPLUToStr(const PluRecord* record, char* line);
/* Bounded kaltoPLUToStr: never writes more than size bytes. Returns 0 when the line and its
   zero fitted; otherwise writes nothing and returns the size needed, zero included (also for a
   NULL line or a size of 0 or less, so a host can ask first). -1 for a NULL record. */
KALTO_API int32_t KALTO_CALL kaltoPLUToStrEx(const PluRecord* record, char* line, int32_t size);
/* Writes one hotkey page.
 *   plus  84 PLU numbers (336 bytes), key 1 of the page first.
 *   page  the page; it goes to the scale's block 1016 + page.
 * Returns 0 acknowledged, -1 otherwise; -1 with nothing sent for NULL plus. */
KALTO_API int32_t KALTO_CALL kaltoTransferHotkey(const int32_t* plus, int32_t page);
/* Reads every PLU the scale holds: the hotkey pages, then PLU blocks of four until the end mark
 * (at most 5120 blocks).
 *   callback  once per PLU: data is its zero-terminated JSON text (the library's, valid during
 *             the call), number its record number 4 x block + slot + 1, total 0. The callback may
 *             use the library itself: the block is copied first.
 * Returns 4 x the blocks read before the end mark (0 for an empty memory), or -1 when a hotkey
 * page or a block could not be read (the PLUs handed over before stay handed over). */
KALTO_API int32_t KALTO_CALL kaltoUploadPluData(KaltoCallback callback);

/* ---- Label messages ------------------------------------------------------------------------ */

/* Writes one label message.
 *   number    the message number; its low 16 bits are sent.
 *   text      8-bit text, CR LF between lines; NULL is the empty message. A message holds at
 *             most 249 bytes, 241 once it has seven or more line breaks, and at most fifteen
 *             line breaks; one ending in CR LF at most 248 bytes.
 *   reserved  not read.
 * Returns 0 acknowledged; -1 when not acknowledged, or with nothing sent when the text does not
 * fit (it is never cut). */
KALTO_API int32_t KALTO_CALL kaltoTransferMessage(int32_t number, const char* text, int32_t reserved);
/* Empties the scale's message memory; each attempt waits twice the retry interval (1600 ms).
 * Returns 0 acknowledged, -1 otherwise. */
KALTO_API int32_t KALTO_CALL kaltoClearMessage(void);
/* Reads every message the scale holds, in number order: the capacity from the status block
 * (1792 when the scale names none, at most 20480), the presence blocks (each answer waited for
 * up to 5000 ms), then each message, long ones whole (up to 65535 bytes).
 *   callback  once per message: data is {"MsgText": "..."} (zero-terminated, the library's,
 *             valid during the call), number the message number, total 0.
 * Returns the count of messages, or -1 when the scale stopped answering on the way (those
 * handed over before stay handed over). */
KALTO_API int32_t KALTO_CALL kaltoUploadMessage(KaltoCallback callback);

/* ---- Nutrition -----------------------------------------------------------------------------
 * The table names twelve nutrients and their unit codes; PLU values are scaled by the unit of
 * their nutrient in the last table sent in this process (10 for codes 2 and 3, 100 for 4, else
 * 1), so send the table first. */

/* Writes the nutrition table.
 *   table  twelve entries, nutrient 1 first; names of at most 14 bytes are sent, NULL is blank.
 * The table's units are taken for later PLU values whatever the scale answers.
 * Returns 0 acknowledged, -1 otherwise; -1 with nothing sent for NULL. */
KALTO_API int32_t KALTO_CALL kaltoTransferNutritionTableCluster(const NutritionTableCluster* table);
/* The same from JSON: a top-level array of objects with the keys of NutritionTableEntry; entries
 * after the twelfth are not read. Text that is no array of objects, or one holding a key twice
 * in an object: -1, nothing sent. */
KALTO_API int32_t KALTO_CALL kaltoTransferNutritionTableClusterByJson(const char* json);
/* Writes the nutrition values of four PLUs, one frame.
 *   cluster  four records; percent is sent in hundredths, value scaled by its unit (see above);
 *            a GroupTitle of at most 12 bytes is sent, NULL is blank.
 * Returns 0 acknowledged, -1 otherwise; -1 with nothing sent for NULL. */
KALTO_API int32_t KALTO_CALL kaltoTransferPluNutritionCluster(const PluNutritionCluster* cluster);
/* The same from JSON: an array of objects with the keys of PluNutritionRecord, each with the
 * arrays "isPrint", "percent" and "value"; entries after the fourth are not read. Text that is no
 * array of objects, an entry lacking one of the arrays or a key twice in an object: -1, nothing
 * sent. */
KALTO_API int32_t KALTO_CALL kaltoTransferPluNutritionClusterByJson(const char* json);
/* Clears the nutrition values of every PLU: one attempt that waits up to 8000 ms (the scale
 * wipes memory before it answers). Returns 0 acknowledged, -1 otherwise. */
KALTO_API int32_t KALTO_CALL kaltoClearPluNutritionData(void);

/* ---- Sales ---------------------------------------------------------------------------------
 * The count request, one block request per two sales, and with sendClosing the closing command,
 * after which the scale drops its sales: sent only once every block has arrived.
 *   sendClosing  its low byte non-zero: close.
 * Both answer the record count the scale reported, or -1 when a request failed (the records
 * handed over stay handed over; no closing command goes out), also for a negative count or one
 * needing more than 65536 blocks (nothing is then requested). Prices are divided by 10 to the
 * [Decimal] Position of the settings. */

/*   callback  once per block: data points to two SaleRecord (202 bytes, the library's, valid
 *             during the call; when the count is odd the last block's second record is all
 *             zero), number the block from 1, total the record count. */
KALTO_API int32_t KALTO_CALL kaltoUploadSaleData(int32_t sendClosing, KaltoCallback callback);
/*   callback  once per sale: data is its zero-terminated JSON text (the library's, valid during
 *             the call), number the record from 1, total the record count. */
KALTO_API int32_t KALTO_CALL kaltoUploadSaleDataEx(int32_t sendClosing, KaltoCallback callback);

/* ---- Live weight --------------------------------------------------------------------------- */

/* Reads the weight the scale shows, from its status block.
 *   weight  receives the weight in the scale's weight unit, as its display shows it (0.0 first,
 *           and when the display holds no number); read with the system's decimal separator.
 * Returns 0 when the status block came with its weight mark, -1 otherwise; -1 with nothing
 * sent for NULL. */
KALTO_API int32_t KALTO_CALL kaltoGetPluWeight(double* weight);

/* ---- Raw frames ----------------------------------------------------------------------------
 * Commands the library has no call of its own for; the scale judges them. The argument is
 * argLow + 256 x argHigh (low bytes of each read), the command's low byte is sent. A length is
 * a signed byte count: above 256 it reads 256, zero or below no bytes; a NULL pointer with a
 * positive length answers -1 with nothing sent. */

/* Sends a command frame whose payload is the first length bytes of data, zeros after.
 *   reserved  not read.
 * Returns 0 acknowledged, -1 otherwise. */
KALTO_API int32_t KALTO_CALL kaltoTransfercmddata(int32_t command, int32_t argLow, int32_t argHigh, int32_t reserved,
                                                  const uint8_t* data, int32_t length);
/* Sends a request frame whose payload is the first length bytes of buffer and reads the reply.
 *   buffer  in: the request's payload bytes; out on success: the first length bytes of the
 *           reply's payload (at most 256). Left as it was on failure.
 * Returns 0 when a data reply came, -1 otherwise. */
KALTO_API int32_t KALTO_CALL kaltoUploadData(int32_t command, int32_t argLow, int32_t argHigh, uint8_t* buffer,
                                             int32_t length);
/* Sends a frame the host lays out itself: headerHigh + 1 bytes of header (command, argument,
 * ...), then length bytes of data, zeros up to byte 258 (what lies beyond is not sent), and
 * the frame's sum.
 *   header      headerHigh + 1 bytes; headerHigh below 0 reads none.
 * Returns 0 acknowledged, 1 when the scale did not acknowledge, -1 for a NULL pointer with
 * bytes to read. */
KALTO_API int32_t KALTO_CALL kaltoTransferData(const uint8_t* header, int32_t headerHigh, const uint8_t* data, int32_t length);

/* Second names of the same functions: each behaves exactly as its kalto* name. */
KALTO_API int32_t KALTO_CALL CorvoConnect(int32_t reserved1, const char* settingsPath, int32_t reserved2,
                                          const char* portName, int32_t baudRate);
KALTO_API int32_t KALTO_CALL CorvoConnectEx(int32_t reserved1, const char* settingsPath, const char* host);
KALTO_API int32_t KALTO_CALL CorvoDisConnect(int32_t reserved1);
KALTO_API int32_t KALTO_CALL CorvoDisConnectEx(const char* host);
KALTO_API int32_t KALTO_CALL CorvoTransferPLUCluster(const PluRecord* cluster);
KALTO_API int32_t KALTO_CALL CorvoTransferHotkey(const int32_t* plus, int32_t page);
KALTO_API int32_t KALTO_CALL CorvoTransferMessage(int32_t number, const char* text, int32_t reserved);
KALTO_API int32_t KALTO_CALL CorvoClearPLUData(void);

/*
 * ---------------------------------------------------------------------------------------------
 * The scale handle API (exports from ordinal 36 on; ordinal 35 is kaltoVersion)
 *
 * One KaltoScale per scale. Different handles are independent and may be used from different
 * threads at once; calls on one handle are serialised (a second thread waits for the first).
 * No call of this API ever shows a message box. Texts are UTF-8; records cross as JSON in the
 * shapes of docs/FILES.md (prices in currency units, weights in the item's weight unit), the
 * same shape for a push and for a pull. docs/API.md documents every call.
 *
 * Results: 0 (or a count, where a call says so) on success, else a negative KaltoError.
 * ---------------------------------------------------------------------------------------------
 */
typedef struct KaltoScale KaltoScale;

typedef enum KaltoError {
    KALTO_OK = 0,
    KALTO_ERR_NO_ANSWER = -1,    /* the scale did not answer within the retries */
    KALTO_ERR_REFUSED = -2,      /* the scale answered with a refusal */
    KALTO_ERR_NO_DATA = -3,      /* the scale answered, but had no data for the request */
    KALTO_ERR_BAD_ARGUMENT = -4, /* a null pointer, a bad target or option, JSON that does not fit */
    KALTO_ERR_BAD_REPLY = -5,    /* the scale's reply was not the answer to the request */
    KALTO_ERR_CHANNEL = -6,      /* the port or socket failed or could not be opened */
    KALTO_ERR_BUSY = -7,         /* reserved: the handle is in use and the call did not wait */
    KALTO_ERR_ABORTED = -8,      /* kaltoScaleAbort, or a callback closed the handle */
    KALTO_ERR_LOGIN = -9,        /* the scale rejected the login (wrong login code) */
    KALTO_ERR_MEMORY_FULL = -10, /* an items push refused: the scale's item memory is full */
    KALTO_ERR_INTERNAL = -11,    /* anything else; the message says what */
    KALTO_ERR_NOT_CLOSED = -12   /* a sales pull with closing delivered every sale it counted, but
                                    the scale recorded sales meanwhile: the closing was not sent */
} KaltoError;

/* Pull callback: one record as a zero-terminated UTF-8 JSON object, valid only during the call;
   index counts from 0; total is the number of records when known, else -1. Return 0 to go on,
   anything else to stop the pull (the pull then answers the records delivered so far). */
typedef int32_t(KALTO_CALL* KaltoRecordCallback)(void* user, const char* json, int32_t index, int32_t total);
/* Progress callback for long pushes and pulls: done and total in records (total -1 when not
   known). The result is ignored. */
typedef void(KALTO_CALL* KaltoProgressCallback)(void* user, int32_t done, int32_t total);

/* The library's version text, e.g. "1.2.0" (static storage). */
KALTO_API const char* KALTO_CALL kaltoVersion(void);

/* target: "udp:HOST[:PORT]" or "serial:PORT[:BAUD]". options: NULL, "", a settings file's path,
   or "key=value;..." (login, retries, interval (ms), decimal, language, message2, recomdays,
   ice, trace, capture, codepage, check, closewait, settings=FILE; docs/API.md). Logs in; on success *out holds
   the handle, else *out is NULL and the result says why; kaltoScaleLastError(NULL, ...) then
   gives the calling thread's detail of its last failed open. */
KALTO_API int32_t KALTO_CALL kaltoScaleOpen(const char* target, const char* options, KaltoScale** out);
/* Checks, logs out and frees. NULL is allowed. Answers 0, KALTO_ERR_NO_ANSWER (the scale did not
   answer) or KALTO_ERR_ABORTED (kaltoScaleAbort during the close); the handle is gone anyway, and
   a closed handle answers KALTO_ERR_BAD_ARGUMENT to every call.
   From a callback of a call on the same handle: that call ends with KALTO_ERR_ABORTED and the
   handle is logged out and freed as it returns (this close answers 0). */
KALTO_API int32_t KALTO_CALL kaltoScaleClose(KaltoScale* scale);
/* Makes a running call on the handle (or its close) end with KALTO_ERR_ABORTED at once: a wait
   for a reply wakes as the abort comes. From any thread; the next call runs normally. */
KALTO_API int32_t KALTO_CALL kaltoScaleAbort(KaltoScale* scale);
/* The last call's code on this handle; copies its message (UTF-8, with detail) into message
   when message is not NULL, cut between two characters to size bytes with the zero. A NULL
   scale: the code and text of the calling thread's last kaltoScaleOpen or kaltoOptionsInfo
   (KALTO_OK and "" after a successful one). */
KALTO_API int32_t KALTO_CALL kaltoScaleLastError(KaltoScale* scale, char* message, int32_t size);
/* A fixed text for a code (static storage, never NULL). */
KALTO_API const char* KALTO_CALL kaltoErrorText(int32_t code);
/* Called during the pushes and pulls below; NULL switches it off. */
KALTO_API int32_t KALTO_CALL kaltoScaleSetProgress(KaltoScale* scale, KaltoProgressCallback progress, void* user);

/* Every push checks all its records before anything is sent (KALTO_ERR_BAD_ARGUMENT naming the
   record and field) and answers the records written; every pull answers the records delivered. */
/* Items: json is an array of item objects. */
KALTO_API int32_t KALTO_CALL kaltoScaleItemsPush(KaltoScale* scale, const char* json);
KALTO_API int32_t KALTO_CALL kaltoScaleItemsPull(KaltoScale* scale, KaltoRecordCallback callback, void* user);
KALTO_API int32_t KALTO_CALL kaltoScaleItemsClear(KaltoScale* scale);
/* Hotkeys: an array of {"Key":n,"PLU":n}. */
KALTO_API int32_t KALTO_CALL kaltoScaleHotkeysPush(KaltoScale* scale, const char* json);
KALTO_API int32_t KALTO_CALL kaltoScaleHotkeysPull(KaltoScale* scale, KaltoRecordCallback callback, void* user);
/* Label messages: an array of {"Number":n,"MsgText":"..."}. */
KALTO_API int32_t KALTO_CALL kaltoScaleMessagesPush(KaltoScale* scale, const char* json);
KALTO_API int32_t KALTO_CALL kaltoScaleMessagesPull(KaltoScale* scale, KaltoRecordCallback callback, void* user);
KALTO_API int32_t KALTO_CALL kaltoScaleMessagesClear(KaltoScale* scale);
/* Nutrition: the table, the items' values, and clearing the items' values. */
KALTO_API int32_t KALTO_CALL kaltoScaleNutritionTablePush(KaltoScale* scale, const char* json);
KALTO_API int32_t KALTO_CALL kaltoScaleNutritionPush(KaltoScale* scale, const char* json);
KALTO_API int32_t KALTO_CALL kaltoScaleNutritionClear(KaltoScale* scale);
/* Sales: every sale record; with close non-zero the scale is told to drop them, and only after
   every record was delivered and no callback stopped the pull. Answers the records delivered.
   With close, callback must not be NULL (KALTO_ERR_BAD_ARGUMENT, nothing sent). The closing
   goes out only when no sale was rung up during the pull (the count read again just before it
   is unchanged, and the last block's unused slot is empty); otherwise KALTO_ERR_NOT_CLOSED:
   every sale counted was delivered, the scale still holds them all and the next pull delivers
   them again with the new ones. A scale that counted no sales is sent no closing (it could only
   drop a sale rung up meanwhile); the pull answers 0. */
KALTO_API int32_t KALTO_CALL kaltoScaleSalesPull(KaltoScale* scale, int32_t close, KaltoRecordCallback callback, void* user);
/* Live weight in the scale's weight unit; *stable 1 for a stable reading, 0 otherwise
   (stable may be NULL). */
KALTO_API int32_t KALTO_CALL kaltoScaleWeight(KaltoScale* scale, double* weight, int32_t* stable);
/* Raw frames for field engineers: send answers 0 when acknowledged; request copies the reply's
   payload into reply (at most replySize bytes) and answers its length. */
KALTO_API int32_t KALTO_CALL kaltoScaleRawSend(KaltoScale* scale, int32_t command, int32_t argument, const uint8_t* data,
                                               int32_t length);
KALTO_API int32_t KALTO_CALL kaltoScaleRawRequest(KaltoScale* scale, int32_t command, int32_t argument, const uint8_t* data,
                                                  int32_t length, uint8_t* reply, int32_t replySize);

/* ---- What a handle works with (ordinals 57 to 59) -------------------------------------------
 * The info calls answer a JSON object (UTF-8) and return the size it needs, zero included; they
 * write it only when size holds that much (ask with NULL and 0 first). The login code is never
 * part of it. Keys:
 *   target    "udp:HOST:PORT" or "serial:PORT:BAUD" as opened (kaltoScaleInfo only)
 *   baud      the speed the scale acknowledged the login at on a serial line (the login searches
 *             the five speeds; the link then works at the target's); 0 over UDP (kaltoScaleInfo only)
 *   decimal   price decimals; language the language code; message2, recomdays, ice the layout
 *             switches (true/false); retries, interval (ms); codepage "cp1252" or "latin1";
 *   trace     whether the link's trace is on;
 *   limits    (kaltoOptionsInfo only) the tables of what each field of an item, a hotkey, a
 *             message, a nutrient and an item's nutrition may hold, as the pushes check them:
 *             {"items": [{"key", "kind", "min", "max", "bytes", "decimals", "elements",
 *             "lineBreaks", "required", "use"}, ...], "hotkeys": [...],
 *             "itemNameBytesWithRecomdays", "itemMessage1MaxWithMessage2", "messages": [...],
 *             "messageTextBytesWithSecondTable", "messageLineBreaksForSecondTable",
 *             "nutrients": [...], "nutrientsPerTable", "nutrition": [...],
 *             "nutrientValueDecimals": [{"iUnit", "decimals"}, ...]} (docs/API.md). */

/* The target, the speed found and the settings in effect of an open handle. */
KALTO_API int32_t KALTO_CALL kaltoScaleInfo(KaltoScale* scale, char* json, int32_t size);
/* The settings an options text (as kaltoScaleOpen takes it) gives, without any scale: the same
   keys but target and baud. KALTO_ERR_BAD_ARGUMENT for options kaltoScaleOpen would refuse;
   kaltoScaleLastError(NULL, ...) then says why. */
KALTO_API int32_t KALTO_CALL kaltoOptionsInfo(const char* options, char* json, int32_t size);
/* kaltoScaleWeight, and the weight as the display shows it: text receives the field in reading
   order without blanks ("1.500", "-0.250"; "" while the scale shows no number), cut to size
   bytes with the zero (text may be NULL with size 0). */
KALTO_API int32_t KALTO_CALL kaltoScaleWeightEx(KaltoScale* scale, double* weight, int32_t* stable, char* text, int32_t size);

/* The retries (0 to 10) and the interval in milliseconds (1 to 600000) of the handle's later
   calls, its close included, as the options retries= and interval= set them at the open.
   KALTO_ERR_BAD_ARGUMENT outside those ranges (nothing changes). Takes its turn as any call. */
KALTO_API int32_t KALTO_CALL kaltoScaleSetTimeouts(KaltoScale* scale, int32_t retries, int32_t interval);
/* How many sale records the scale holds (0 or more); nothing is pulled or closed. */
KALTO_API int32_t KALTO_CALL kaltoScaleSalesCount(KaltoScale* scale);
/* The records the last call on the handle wrote (a push: as far as the scale acknowledged them;
   hotkeys count pages) or handed to its callback (a pull), also when it failed part-way: a host
   resumes a push from there. */
KALTO_API int32_t KALTO_CALL kaltoScaleRecordsWritten(KaltoScale* scale);
/* The system's error number (errno; GetLastError on Windows) behind the last call's
   KALTO_ERR_CHANNEL, 0 when there was none; its text (std::system_category()) into text as
   kaltoScaleLastError copies. A NULL scale: the calling thread's last kaltoScaleOpen. */
KALTO_API int32_t KALTO_CALL kaltoScaleOsError(KaltoScale* scale, char* text, int32_t size);
/* The items of the listed item-memory blocks only (four items a block, block b holding the items
   at places 4b to 4b+3), in that order, without reading the hotkey pages ("HotKey" is 0): for a
   host that checks a sample of the memory. index is the item's place from 0 (4b + slot); total -1.
   count 0 to 5120, each block 0 to 5119 (else KALTO_ERR_BAD_ARGUMENT, nothing sent); a block past
   the last item delivers nothing. Answers the items delivered. */
KALTO_API int32_t KALTO_CALL kaltoScaleItemsPullBlocks(KaltoScale* scale, const int32_t* blocks, int32_t count,
                                                       KaltoRecordCallback callback, void* user);

#ifdef __cplusplus
}
#endif

#endif /* KALTODRV_H */
