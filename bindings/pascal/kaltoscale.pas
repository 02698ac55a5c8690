(* TKaltoScale: one scale through the handle API of kaltodrv (unit kaltodrv). Texts are UTF-8,
  records JSON objects in the shapes of docs/FILES.md, and every failure raises EKaltoError
  with the library's code and message.

    scale := TKaltoScale.Create('udp:192.168.1.50', 'login=1234');
    try
      scale.PushItems('[{"LFCode": 2001, "Name": "Gruyère AOP", "UnitPrice": 28.9, "WeightUnit": 4}]');
      for sale in scale.PullSales(True) do Writeln(sale);
      Writeln(scale.Weight:0:3, ' ', scale.SalesCount, ' ', scale.Info);
    finally
      scale.Free;
    end;

  Different TKaltoScale objects are independent and may be used from different threads. *)
unit kaltoscale;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

uses
  SysUtils, kaltodrv;

type
  EKaltoError = class(Exception)
  private
    FCode: Integer;
    FText: UTF8String;
  public
    constructor CreateCode(Code: Integer; const Text: UTF8String; const Call: string);
    property Code: Integer read FCode;
    property Text: UTF8String read FText;
  end;

  TJsonTexts = array of UTF8String;
  { Done and Total in records (Total -1 when not known). }
  TKaltoProgressEvent = procedure(Done, Total: Integer) of object;

  TKaltoScale = class
  private
    FHandle: PKaltoScale;
    FTarget: UTF8String;
    FProgress: TKaltoProgressEvent;
    function Check(Answer: Int32; const Call: string): Int32;
    function GetRecordsWritten: Integer;
    { The library's message for the last call (with no handle: this thread's last failed open),
      else its fixed text for Code. }
    function LastError(Code: Int32): UTF8String;
    function Live: PKaltoScale;
  public
    { Logs in; EKaltoError says why it could not. Target: 'udp:HOST[:PORT]' or 'serial:PORT[:BAUD]'. }
    constructor Create(const Target: UTF8String; const Options: UTF8String = '');
    { Logs out and frees the handle. }
    destructor Destroy; override;
    { Ends a call running on this scale in another thread with KALTO_ERR_ABORTED. }
    procedure Abort;

    { Push: a JSON array, answers the records written. Pull: one JSON object per record. }
    function PushItems(const Json: UTF8String): Integer;
    function PullItems: TJsonTexts;
    { Items only of the listed item-memory blocks (block b holds the items at places 4b to 4b+3;
      each 0 to 5119), in that order, without the hotkey pages. }
    function PullItemBlocks(const Blocks: array of Int32): TJsonTexts;
    procedure ClearItems;
    function PushHotkeys(const Json: UTF8String): Integer;
    function PullHotkeys: TJsonTexts;
    function PushMessages(const Json: UTF8String): Integer;
    function PullMessages: TJsonTexts;
    procedure ClearMessages;
    function PushNutritionTable(const Json: UTF8String): Integer;
    function PushNutrition(const Json: UTF8String): Integer;
    procedure ClearNutrition;
    { Every sale; with Close the scale drops them, only after all of them arrived. }
    function PullSales(Close: Boolean = False): TJsonTexts;
    { The live weight in the scale's weight unit. }
    function Weight: Double; overload;
    function Weight(out Stable: Boolean): Double; overload;
    { The reading and the weight as the display shows it ('1.500'; '' while it shows no number). }
    function Weight(out Stable: Boolean; out Shown: UTF8String): Double; overload;

    { What the handle works with, as a JSON object: target, baud (the speed the login found; 0
      over UDP) and the settings in effect (never the login code). }
    function Info: UTF8String;
    { The settings an options text gives, without any scale; EKaltoError (KALTO_ERR_BAD_ARGUMENT,
      with the reason) for options Create would refuse. }
    class function OptionsInfo(const Options: UTF8String): UTF8String;
    { The retries (0 to 10) and reply wait in ms (1 to 600000) of later calls and the close. }
    procedure SetTimeouts(Retries, Interval: Integer);
    { How many sale records the scale holds; nothing is pulled or closed. }
    function SalesCount: Integer;
    { The system's error number behind the last call's KALTO_ERR_CHANNEL (0 for none) and its text. }
    function OsError(out Text: UTF8String): Integer;
    { Handler(Done, Total) during long pushes and pulls; nil switches it off. }
    procedure OnProgress(Handler: TKaltoProgressEvent);
    { Raw frames for field engineers: Send raises unless acknowledged; Request answers the
      reply's payload (at most ReplySize bytes). }
    procedure RawSend(Command, Argument: Integer; const Data: array of Byte);
    function RawRequest(Command, Argument: Integer; const Data: array of Byte; ReplySize: Integer = 256): TBytes;

    property Target: UTF8String read FTarget;
    { The records the last call wrote (a push, as far as the scale took them) or delivered (a
      pull), also after it failed part-way: resume a push from there. }
    property RecordsWritten: Integer read GetRecordsWritten;
  end;

{ The library's fixed text for a result code. }
function KaltoErrorMessage(Code: Integer): UTF8String;

implementation

const
  MessageSize = 1024;

function KaltoErrorMessage(Code: Integer): UTF8String;
begin
  Result := UTF8String(kaltoErrorText(Code));
end;

constructor EKaltoError.CreateCode(Code: Integer; const Text: UTF8String; const Call: string);
begin
  inherited CreateFmt('%s: %s (%d)', [Call, string(Text), Code]);
  FCode := Code;
  FText := Text;
end;

function OnRecord(User: Pointer; Json: PAnsiChar; Index, Total: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
var
  texts: ^TJsonTexts;
begin
  texts := User;
  SetLength(texts^, Length(texts^) + 1);
  texts^[High(texts^)] := UTF8String(Json);
  Result := 0;
end;

constructor TKaltoScale.Create(const Target: UTF8String; const Options: UTF8String);
var
  code: Int32;
begin
  inherited Create;
  FTarget := Target;
  code := kaltoScaleOpen(PAnsiChar(Target), PAnsiChar(Options), FHandle);
  if (code < 0) or (FHandle = nil) then
  begin
    FHandle := nil;
    raise EKaltoError.CreateCode(code, LastError(code), 'open ' + string(Target));
  end;
end;

destructor TKaltoScale.Destroy;
begin
  if FHandle <> nil then
    kaltoScaleClose(FHandle);
  FHandle := nil;
  inherited Destroy;
end;

function TKaltoScale.Live: PKaltoScale;
begin
  if FHandle = nil then
    raise EKaltoError.CreateCode(KALTO_ERR_BAD_ARGUMENT, 'the scale is not open', string(FTarget));
  Result := FHandle;
end;

function LastErrorOf(Scale: PKaltoScale; Code: Int32): UTF8String; forward;

function TKaltoScale.LastError(Code: Int32): UTF8String;
begin
  Result := LastErrorOf(FHandle, Code);
end;

function TKaltoScale.Check(Answer: Int32; const Call: string): Int32;
begin
  Result := Answer;
  if Answer < 0 then
    raise EKaltoError.CreateCode(Answer, LastError(Answer), Call);
end;

procedure TKaltoScale.Abort;
begin
  if FHandle <> nil then kaltoScaleAbort(FHandle);
end;

function TKaltoScale.PushItems(const Json: UTF8String): Integer;
begin
  Result := Check(kaltoScaleItemsPush(Live, PAnsiChar(Json)), 'PushItems');
end;

function TKaltoScale.PullItems: TJsonTexts;
begin
  Result := nil;
  Check(kaltoScaleItemsPull(Live, OnRecord, @Result), 'PullItems');
end;

function TKaltoScale.PullItemBlocks(const Blocks: array of Int32): TJsonTexts;
var
  first: PInt32;
begin
  Result := nil;
  first := nil;
  if Length(Blocks) > 0 then first := @Blocks[0];
  Check(kaltoScaleItemsPullBlocks(Live, first, Length(Blocks), OnRecord, @Result), 'PullItemBlocks');
end;

procedure TKaltoScale.ClearItems;
begin
  Check(kaltoScaleItemsClear(Live), 'ClearItems');
end;

function TKaltoScale.PushHotkeys(const Json: UTF8String): Integer;
begin
  Result := Check(kaltoScaleHotkeysPush(Live, PAnsiChar(Json)), 'PushHotkeys');
end;

function TKaltoScale.PullHotkeys: TJsonTexts;
begin
  Result := nil;
  Check(kaltoScaleHotkeysPull(Live, OnRecord, @Result), 'PullHotkeys');
end;

function TKaltoScale.PushMessages(const Json: UTF8String): Integer;
begin
  Result := Check(kaltoScaleMessagesPush(Live, PAnsiChar(Json)), 'PushMessages');
end;

function TKaltoScale.PullMessages: TJsonTexts;
begin
  Result := nil;
  Check(kaltoScaleMessagesPull(Live, OnRecord, @Result), 'PullMessages');
end;

procedure TKaltoScale.ClearMessages;
begin
  Check(kaltoScaleMessagesClear(Live), 'ClearMessages');
end;

function TKaltoScale.PushNutritionTable(const Json: UTF8String): Integer;
begin
  Result := Check(kaltoScaleNutritionTablePush(Live, PAnsiChar(Json)), 'PushNutritionTable');
end;

function TKaltoScale.PushNutrition(const Json: UTF8String): Integer;
begin
  Result := Check(kaltoScaleNutritionPush(Live, PAnsiChar(Json)), 'PushNutrition');
end;

procedure TKaltoScale.ClearNutrition;
begin
  Check(kaltoScaleNutritionClear(Live), 'ClearNutrition');
end;

function TKaltoScale.PullSales(Close: Boolean): TJsonTexts;
begin
  Result := nil;
  Check(kaltoScaleSalesPull(Live, Ord(Close), OnRecord, @Result), 'PullSales');
end;

function LastErrorOf(Scale: PKaltoScale; Code: Int32): UTF8String;
var
  message: array[0..MessageSize - 1] of AnsiChar;
begin
  message[0] := #0;
  kaltoScaleLastError(Scale, @message[0], MessageSize);
  Result := UTF8String(PAnsiChar(@message[0]));
  if Result = '' then Result := KaltoErrorMessage(Code);
end;

type
  TInfoExport = function(First: Pointer; Json: PAnsiChar; Size: Int32): Int32;

function ScaleInfoOf(First: Pointer; Json: PAnsiChar; Size: Int32): Int32;
begin
  Result := kaltoScaleInfo(First, Json, Size);
end;

function OptionsInfoOf(First: Pointer; Json: PAnsiChar; Size: Int32): Int32;
begin
  Result := kaltoOptionsInfo(First, Json, Size);
end;

{ The JSON object an info export writes: asked for its size first, then written. }
function InfoText(Export: TInfoExport; First: Pointer; Scale: PKaltoScale; const Call: string): UTF8String;
var
  size, needed: Int32;
  json: array of AnsiChar;
begin
  size := Export(First, nil, 0);
  while size > 0 do
  begin
    SetLength(json, size);
    needed := Export(First, @json[0], size);
    if needed <= size then
    begin
      Result := UTF8String(PAnsiChar(@json[0]));
      Exit;
    end;
    size := needed;
  end;
  raise EKaltoError.CreateCode(size, LastErrorOf(Scale, size), Call);
end;

function TKaltoScale.Info: UTF8String;
begin
  Result := InfoText(ScaleInfoOf, Live, FHandle, 'Info');
end;

class function TKaltoScale.OptionsInfo(const Options: UTF8String): UTF8String;
begin
  Result := InfoText(OptionsInfoOf, PAnsiChar(Options), nil, 'OptionsInfo');
end;

procedure TKaltoScale.SetTimeouts(Retries, Interval: Integer);
begin
  Check(kaltoScaleSetTimeouts(Live, Retries, Interval), 'SetTimeouts');
end;

function TKaltoScale.SalesCount: Integer;
begin
  Result := Check(kaltoScaleSalesCount(Live), 'SalesCount');
end;

function TKaltoScale.GetRecordsWritten: Integer;
begin
  Result := Check(kaltoScaleRecordsWritten(Live), 'RecordsWritten');
end;

function TKaltoScale.OsError(out Text: UTF8String): Integer;
var
  message: array[0..MessageSize - 1] of AnsiChar;
begin
  message[0] := #0;
  Result := kaltoScaleOsError(Live, @message[0], MessageSize);
  Text := UTF8String(PAnsiChar(@message[0]));
end;

procedure OnProgressCall(User: Pointer; Done, Total: Int32); {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
var
  scale: TKaltoScale;
begin
  scale := TKaltoScale(User);
  if Assigned(scale.FProgress) then scale.FProgress(Done, Total);
end;

procedure TKaltoScale.OnProgress(Handler: TKaltoProgressEvent);
begin
  if Assigned(Handler) then
    Check(kaltoScaleSetProgress(Live, OnProgressCall, Pointer(Self)), 'OnProgress')
  else
    Check(kaltoScaleSetProgress(Live, nil, nil), 'OnProgress');
  FProgress := Handler;
end;

procedure TKaltoScale.RawSend(Command, Argument: Integer; const Data: array of Byte);
var
  bytes: PByte;
begin
  bytes := nil;
  if Length(Data) > 0 then bytes := @Data[0];
  Check(kaltoScaleRawSend(Live, Command, Argument, bytes, Length(Data)), 'RawSend');
end;

function TKaltoScale.RawRequest(Command, Argument: Integer; const Data: array of Byte; ReplySize: Integer): TBytes;
var
  bytes: PByte;
  length_: Int32;
begin
  bytes := nil;
  if Length(Data) > 0 then bytes := @Data[0];
  Result := nil;
  SetLength(Result, ReplySize);
  if ReplySize > 0 then
    length_ := Check(kaltoScaleRawRequest(Live, Command, Argument, bytes, Length(Data), @Result[0], ReplySize), 'RawRequest')
  else
    length_ := Check(kaltoScaleRawRequest(Live, Command, Argument, bytes, Length(Data), nil, 0), 'RawRequest');
  { The library answers the payload's full length. }
  if length_ < ReplySize then SetLength(Result, length_);
end;

function TKaltoScale.Weight(out Stable: Boolean; out Shown: UTF8String): Double;
var
  flag: Int32;
  text: array[0..63] of AnsiChar;
begin
  flag := 0;
  text[0] := #0;
  Check(kaltoScaleWeightEx(Live, Result, @flag, @text[0], SizeOf(text)), 'Weight');
  Stable := flag <> 0;
  Shown := UTF8String(PAnsiChar(@text[0]));
end;

function TKaltoScale.Weight: Double;
var
  stable: Boolean;
begin
  Result := Weight(stable);
end;

function TKaltoScale.Weight(out Stable: Boolean): Double;
var
  flag: Int32;
begin
  flag := 0;
  Check(kaltoScaleWeight(Live, Result, @flag), 'Weight');
  Stable := flag <> 0;
end;

end.
