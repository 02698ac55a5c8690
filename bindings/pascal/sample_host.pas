{ A host over TKaltoScale: pushes two items, pulls the items and the sales, reads the weight.
    sample_host udp:192.168.1.50
  Prints one JSON object a line; on a failure the library's code and message, and exits 1. }
program sample_host;

{$IFDEF FPC}{$MODE DELPHI}{$CODEPAGE UTF8}{$ENDIF}

uses
  SysUtils, kaltodrv, kaltoscale;

const
  Items = '[{"LFCode": 2001, "Name": "Gruyère AOP", "Code": "2001", "UnitPrice": 28.9, "WeightUnit": 4},' +
          ' {"LFCode": 2002, "Name": "Crème fraîche 30%", "UnitPrice": 1.89, "WeightUnit": 4}]';

var
  scale: TKaltoScale;
  text: UTF8String;
begin
  if ParamCount < 1 then
  begin
    Writeln('usage: sample_host TARGET');
    Halt(2);
  end;
  try
    scale := TKaltoScale.Create(UTF8String(ParamStr(1)), 'retries=2;interval=300');
    try
      Writeln('pushed ', scale.PushItems(UTF8String(Items)));
      for text in scale.PullItems do Writeln('item ', text);
      for text in scale.PullSales do Writeln('sale ', text);
      Writeln('weight ', FormatFloat('0.000', scale.Weight, DefaultFormatSettings));
    finally
      scale.Free;
    end;
  except
    on e: EKaltoError do
    begin
      Writeln('error ', e.Code, ': ', e.Text);
      Halt(1);
    end;
  end;
end.
