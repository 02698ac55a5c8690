(* TKaltoScale: one scale through the handle API of kaltodrv (unit kaltodrv). Texts are UTF-8,
  records JSON objects in the shapes of docs/FILES.md, and every failure raises EKaltoError
  with the library's code and message.

    scale := TKaltoScale.Create('udp:192.168.1.50', 'login=1234');
    try
      scale.PushItems('[{"LFCode": 2001, "Name": "Gruyère AOP", "UnitPrice": 28.9, "WeightUnit": 4}]');
      for sale in scale.PullSales(True) do Writeln(sale);
      Writeln(scale.Weight:0:3);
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

  TKaltoScale = class
  private
    FHandle: PKaltoScale;
    FTarget: UTF8String;
    function Check(Answer: Int32; const Call: string): Int32;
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

    property Target: UTF8String read FTarget;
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

function TKaltoScale.LastError(Code: Int32): UTF8String;
var
  message: array[0..MessageSize - 1] of AnsiChar;
begin
  message[0] := #0;
  kaltoScaleLastError(FHandle, @message[0], MessageSize);
  Result := UTF8String(PAnsiChar(@message[0]));
  if Result = '' then Result := KaltoErrorMessage(Code);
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
