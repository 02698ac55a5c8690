{ The Pascal binding's TKaltoScale, over the handle API, against the simulator:
    scale_test LIVE-ADDRESS SILENT-ADDRESS EXPECTED-FILE }
program scale_test;

{$MODE DELPHI}
{$CODEPAGE UTF8}

uses
  SysUtils, Classes, checks, kaltodrv, kaltoscale;

const
  MessageText: UTF8String = 'À consommer de préférence';
  Names: array[0..3] of UTF8String = ('Gruyère AOP', 'Crème fraîche 30%', 'Käse-Aufschnitt', 'Smørrebrød roast beef');

function ItemsJson: UTF8String;
var
  i: Integer;
begin
  Result := '[';
  for i := 0 to High(Names) do
  begin
    if i > 0 then Result := Result + ', ';
    Result := Result + UTF8String(Format('{"LFCode": %d, "Name": "%s", "UnitPrice": %d.25, "WeightUnit": 4}',
                                         [3001 + i, string(Names[i]), 5 + i]));
  end;
  Result := Result + ']';
end;

procedure ItemsComeBackEqual(const Target: UTF8String);
var
  scale: TKaltoScale;
  pulled: TJsonTexts;
  i: Integer;
begin
  scale := TKaltoScale.Create(Target);
  try
    scale.ClearItems;
    Check('push four items', scale.PushItems(ItemsJson) = Length(Names));
    pulled := scale.PullItems;
    Check('pull them', Length(pulled) = Length(Names), IntToStr(Length(pulled)));
    for i := 0 to Length(pulled) - 1 do
      Check('item ' + IntToStr(3001 + i) + ' comes back equal',
            (Member(pulled[i], 'Name') = Names[i]) and (Member(pulled[i], 'LFCode') = IntToStr(3001 + i)) and
            (Abs(StrToFloat(Member(pulled[i], 'UnitPrice')) - (5.25 + i)) < 1e-9), string(pulled[i]));
  finally
    scale.Free;
  end;
end;

procedure SalesAndWeight(const Target: UTF8String; const ExpectedFile: string);
var
  scale: TKaltoScale;
  sales: TJsonTexts;
  rows, weightRows: TStringList;
  i: Integer;
  stable: Boolean;
  weight: Double;
begin
  rows := Expected(ExpectedFile, 'sale');
  weightRows := Expected(ExpectedFile, 'weight');
  scale := TKaltoScale.Create(Target);
  try
    sales := scale.PullSales;
    Check('pull the sales', Length(sales) = rows.Count, IntToStr(Length(sales)));
    for i := 0 to Length(sales) - 1 do
      Check('sale ' + IntToStr(i), (Member(sales[i], 'Name') = Field(rows[i], 1)) and
            (Member(sales[i], 'LFCode') = Field(rows[i], 0)), string(sales[i]));
    Check('pull and close', Length(scale.PullSales(True)) = rows.Count);
    Check('closed sales are gone', Length(scale.PullSales) = 0);
    weight := scale.Weight(stable);
    Check('read the weight', (Abs(weight - StrToFloat(weightRows[0])) < 1e-9) and stable, FloatToStr(weight));
  finally
    scale.Free;
    rows.Free;
    weightRows.Free;
  end;
end;

type
  TProgressLog = class
    Seen: string;
    procedure Step(Done, Total: Integer);
  end;

procedure TProgressLog.Step(Done, Total: Integer);
begin
  if Seen <> '' then Seen := Seen + ',';
  Seen := Seen + IntToStr(Done);
end;

{ The calls besides push and pull; the sales stay on the scale. }
procedure Calls(const Target: UTF8String; const ExpectedFile: string);
var
  scale: TKaltoScale;
  rows, weightRows: TStringList;
  options, info, osText, shown: UTF8String;
  progress: TProgressLog;
  block: TBytes;
  blocks: TJsonTexts;
  stable, refused: Boolean;
  weight: Double;
