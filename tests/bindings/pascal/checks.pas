{ What the Pascal binding tests share: pass/fail lines, the driver's file of expected values,
  and member values of the library's JSON texts. }
unit checks;

{$MODE DELPHI}

interface

uses
  SysUtils, Classes;

var
  Passed, Failed: Integer;

procedure Check(const Name: string; Ok: Boolean; const Detail: string = '');
{ Prints 'N passed, N failed'; exit code 1 when any failed. }
procedure Finish;
{ The text of one member of a JSON object as the library writes it ("Key": value or
  "Key":value), a string's quotes and escapes undone. Enough for the library's own output. }
function Member(const Json: RawByteString; const Key: RawByteString): RawByteString;
{ The rows of one kind of the driver's file (UTF-8 lines "kind<TAB>field<TAB>..."), without the kind. }
function Expected(const Path, Kind: string): TStringList;
function Field(const Row: string; Index: Integer): string;

implementation

procedure Check(const Name: string; Ok: Boolean; const Detail: string = '');
begin
  if Ok then begin Inc(Passed); Writeln('ok     ', Name); end
  else begin Inc(Failed); Writeln('FAILED ', Name, ': ', Detail); end;
end;

procedure Finish;
begin
  Writeln(Passed, ' passed, ', Failed, ' failed');
  if Failed > 0 then Halt(1);
end;

function Member(const Json: RawByteString; const Key: RawByteString): RawByteString;
var
  at, i: Integer;
  marker: RawByteString;
begin
  Result := '';
  marker := '"' + Key + '":';
  at := Pos(marker, Json);
  if at = 0 then Exit;
  i := at + Length(marker);
  while (i <= Length(Json)) and (Json[i] = ' ') do Inc(i);
  if Json[i] <> '"' then
  begin
    while (i <= Length(Json)) and not (Json[i] in [',', #13, #10, '}']) do
    begin
      Result := Result + Json[i];
      Inc(i);
    end;
    Exit;
  end;
  Inc(i);
  while (i <= Length(Json)) and (Json[i] <> '"') do
  begin
    if Json[i] = '\' then Inc(i);
    Result := Result + Json[i];
    Inc(i);
  end;
end;

function Expected(const Path, Kind: string): TStringList;
var
  all: TStringList;
  line: string;
begin
  all := TStringList.Create;
  all.LoadFromFile(Path);
  Result := TStringList.Create;
  for line in all do
    if Copy(line, 1, Length(Kind) + 1) = Kind + #9 then
      Result.Add(Copy(line, Length(Kind) + 2, MaxInt));
  all.Free;
end;

function Field(const Row: string; Index: Integer): string;
var
  parts: TStringArray;
begin
  parts := Row.Split([#9]);
  Result := parts[Index];
end;

end.
