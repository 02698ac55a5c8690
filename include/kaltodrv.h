/*
 * kaltodrv: driver for retail price-computing label scales, over a serial port or UDP.
 *
 * One header for every host. On 32-bit Windows the library is kaltodrv.dll with stdcall exports
 * under their plain names and fixed ordinals; on Linux it is libkaltodrv.so with the same names.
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
 *   and pointer fields take 8 bytes.
 */
#ifndef KALTODRV_H
#define KALTODRV_H

#include <stdint.h>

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
    const char* Name;      /* item name, up to 36 bytes, zero-terminated when shorter; NULL: blank */
    int32_t LFCode;        /* PLU number, 0 to 999999 */
    const char* Code;      /* item code, decimal digits, at most 10 used; NULL allowed */
    int32_t BarCode;       /* bar-code setting, low byte sent */
    int32_t UnitPrice;     /* price in the smallest price step, 0 to 99999999 */
    int32_t WeightUnit;    /* weight-unit index 0 to 12 */
    int32_t Deptment;      /* department 0 to 99 */
    double Tare;           /* tare in the PLU's weight unit */
    int32_t ShlefTime;     /* shelf time, -32767 to 32767 */
    int32_t PackageType;   /* 0 to 4 */
    double PackageWeight;  /* in the PLU's weight unit */
    int32_t Tolerance;     /* 0 to 15 */
    int32_t Message1;      /* message number */
    uint8_t Reserved;
    uint8_t Unused[2];
    uint8_t Message2;      /* second message number, sent with "Use Message2" on */
    uint8_t Reserved2;
    uint8_t MultiLabel;
    int8_t Rebate;
    int32_t Account;       /* not sent */
} PluRecord;

/* One sale as the scale reports it; 101 bytes on every platform. */
typedef struct SaleRecord {
    int32_t UserID;
    char Name[37];         /* zero-terminated, at most 36 bytes */
    int32_t LFCode;
    double UnitPrice;      /* currency units */
    int32_t WeightUnit;
    double TotalPrice;     /* currency units */
    double Weight;         /* in the unit of WeightUnit */
    double SaleTime;       /* day count */
    int32_t Rebate;
    double OnlineTime;     /* day count */
    int32_t Quantity;
    int32_t Clerk;
} SaleRecord;

