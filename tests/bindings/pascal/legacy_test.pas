{ The Pascal unit's legacy exports against the simulator:
    legacy_test LIVE-ADDRESS SILENT-ADDRESS EXPECTED-FILE
  Prints the record sizes, a line per check and 'N passed, N failed'. }
program legacy_test;

{$MODE DELPHI}
{$CODEPAGE UTF8}

uses
  SysUtils, Classes, checks, kaltodrv;

type
  TItem = record
    LFCode: Int32;
    Name: UnicodeString;
    Code: UnicodeString;
    UnitPrice: Int32;
  end;

const
  NoSettings: PAnsiChar = '/nonexistent/kalto.ini';
  Items: array[0..3] of TItem = (
    (LFCode: 2001; Name: 'Gruyère AOP'; Code: '2001'; UnitPrice: 2890),
    (LFCode: 2002; Name: 'Crème fraîche 30%'; Code: '2002'; UnitPrice: 189),
    (LFCode: 2003; Name: 'Käse-Aufschnitt'; Code: ''; UnitPrice: 1590),
    (LFCode: 3001; Name: 'Jamón serrano Gran Reserva 24 meses'; Code: '3001'; UnitPrice: 3450));  { 36 bytes }

var
  Texts: TStringList;     { JSON texts of an upload, as UTF-8 }
  Sales: array of TSaleRecord;

procedure PrintSize(const Name: string; Size, Pointers: Integer);
begin
  Writeln('size ', Name, ' ', Size);
  Writeln('size32 ', Name, ' ', Size - Pointers * (SizeOf(Pointer) - 4));
end;

function OnText(Data: Pointer; Number, Total: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
begin
  Texts.Add(UTF8Encode(FromScaleText(PAnsiChar(Data))));
  Result := 0;
end;

function OnSaleBlock(Data: Pointer; Number, Total: Int32): Int32; {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
var
  k: Integer;
begin
  for k := 0 to 1 do
    if (Number - 1) * 2 + k < Total then
    begin
      SetLength(Sales, Length(Sales) + 1);
      Sales[High(Sales)] := PSalePair(Data)^[k];
    end;
  Result := 0;
end;

procedure PushAndPullItems;
var
  cluster: TPluCluster;
  names: array[0..3] of TPluName;
  codes: array[0..3] of TPluCode;
  i, result: Integer;
begin
  Check('clear PLUs', kaltoClearPLUData = 0);
  FillChar(cluster, SizeOf(cluster), 0);
  for i := 0 to 3 do
  begin
    SetPluName(names[i], Items[i].Name);
    cluster[i].Name := @names[i][0];
    if Items[i].Code <> '' then
    begin
      SetPluCode(codes[i], Items[i].Code);
      cluster[i].Code := @codes[i][0];
    end;
    cluster[i].LFCode := Items[i].LFCode;
    cluster[i].UnitPrice := Items[i].UnitPrice;
    cluster[i].WeightUnit := 4;
  end;
  Check('push a cluster of four PLUs', kaltoTransferPLUCluster(cluster) = 0);
  Texts.Clear;
  result := kaltoUploadPluData(OnText);
  Check('pull the PLUs', (result = 4) and (Texts.Count = 4), IntToStr(result));
  for i := 0 to Texts.Count - 1 do
  begin
    Check('PLU ' + IntToStr(Items[i].LFCode) + ' comes back equal',
          (UTF8Decode(Member(Texts[i], 'Name')) = Items[i].Name) and (UTF8Decode(Member(Texts[i], 'Code')) = Items[i].Code) and
          (Member(Texts[i], 'LFCode') = IntToStr(Items[i].LFCode)) and
          (Abs(StrToFloat(Member(Texts[i], 'UnitPrice')) - Items[i].UnitPrice / 100) < 1e-9), Texts[i]);
  end;
end;

procedure PullSales(const ExpectedFile: string);
var
  rows: TStringList;
  i, count: Integer;
begin
  rows := Expected(ExpectedFile, 'sale');
  SetLength(Sales, 0);
  count := kaltoUploadSaleData(0, OnSaleBlock);
  Check('sales as records: the count', (count = rows.Count) and (Length(Sales) = rows.Count), IntToStr(count));
  for i := 0 to Length(Sales) - 1 do
    Check('sale record ' + IntToStr(i),
          (IntToStr(Sales[i].LFCode) = Field(rows[i], 0)) and (UTF8Encode(FromScaleText(Sales[i].Name)) = Field(rows[i], 1)) and
          (Abs(Sales[i].TotalPrice - StrToFloat(Field(rows[i], 2), DefaultFormatSettings)) < 0.005),
          UTF8Encode(FromScaleText(Sales[i].Name)));
  Texts.Clear;
  count := kaltoUploadSaleDataEx(0, OnText);
  Check('sales as JSON: the count', (count = rows.Count) and (Texts.Count = rows.Count), IntToStr(count));
  for i := 0 to Texts.Count - 1 do
    Check('sale text ' + IntToStr(i), Member(Texts[i], 'Name') = Field(rows[i], 1), Texts[i]);
  rows.Free;
end;

procedure RefusedTexts;
var
  name: TPluName;
  code: TPluCode;
  refused: Boolean;
begin
  refused := False;
  try SetPluName(name, UnicodeString(StringOfChar('x', 37))); except on EConvertError do refused := True; end;
  Check('a name of 37 bytes is refused', refused);
  refused := False;
  try SetPluCode(code, '12345678901'); except on EConvertError do refused := True; end;
  Check('an item code of 11 digits is refused', refused);
  refused := False;
  try ScaleText('Œufs frais'); except on EConvertError do refused := True; end;
  Check('a letter the code page lacks is refused', refused);
end;

var
  live: AnsiString;
  weight: Double;
  expectedWeight: TStringList;
begin
  DefaultFormatSettings.DecimalSeparator := '.';
  PrintSize('pointer', SizeOf(Pointer), 0);
  PrintSize('PluRecord', SizeOf(TPluRecord), 2);
  PrintSize('SaleRecord', SizeOf(TSaleRecord), 0);
  PrintSize('NutritionTableEntry', SizeOf(TNutritionTableEntry), 1);
  PrintSize('NutritionTableCluster', SizeOf(TNutritionTableCluster), Nutrients);
  PrintSize('PluNutritionRecord', SizeOf(TPluNutritionRecord), 1);
  PrintSize('PluNutritionCluster', SizeOf(TPluNutritionCluster), NutritionRecordsPerCluster);
  Texts := TStringList.Create;
  live := ParamStr(1);
  Check('connect', kaltoConnectEx(0, NoSettings, PAnsiChar(live)) = 0);
  PushAndPullItems;
  PullSales(ParamStr(3));
  expectedWeight := Expected(ParamStr(3), 'weight');
  Check('read the weight', (kaltoGetPluWeight(weight) = 0) and (Abs(weight - StrToFloat(expectedWeight[0])) < 1e-9), FloatToStr(weight));
  RefusedTexts;
  Check('disconnect', kaltoDisConnectEx(PAnsiChar(live)) = 0);
  Check('a silent scale: the connect fails', kaltoConnectEx(0, NoSettings, PAnsiChar(AnsiString(ParamStr(2)))) = -1);
  Check('without a connection a data call fails', kaltoGetPluWeight(weight) = -1);
  Texts.Free;
  expectedWeight.Free;
  Finish;
end.
