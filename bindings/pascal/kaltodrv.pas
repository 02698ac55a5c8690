{ kaltodrv for FreePascal and Delphi: every export of the library, its records and callbacks.

  Calling convention: stdcall on Windows (the 32-bit kaltodrv.dll), cdecl elsewhere
  (libkaltodrv.so). Every export is imported by name. Records are packed; their sizes are
  checked when the unit compiles (71/101/5/60/212/848 bytes on 32-bit Windows; pointer fields take
  8 bytes on 64-bit targets).

  Texts of the one-connection exports are 8-bit in the scale's code page (the system's ANSI code
  page on Windows, ISO 8859-1 elsewhere): ScaleText and FromScaleText convert, refusing a
  character the code page lacks. A PLU's Name must point at 36 bytes: use a TPluName buffer
  (SetPluName). The handle exports (kaltoScale*) take and give UTF-8.

  Export table of kaltodrv.dll (name, ordinal):
     1 kaltoTransferData                          18 CorvoDisConnectEx
     2 kaltoTransferPluNutritionClusterByJson     19 CorvoDisConnect
     3 kaltoTransferNutritionTableClusterByJson   20 CorvoConnectEx
     4 kaltoTransferPLUByJson                     21 CorvoConnect
     5 kaltoUploadMessage                         22 kaltoGetPluWeight
     6 kaltoUploadPluData                         23 kaltoPLUToStr
     7 kaltoUploadSaleDataEx                      24 kaltoTransfercmddata
     8 kaltoClearMessage                          25 kaltoClearPLUData
     9 kaltoUploadSaleData                        26 kaltoTransferMessage
    10 kaltoClearPluNutritionData                 27 kaltoTransferHotkey
    11 kaltoTransferPluNutritionCluster           28 kaltoTransferPLU
    12 kaltoTransferNutritionTableCluster         29 kaltoTransferPLUCluster
    13 kaltoUploadData                            30 kaltoDisConnectEx
    14 CorvoClearPLUData                          31 kaltoDisConnect
    15 CorvoTransferMessage                       32 kaltoConnectEx
    16 CorvoTransferHotkey                        33 kaltoConnect
    17 CorvoTransferPLUCluster                    34 kaltoPLUToStrEx
    35 kaltoVersion           41 kaltoScaleSetProgress   47 kaltoScaleMessagesPush    53 kaltoScaleSalesPull
    36 kaltoScaleOpen         42 kaltoScaleItemsPush     48 kaltoScaleMessagesPull    54 kaltoScaleWeight
    37 kaltoScaleClose        43 kaltoScaleItemsPull     49 kaltoScaleMessagesClear   55 kaltoScaleRawSend
    38 kaltoScaleAbort        44 kaltoScaleItemsClear    50 kaltoScaleNutritionTablePush  56 kaltoScaleRawRequest
    39 kaltoScaleLastError    45 kaltoScaleHotkeysPush   51 kaltoScaleNutritionPush
    40 kaltoErrorText         46 kaltoScaleHotkeysPull   52 kaltoScaleNutritionClear
    57 kaltoScaleInfo         58 kaltoOptionsInfo        59 kaltoScaleWeightEx
    60 kaltoScaleSetTimeouts  61 kaltoScaleSalesCount    62 kaltoScaleRecordsWritten  63 kaltoScaleOsError
    64 kaltoScaleItemsPullBlocks }
unit kaltodrv;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