/* One nutrient of the nutrition table; 5 bytes on 32-bit Windows. */
typedef struct NutritionTableEntry {
    const char* Name;      /* nutrient name or NULL */
    uint8_t iUnit;         /* unit code */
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
 */
typedef int32_t(KALTO_CALL* KaltoCallback)(const void* data, int32_t number, int32_t total);

/* Connection. baudRate: 0 9600, 1 19200, 2 38400, 3 57600, 4 115200 (low byte read). */
KALTO_API int32_t KALTO_CALL kaltoConnect(int32_t reserved1, const char* settingsPath, int32_t reserved2,
                                          const char* portName, int32_t baudRate);
KALTO_API int32_t KALTO_CALL kaltoConnectEx(int32_t reserved1, const char* settingsPath, const char* host);
KALTO_API int32_t KALTO_CALL kaltoDisConnect(int32_t reserved1);
KALTO_API int32_t KALTO_CALL kaltoDisConnectEx(const char* host);

/* PLUs */
/* Four records. Each Name must point at a buffer of 36 bytes (or be NULL): its bytes 34 and 35
   are looked at even when the text is shorter. A NULL cluster answers -1 and sends nothing. */
KALTO_API int32_t KALTO_CALL kaltoTransferPLUCluster(const PluRecord* cluster);
/* Wire records packed by the host: length rounded down to whole 64-byte records, at most four
   (256 bytes) copied; the rest of the block goes as zeros. */
KALTO_API int32_t KALTO_CALL kaltoTransferPLU(const uint8_t* data, int32_t length);
KALTO_API int32_t KALTO_CALL kaltoClearPLUData(void);
/* A JSON array of PLU objects. Any number of PLUs is sent, four to a cluster in array order; the
   first cluster the scale does not acknowledge ends the call with -1. Text that is no JSON, a
   top level that is no array or an element that is no object: -1, nothing sent. "Name" and
   "Code" longer than 35 bytes are cut to 35. */
KALTO_API int32_t KALTO_CALL kaltoTransferPLUByJson(const char* json);
/* The record as one tab-separated line of 21 fields. The line's length is not bounded (Name and
   Code are copied whole): prefer kaltoPLUToStrEx. */
KALTO_API int32_t KALTO_CALL kaltoPLUToStr(const PluRecord* record, char* line);
/* Bounded kaltoPLUToStr: never writes more than size bytes. Returns 0 when the line and its
   zero fitted; otherwise writes nothing and returns the size needed, zero included (also for a
   NULL line or a size of 0 or less, so a host can ask first). -1 for a NULL record. */
KALTO_API int32_t KALTO_CALL kaltoPLUToStrEx(const PluRecord* record, char* line, int32_t size);
/* One hotkey page from 84 PLU numbers; page p goes to the scale's block 1016 + p. */
KALTO_API int32_t KALTO_CALL kaltoTransferHotkey(const int32_t* plus, int32_t page);
/* Every PLU the scale holds, one JSON text per callback (record number 4 x block + slot + 1);
   answers 4 x the blocks read before the end mark, or -1 when a read failed. */
KALTO_API int32_t KALTO_CALL kaltoUploadPluData(KaltoCallback callback);

/* Label messages */
KALTO_API int32_t KALTO_CALL kaltoTransferMessage(int32_t number, const char* text, int32_t reserved);
KALTO_API int32_t KALTO_CALL kaltoClearMessage(void);
KALTO_API int32_t KALTO_CALL kaltoUploadMessage(KaltoCallback callback);

/* Nutrition */
KALTO_API int32_t KALTO_CALL kaltoTransferNutritionTableCluster(const NutritionTableCluster* table);
KALTO_API int32_t KALTO_CALL kaltoTransferNutritionTableClusterByJson(const char* json);
KALTO_API int32_t KALTO_CALL kaltoTransferPluNutritionCluster(const PluNutritionCluster* cluster);
KALTO_API int32_t KALTO_CALL kaltoTransferPluNutritionClusterByJson(const char* json);
KALTO_API int32_t KALTO_CALL kaltoClearPluNutritionData(void);

/* Sales */
/* Both answer the record count the scale reported, or -1 (also for a negative count, which
   sends no block request and no closing command). */
KALTO_API int32_t KALTO_CALL kaltoUploadSaleData(int32_t sendClosing, KaltoCallback callback);
KALTO_API int32_t KALTO_CALL kaltoUploadSaleDataEx(int32_t sendClosing, KaltoCallback callback);

/* Live weight */
KALTO_API int32_t KALTO_CALL kaltoGetPluWeight(double* weight);

/* Raw frames */
KALTO_API int32_t KALTO_CALL kaltoTransfercmddata(int32_t command, int32_t argLow, int32_t argHigh, int32_t reserved,
                                                  const uint8_t* data, int32_t length);
KALTO_API int32_t KALTO_CALL kaltoUploadData(int32_t command, int32_t argLow, int32_t argHigh, uint8_t* buffer,
                                             int32_t length);
KALTO_API int32_t KALTO_CALL kaltoTransferData(const uint8_t* header, int32_t headerHigh, const uint8_t* data,
                                               int32_t length);

/* Second names of the same functions */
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
    KALTO_ERR_MEMORY_FULL = -10, /* the scale's memory for this kind of record is full */
    KALTO_ERR_INTERNAL = -11     /* anything else; the message says what */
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
   ice, trace, capture, codepage, settings=FILE; docs/API.md). Logs in; on success *out holds
   the handle, else *out is NULL and the result says why; kaltoScaleLastError(NULL, ...) then
   gives the calling thread's detail of its last failed open. */
KALTO_API int32_t KALTO_CALL kaltoScaleOpen(const char* target, const char* options, KaltoScale** out);
/* Logs out and frees. NULL is allowed. Answers the logout's result; the handle is gone anyway.
   From a callback of a call on the same handle: that call ends with KALTO_ERR_ABORTED and the
   handle is logged out and freed as it returns (this close answers 0). */
KALTO_API int32_t KALTO_CALL kaltoScaleClose(KaltoScale* scale);
/* Makes a running call on the handle end with KALTO_ERR_ABORTED after its current exchange.
   Safe from any thread and from a signal handler's thread; the next call runs normally. */
KALTO_API int32_t KALTO_CALL kaltoScaleAbort(KaltoScale* scale);
/* The last call's code on this handle; copies its message (UTF-8, with detail) into message
   when message is not NULL, cut to size bytes with the zero. A NULL scale: the calling thread's
   last failed kaltoScaleOpen (KALTO_OK and "" after a successful one). */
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
   every record was delivered and no callback stopped the pull. Answers the records delivered. */
KALTO_API int32_t KALTO_CALL kaltoScaleSalesPull(KaltoScale* scale, int32_t close, KaltoRecordCallback callback,
                                                 void* user);
/* Live weight in the scale's weight unit; *stable 1 for a stable reading, 0 otherwise
   (stable may be NULL). */
KALTO_API int32_t KALTO_CALL kaltoScaleWeight(KaltoScale* scale, double* weight, int32_t* stable);
/* Raw frames for field engineers: send answers 0 when acknowledged; request copies the reply's
   payload into reply (at most replySize bytes) and answers its length. */
KALTO_API int32_t KALTO_CALL kaltoScaleRawSend(KaltoScale* scale, int32_t command, int32_t argument,
                                               const uint8_t* data, int32_t length);
KALTO_API int32_t KALTO_CALL kaltoScaleRawRequest(KaltoScale* scale, int32_t command, int32_t argument,
                                                  const uint8_t* data, int32_t length, uint8_t* reply,
                                                  int32_t replySize);

#ifdef __cplusplus
}
#endif

#endif /* KALTODRV_H */