begin
  rows := Expected(ExpectedFile, 'sale');
  weightRows := Expected(ExpectedFile, 'weight');
  progress := TProgressLog.Create;
  options := TKaltoScale.OptionsInfo('retries=2;interval=300;codepage=latin1');
  Check('options info gives the settings without a scale', (Member(options, 'retries') = '2') and
        (Member(options, 'interval') = '300') and (Member(options, 'codepage') = 'latin1') and
        (Pos('"target"', options) = 0), string(options));
  try
    TKaltoScale.OptionsInfo('retries=11');
    Check('options info refuses what open refuses', False, 'no exception');
  except
    on e: EKaltoError do
      Check('options info refuses what open refuses, saying why', (e.Code = KALTO_ERR_BAD_ARGUMENT) and
            (Pos('retries=11', string(e.Text)) > 0), e.Message);
  end;
  scale := TKaltoScale.Create(Target, 'retries=3;interval=250');
  try
    info := scale.Info;
    Check('info: the target, no speed over UDP, the timeouts', (Member(info, 'target') = Target + ':5001') and
          (Member(info, 'baud') = '0') and (Member(info, 'retries') = '3') and (Member(info, 'interval') = '250') and
          (Pos('"login"', info) = 0), string(info));
    scale.SetTimeouts(1, 100);
    info := scale.Info;
    Check('new timeouts', (Member(info, 'retries') = '1') and (Member(info, 'interval') = '100'), string(info));
    refused := False;
    try
      scale.SetTimeouts(11, 100);
    except
      on e: EKaltoError do refused := e.Code = KALTO_ERR_BAD_ARGUMENT;
    end;
    Check('timeouts out of range are refused and change nothing', refused and (Member(scale.Info, 'retries') = '1'));
    Check('the sales count', scale.SalesCount = rows.Count, IntToStr(scale.SalesCount));

    scale.OnProgress(progress.Step);
    scale.ClearItems;
    Check('push with progress', scale.PushItems(ItemsJson) = Length(Names));
    Check('the records the push wrote', scale.RecordsWritten = Length(Names), IntToStr(scale.RecordsWritten));
    { One frame holds the four: one step, at the whole count. }
    Check('progress after the push''s frame', progress.Seen = IntToStr(Length(Names)), progress.Seen);
    scale.OnProgress(nil);
    progress.Seen := '';
    scale.PullItems;
    Check('no progress once switched off', progress.Seen = '', progress.Seen);
    blocks := scale.PullItemBlocks([1, 0]);
    Check('the items of block 0 (block 1 holds none)', (Length(blocks) = Length(Names)) and
          (Member(blocks[0], 'LFCode') = '3001') and (Member(blocks[High(blocks)], 'LFCode') = IntToStr(3000 + Length(Names))),
          IntToStr(Length(blocks)));
    refused := False;
    try
      scale.PullItemBlocks([5120]);
    except
      on e: EKaltoError do refused := e.Code = KALTO_ERR_BAD_ARGUMENT;
    end;
    Check('a block beyond the memory is refused', refused);

    { Block 0 of the item memory: the first item's name in the scale's code page. }
    block := scale.RawRequest(14, 3, [0, 0, $80], 16);
    Check('a raw request gives the first item''s name', (Length(block) = 16) and (block[0] = Ord('G')) and (block[4] = $E8),
          IntToStr(Length(block)));
    Check('a raw request of the whole payload', Length(scale.RawRequest(14, 3, [0, 0, $80])) = 256);
    scale.RawSend(14, 4, [4, 4, 4, 4, 4]);
    Check('a raw clear empties the items', Length(scale.PullItems) = 0);
    Check('the sales are still held', scale.SalesCount = rows.Count);

    Check('no system error after calls that worked', (scale.OsError(osText) = 0) and (osText = ''), string(osText));
    weight := scale.Weight(stable, shown);
    Check('the weight as the display shows it', (string(shown) = weightRows[0]) and stable and
          (Abs(weight - StrToFloat(weightRows[0])) < 1e-9), string(shown));
  finally
    scale.Free;
    progress.Free;
    rows.Free;
    weightRows.Free;
  end;
end;

procedure OtherRecords(const Target: UTF8String);
var
  scale: TKaltoScale;
  keys, messages: TJsonTexts;
begin
  scale := TKaltoScale.Create(Target);
  try
    Check('push two hotkeys', scale.PushHotkeys('[{"Key": 1, "PLU": 3001}, {"Key": 86, "PLU": 3002}]') = 2);
    keys := scale.PullHotkeys;
    Check('pull the hotkeys', (Length(keys) = 2) and (Member(keys[1], 'Key') = '86') and (Member(keys[1], 'PLU') = '3002'));
    scale.ClearMessages;
    Check('push a message', scale.PushMessages('[{"Number": 4, "MsgText": "' + MessageText + '"}]') = 1);
    messages := scale.PullMessages;
    Check('pull it back', (Length(messages) = 1) and (Member(messages[0], 'MsgText') = MessageText));
    Check('push a nutrition table', scale.PushNutritionTable('[{"Name": "Énergie", "iUnit": 1}]') = 1);
    Check('push nutrition values', scale.PushNutrition('[{"LFCode": 3001, "isPrint": [true], "value": [400]}]') = 1);
    scale.ClearNutrition;
  finally
    scale.Free;
  end;
end;

procedure Failures(const Live, Silent: UTF8String);
var
  scale: TKaltoScale;
begin
  try
    TKaltoScale.Create(Silent, 'retries=1;interval=200').Free;
    Check('a silent scale raises', False, 'no exception');
  except
    on e: EKaltoError do
      Check('a silent scale raises its code and the detail', (e.Code = KALTO_ERR_NO_ANSWER) and
            (Pos(Silent, e.Text) > 0) and (Pos('2 attempts', string(e.Text)) > 0), e.Message);
  end;
  scale := TKaltoScale.Create(Live);
  try
    try
      scale.PushItems('[{"LFCode": 1, "Name": "Żurek"}]');
      Check('a name the code page lacks raises', False, 'no exception');
    except
      on e: EKaltoError do
        Check('a name the code page lacks raises with the detail',
              (e.Code = KALTO_ERR_BAD_ARGUMENT) and (Pos('code page', string(e.Text)) > 0), e.Message);
    end;
  finally
    scale.Free;
  end;
end;

begin
  DefaultFormatSettings.DecimalSeparator := '.';
  ItemsComeBackEqual(UTF8String('udp:' + ParamStr(1)));
  Calls(UTF8String('udp:' + ParamStr(1)), ParamStr(3));
  SalesAndWeight(UTF8String('udp:' + ParamStr(1)), ParamStr(3));
  OtherRecords(UTF8String('udp:' + ParamStr(1)));
  Failures(UTF8String('udp:' + ParamStr(1)), UTF8String('udp:' + ParamStr(2)));
  Finish;
end.