const
  KaltoLibrary = {$IFDEF MSWINDOWS}'kaltodrv.dll'{$ELSE}'kaltodrv'{$ENDIF};
  PluNameSize = 36;
  PluCodeDigits = 10;
  PlusPerCluster = 4;
  HotkeysPerPage = 84;
  Nutrients = 12;
  NutritionRecordsPerCluster = 4;

  { KaltoError: the handle exports' results below zero. }
  KALTO_OK = 0;
  KALTO_ERR_NO_ANSWER = -1;
  KALTO_ERR_REFUSED = -2;
  KALTO_ERR_NO_DATA = -3;
  KALTO_ERR_BAD_ARGUMENT = -4;
  KALTO_ERR_BAD_REPLY = -5;
  KALTO_ERR_CHANNEL = -6;
  KALTO_ERR_BUSY = -7;
  KALTO_ERR_ABORTED = -8;
  KALTO_ERR_LOGIN = -9;
  KALTO_ERR_MEMORY_FULL = -10;
  KALTO_ERR_INTERNAL = -11;
  KALTO_ERR_NOT_CLOSED = -12;

type
  TPluName = array[0..PluNameSize - 1] of AnsiChar;
  TPluCode = array[0..PluCodeDigits] of AnsiChar;

  PPluRecord = ^TPluRecord;
  TPluRecord = packed record
    Name: PAnsiChar;        { 36 bytes: @ of a TPluName }
    LFCode: Int32;
    Code: PAnsiChar;        { at most 10 digits, or nil }
    BarCode: Int32;
    UnitPrice: Int32;       { in the smallest price step }
    WeightUnit: Int32;
    Deptment: Int32;
    Tare: Double;
    ShlefTime: Int32;
    PackageType: Int32;
    PackageWeight: Double;
    Tolerance: Int32;
    Message1: Int32;
    Reserved: UInt8;
    Unused: array[0..1] of UInt8;
    Message2: UInt8;
    Reserved2: UInt8;
    MultiLabel: UInt8;
    Rebate: Int8;
    Account: Int32;
  end;
  TPluCluster = array[0..PlusPerCluster - 1] of TPluRecord;

  PSaleRecord = ^TSaleRecord;
  TSaleRecord = packed record
    UserID: Int32;
    Name: array[0..36] of AnsiChar;
    LFCode: Int32;
    UnitPrice: Double;
    WeightUnit: Int32;
    TotalPrice: Double;
    Weight: Double;
    SaleTime: Double;       { TDateTime }
    Rebate: Int32;
    OnlineTime: Double;
    Quantity: Int32;
    Clerk: Int32;
  end;
  { kaltoUploadSaleData hands over two records per block. }
  PSalePair = ^TSalePair;
  TSalePair = array[0..1] of TSaleRecord;

  TNutritionTableEntry = packed record
    Name: PAnsiChar;
    iUnit: UInt8;
  end;
  TNutritionTableCluster = packed record
    Entries: array[0..Nutrients - 1] of TNutritionTableEntry;
  end;

  TPluNutritionRecord = packed record
    LFCode: Int32;
    GroupTitle: PAnsiChar;
    isPrint: array[0..Nutrients - 1] of UInt8;
    percent: array[0..Nutrients - 1] of Double;
    value: array[0..Nutrients - 1] of Double;
  end;
  TPluNutritionCluster = packed record
    Records: array[0..NutritionRecordsPerCluster - 1] of TPluNutritionRecord;
  end;

  THotkeyPage = array[0..HotkeysPerPage - 1] of Int32;

  { Upload callback: Data is a record or zero-terminated JSON text in the code page, valid only
    during the call; Number counts from 1; Total is a total or 0. The result is ignored. }
  TKaltoCallback = function(Data: Pointer; Number, Total: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};

  { The handle API: an opaque scale, UTF-8 JSON records. }
  PKaltoScale = Pointer;
  TKaltoRecordCallback = function(User: Pointer; Json: PAnsiChar; Index, Total: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
  TKaltoProgressCallback = procedure(User: Pointer; Done, Total: Int32); {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};

{$IF SizeOf(TPluRecord) <> 63 + 2 * SizeOf(Pointer)} {$MESSAGE FATAL 'TPluRecord is not the header''s layout'} {$IFEND}
{$IF SizeOf(TSaleRecord) <> 101} {$MESSAGE FATAL 'TSaleRecord is not 101 bytes'} {$IFEND}
{$IF SizeOf(TNutritionTableEntry) <> 1 + SizeOf(Pointer)} {$MESSAGE FATAL 'TNutritionTableEntry is not the header''s layout'} {$IFEND}
{$IF SizeOf(TNutritionTableCluster) <> 12 * (1 + SizeOf(Pointer))} {$MESSAGE FATAL 'TNutritionTableCluster is not the header''s layout'} {$IFEND}
{$IF SizeOf(TPluNutritionRecord) <> 208 + SizeOf(Pointer)} {$MESSAGE FATAL 'TPluNutritionRecord is not the header''s layout'} {$IFEND}
{$IF SizeOf(TPluNutritionCluster) <> 4 * (208 + SizeOf(Pointer))} {$MESSAGE FATAL 'TPluNutritionCluster is not the header''s layout'} {$IFEND}

{ Connection }
function kaltoConnect(reserved1: Int32; settingsPath: PAnsiChar; reserved2: Int32; portName: PAnsiChar; baudRate: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoConnect';
function kaltoConnectEx(reserved1: Int32; settingsPath: PAnsiChar; host: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoConnectEx';
function kaltoDisConnect(reserved1: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoDisConnect';
function kaltoDisConnectEx(host: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoDisConnectEx';
{ PLUs. Records and arrays go by reference (var): their types fix their lengths. }
function kaltoTransferPLUCluster(var cluster: TPluCluster): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoTransferPLUCluster';
function kaltoTransferPLU(data: PByte; length: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoTransferPLU';
function kaltoClearPLUData: Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoClearPLUData';
function kaltoTransferPLUByJson(json: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoTransferPLUByJson';
{ The line's length is not bounded: prefer kaltoPLUToStrEx. }
function kaltoPLUToStr(var rec: TPluRecord; line: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoPLUToStr';
function kaltoPLUToStrEx(var rec: TPluRecord; line: PAnsiChar; size: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoPLUToStrEx';
function kaltoTransferHotkey(var plus: THotkeyPage; page: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoTransferHotkey';
function kaltoUploadPluData(callback: TKaltoCallback): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoUploadPluData';
{ Label messages }
function kaltoTransferMessage(number: Int32; text: PAnsiChar; reserved: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoTransferMessage';
function kaltoClearMessage: Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoClearMessage';
function kaltoUploadMessage(callback: TKaltoCallback): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoUploadMessage';
{ Nutrition }
function kaltoTransferNutritionTableCluster(var table: TNutritionTableCluster): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoTransferNutritionTableCluster';
function kaltoTransferNutritionTableClusterByJson(json: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoTransferNutritionTableClusterByJson';
function kaltoTransferPluNutritionCluster(var cluster: TPluNutritionCluster): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoTransferPluNutritionCluster';
function kaltoTransferPluNutritionClusterByJson(json: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoTransferPluNutritionClusterByJson';
function kaltoClearPluNutritionData: Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoClearPluNutritionData';
{ Sales: both answer the record count or -1. }
function kaltoUploadSaleData(sendClosing: Int32; callback: TKaltoCallback): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoUploadSaleData';
function kaltoUploadSaleDataEx(sendClosing: Int32; callback: TKaltoCallback): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoUploadSaleDataEx';
{ Live weight }
function kaltoGetPluWeight(out weight: Double): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoGetPluWeight';
{ Raw frames: lengths count the bytes at data and buffer. }
function kaltoTransfercmddata(command, argLow, argHigh, reserved: Int32; data: PByte; length: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoTransfercmddata';
function kaltoUploadData(command, argLow, argHigh: Int32; buffer: PByte; length: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoUploadData';
function kaltoTransferData(header: PByte; headerHigh: Int32; data: PByte; length: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoTransferData';
{ Second names of the same functions }
function CorvoConnect(reserved1: Int32; settingsPath: PAnsiChar; reserved2: Int32; portName: PAnsiChar; baudRate: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'CorvoConnect';
function CorvoConnectEx(reserved1: Int32; settingsPath: PAnsiChar; host: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'CorvoConnectEx';
function CorvoDisConnect(reserved1: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'CorvoDisConnect';
function CorvoDisConnectEx(host: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'CorvoDisConnectEx';
function CorvoTransferPLUCluster(var cluster: TPluCluster): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'CorvoTransferPLUCluster';
function CorvoTransferHotkey(var plus: THotkeyPage; page: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'CorvoTransferHotkey';
function CorvoTransferMessage(number: Int32; text: PAnsiChar; reserved: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'CorvoTransferMessage';
function CorvoClearPLUData: Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'CorvoClearPLUData';

{ The handle API (texts UTF-8; results 0 or a count, else a KALTO_ERR_ code). }
function kaltoVersion: PAnsiChar; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoVersion';
function kaltoScaleOpen(target, options: PAnsiChar; out scale: PKaltoScale): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleOpen';
function kaltoScaleClose(scale: PKaltoScale): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleClose';
function kaltoScaleAbort(scale: PKaltoScale): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleAbort';
function kaltoScaleLastError(scale: PKaltoScale; message: PAnsiChar; size: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleLastError';
function kaltoErrorText(code: Int32): PAnsiChar; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoErrorText';
function kaltoScaleSetProgress(scale: PKaltoScale; progress: TKaltoProgressCallback; user: Pointer): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleSetProgress';
function kaltoScaleItemsPush(scale: PKaltoScale; json: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleItemsPush';
function kaltoScaleItemsPull(scale: PKaltoScale; callback: TKaltoRecordCallback; user: Pointer): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleItemsPull';
function kaltoScaleItemsClear(scale: PKaltoScale): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleItemsClear';
function kaltoScaleHotkeysPush(scale: PKaltoScale; json: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleHotkeysPush';
function kaltoScaleHotkeysPull(scale: PKaltoScale; callback: TKaltoRecordCallback; user: Pointer): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleHotkeysPull';
function kaltoScaleMessagesPush(scale: PKaltoScale; json: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleMessagesPush';
function kaltoScaleMessagesPull(scale: PKaltoScale; callback: TKaltoRecordCallback; user: Pointer): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleMessagesPull';
function kaltoScaleMessagesClear(scale: PKaltoScale): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleMessagesClear';
function kaltoScaleNutritionTablePush(scale: PKaltoScale; json: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleNutritionTablePush';
function kaltoScaleNutritionPush(scale: PKaltoScale; json: PAnsiChar): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleNutritionPush';
function kaltoScaleNutritionClear(scale: PKaltoScale): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleNutritionClear';
function kaltoScaleSalesPull(scale: PKaltoScale; close: Int32; callback: TKaltoRecordCallback; user: Pointer): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleSalesPull';
function kaltoScaleWeight(scale: PKaltoScale; out weight: Double; stable: PInt32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleWeight';
function kaltoScaleRawSend(scale: PKaltoScale; command, argument: Int32; data: PByte; length: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleRawSend';
function kaltoScaleRawRequest(scale: PKaltoScale; command, argument: Int32; data: PByte; length: Int32; reply: PByte; replySize: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleRawRequest';
function kaltoScaleInfo(scale: PKaltoScale; json: PAnsiChar; size: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleInfo';
function kaltoOptionsInfo(options: PAnsiChar; json: PAnsiChar; size: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoOptionsInfo';
function kaltoScaleWeightEx(scale: PKaltoScale; out weight: Double; stable: PInt32; text: PAnsiChar; size: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleWeightEx';
function kaltoScaleSetTimeouts(scale: PKaltoScale; retries, interval: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleSetTimeouts';
function kaltoScaleSalesCount(scale: PKaltoScale): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleSalesCount';
function kaltoScaleRecordsWritten(scale: PKaltoScale): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleRecordsWritten';
function kaltoScaleOsError(scale: PKaltoScale; text: PAnsiChar; size: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleOsError';
function kaltoScaleItemsPullBlocks(scale: PKaltoScale; blocks: PInt32; count: Int32; callback: TKaltoRecordCallback; user: Pointer): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KaltoLibrary name 'kaltoScaleItemsPullBlocks';

{ Text in the scale's code page; EConvertError for a character it has no byte for. }
function ScaleText(const Text: UnicodeString): RawByteString;
{ 8-bit text from the scale, up to its first zero byte. }
function FromScaleText(Text: PAnsiChar): UnicodeString;
{ Buffer = Text's bytes in the code page, zero-filled; EConvertError beyond 36 bytes. }
procedure SetPluName(out Buffer: TPluName; const Text: UnicodeString);
{ Buffer = Digits, zero-terminated; EConvertError beyond 10 digits. }
procedure SetPluCode(out Buffer: TPluCode; const Digits: UnicodeString);

implementation

uses
  {$IFDEF MSWINDOWS}Windows,{$ENDIF} SysUtils;

function ScaleText(const Text: UnicodeString): RawByteString;
var
  i: Integer;
{$IFDEF MSWINDOWS}
  needed: Integer;
  usedDefault: BOOL;
{$ENDIF}
begin
  Result := '';
  if Text = '' then Exit;
{$IFDEF MSWINDOWS}
  usedDefault := False;
  needed := WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, PWideChar(Text), Length(Text), nil, 0, nil, @usedDefault);
  SetLength(Result, needed);
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, PWideChar(Text), Length(Text), PAnsiChar(Result), needed, nil, @usedDefault);
  if usedDefault then
    raise EConvertError.CreateFmt('"%s" has a character the code page lacks', [Text]);
{$ELSE}
  { ISO 8859-1: one byte per character up to U+00FF. }
  SetLength(Result, Length(Text));
  for i := 1 to Length(Text) do
  begin
    if Ord(Text[i]) > $FF then
      raise EConvertError.CreateFmt('"%s" has a character the code page lacks', [UTF8Encode(Text)]);
    Result[i] := AnsiChar(Ord(Text[i]));
  end;
{$ENDIF}
end;

function FromScaleText(Text: PAnsiChar): UnicodeString;
var
  n: Integer;
{$IFNDEF MSWINDOWS}
  i: Integer;
{$ENDIF}
begin
  Result := '';
  if Text = nil then Exit;
  n := StrLen(Text);
{$IFDEF MSWINDOWS}
  SetLength(Result, MultiByteToWideChar(CP_ACP, 0, Text, n, nil, 0));
  MultiByteToWideChar(CP_ACP, 0, Text, n, PWideChar(Result), Length(Result));
{$ELSE}
  SetLength(Result, n);
  for i := 1 to n do
    Result[i] := WideChar(Ord(Text[i - 1]));
{$ENDIF}
end;

procedure CopyText(Destination: PAnsiChar; Size, Most: Integer; const Text: UnicodeString);
var
  bytes: RawByteString;
begin
  bytes := ScaleText(Text);
  if Length(bytes) > Most then
    raise EConvertError.CreateFmt('"%s" takes %d bytes, at most %d fit', [UTF8Encode(Text), Length(bytes), Most]);
  FillChar(Destination^, Size, 0);
  if bytes <> '' then
    Move(bytes[1], Destination^, Length(bytes));
end;

procedure SetPluName(out Buffer: TPluName; const Text: UnicodeString);
begin
  CopyText(@Buffer[0], SizeOf(Buffer), PluNameSize, Text);
end;

procedure SetPluCode(out Buffer: TPluCode; const Digits: UnicodeString);
begin
  CopyText(@Buffer[0], SizeOf(Buffer), PluCodeDigits, Digits);
end;

end.
