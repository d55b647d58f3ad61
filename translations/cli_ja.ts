<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="en">
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>不明なオプションです: &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>不明なオプションです: %1</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>&apos;%1&apos; の後に値がありません</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>&apos;%1&apos; には値を付けられません</translation>
    </message>
</context>
<context>
    <name>nocturo::cli</name>
    <message>
        <source>interrupted after %1 of %2 inputs</source>
        <translation>%2 件中 %1 件を処理したところで中断しました</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>中断しました</translation>
    </message>
    <message>
        <source>batch: %1 files in %2 ms at -j %3: %4 files/s, %5 ms per file; decode %6 %, draw %7 %, encode %8 %; peak memory %9 MiB</source>
        <translation>一括処理: %1 ファイルを %2 ms で処理 (-j %3): 毎秒 %4 ファイル、1 ファイルあたり %5 ms、デコード %6 %・描画 %7 %・エンコード %8 %、最大メモリ %9 MiB</translation>
    </message>
    <message>
        <source>type %1</source>
        <translation>型 %1</translation>
    </message>
    <message>
        <source>… (%1 values)</source>
        <translation>… (値 %1 個)</translation>
    </message>
    <message>
        <source>no FILE given (see --help)</source>
        <translation>FILE が指定されていません (--help を参照)</translation>
    </message>
    <message>
        <source>cannot create a scratch folder: %1</source>
        <translation>作業用フォルダを作成できません: %1</translation>
    </message>
    <message>
        <source>--rect %1,%2,%3,%4 is not inside the picture (%5 x %6)</source>
        <translation>--rect %1,%2,%3,%4 が画像 (%5 x %6) の外にはみ出しています</translation>
    </message>
    <message>
        <source>%1: decode %2 ms, extract %3 ms, enlarge %4 ms, count %5 ms, encode %6 ms</source>
        <translation>%1: デコード %2 ms、抽出 %3 ms、拡大 %4 ms、計数 %5 ms、エンコード %6 ms</translation>
    </message>
    <message>
        <source>, bare decode %1 ms, draw/bare decode %2</source>
        <translation>、デコードのみ %1 ms、描画/デコードのみ %2</translation>
    </message>
    <message>
        <source>--background: &apos;%1&apos; is neither &apos;original&apos; nor a colour #RRGGBB</source>
        <translation>--background: &apos;%1&apos; は &apos;original&apos; でも色 #RRGGBB でもありません</translation>
    </message>
    <message>
        <source>--rect: &apos;%1&apos; is not L,T,R,B</source>
        <translation>--rect: &apos;%1&apos; は L,T,R,B の形ではありません</translation>
    </message>
    <message>
        <source>--rect: %1 needs 0 &lt;= L &lt;= R and 0 &lt;= T &lt;= B</source>
        <translation>--rect: %1 は 0 &lt;= L &lt;= R かつ 0 &lt;= T &lt;= B でなければなりません</translation>
    </message>
    <message>
        <source>--rect: %1 is smaller than 3 x 3 pixels</source>
        <translation>--rect: %1 は 3 x 3 ピクセルより小さい範囲です</translation>
    </message>
    <message>
        <source>--strip and --no-strip together</source>
        <translation>--strip と --no-strip は同時に指定できません</translation>
    </message>
    <message>
        <source>--frame-quality needs --summary</source>
        <translation>--frame-quality には --summary が必要です</translation>
    </message>
    <message>
        <source>--%1: %2 is out of range (%3..%4)</source>
        <translation>--%1: %2 は範囲外です (%3..%4)</translation>
    </message>
    <message>
        <source>no INPUT given</source>
        <translation>INPUT が指定されていません</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation>不明なコマンドです: &apos;%1&apos;</translation>
    </message>
    <message>
        <source>.csv or .json</source>
        <translation>.csv か .json</translation>
    </message>
    <message>
        <source>%1: with several inputs &apos;%2&apos; must be an existing folder</source>
        <translation>%1: 入力が複数のときは &apos;%2&apos; は既存のフォルダでなければなりません</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; must end in %3</source>
        <translation>%1: &apos;%2&apos; の末尾は %3 でなければなりません</translation>
    </message>
    <message>
        <source>%1: the folder of &apos;%2&apos; does not exist</source>
        <translation>%1: &apos;%2&apos; のフォルダがありません</translation>
    </message>
    <message>
        <source>--summary: &apos;%1&apos; must be a file ending in .csv</source>
        <translation>--summary: &apos;%1&apos; は .csv で終わるファイルでなければなりません</translation>
    </message>
    <message>
        <source>--summary: the folder of &apos;%1&apos; does not exist</source>
        <translation>--summary: &apos;%1&apos; のフォルダがありません</translation>
    </message>
    <message>
        <source>&apos;%1&apos; would overwrite an input</source>
        <translation>&apos;%1&apos; は入力を上書きしてしまいます</translation>
    </message>
    <message>
        <source>&apos;%1&apos; would be written twice (same file name)</source>
        <translation>&apos;%1&apos; に二度書き込むことになります (同じファイル名)</translation>
    </message>
    <message>
        <source>.png, .jpg or .jpeg</source>
        <translation>.png か .jpg か .jpeg</translation>
    </message>
    <message>
        <source>[%1/%2] %3  elapsed %4  left %5</source>
        <translation>[%1/%2] %3  経過 %4  残り %5</translation>
    </message>
    <message>
        <source>--%1 needs --solve</source>
        <translation>--%1 には --solve が必要です</translation>
    </message>
    <message>
        <source>cannot write the WCS %1: %2</source>
        <translation>WCS %1 を書き込めません: %2</translation>
    </message>
    <message>
        <source>cannot write the star list %1: %2</source>
        <translation>星の一覧 %1 を書き込めません: %2</translation>
    </message>
    <message>
        <source>--%1: &apos;%2&apos; is not a number</source>
        <translation>--%1: &apos;%2&apos; は数値ではありません</translation>
    </message>
    <message>
        <source>nothing to write: give -o PATH or --summary PATH.csv</source>
        <translation>書き出すものがありません: -o PATH か --summary PATH.csv を指定してください</translation>
    </message>
    <message>
        <source>cannot write the summary %1: %2</source>
        <translation>集計ファイル %1 を書き込めません: %2</translation>
    </message>
    <message>
        <source>line %1: a quoted field is not closed</source>
        <translation>%1 行目: 引用符で囲んだ欄が閉じていません</translation>
    </message>
    <message>
        <source>line %1: text after a closing quote</source>
        <translation>%1 行目: 閉じた引用符の後に文字があります</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>%1 を読めません: %2</translation>
    </message>
    <message>
        <source>%1 is no summary of nocturo-cli extract (its first line does not start with the column &apos;file&apos;)</source>
        <translation>%1 は nocturo-cli extract の集計ファイルではありません (1 行目が列 &apos;file&apos; で始まっていません)</translation>
    </message>
    <message>
        <source>%1: line %2 has %3 fields, its header %4</source>
        <translation>%1: %2 行目の欄は %3 個、見出しは %4 個です</translation>
    </message>
    <message>
        <source>the columns of %1 and %2 differ at column %3 (&apos;%4&apos; and &apos;%5&apos;); only summaries whose columns agree, or that add columns at the end, join</source>
        <translation>%1 と %2 の列が %3 列目で異なります (&apos;%4&apos; と &apos;%5&apos;)。結合できるのは列が一致するか、末尾に列を足しただけの集計ファイルです</translation>
    </message>
    <message>
        <source>an output and at least one input needed</source>
        <translation>出力ファイルと 1 つ以上の入力ファイルが必要です</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>不明なオプションです: &apos;%1&apos;</translation>
    </message>
    <message>
        <source>… (%1 bytes)</source>
        <translation>… (%1 バイト)</translation>
    </message>
    <message>
        <source>[%1] %2 entries</source>
        <translation>[%1] %2 項目</translation>
    </message>
    <message>
        <source>%1 picture, byte order %2</source>
        <translation>%1 画像、バイト順 %2</translation>
    </message>
    <message>
        <source>JPEG %1 x %2, APP1 at %3, byte order %4</source>
        <translation>JPEG %1 x %2、APP1 の位置 %3、バイト順 %4</translation>
    </message>
    <message>
        <source>failure: %1</source>
        <translation>読み取り失敗: %1</translation>
    </message>
    <message>
        <source>error %1: %2</source>
        <translation>エラー %1: %2</translation>
    </message>
    <message>
        <source>--tone: &apos;%1&apos; is none of auto, stretch, linear</source>
        <translation>--tone: &apos;%1&apos; は auto、stretch、linear のどれでもありません</translation>
    </message>
    <message>
        <source>--linear and --tone %1 together</source>
        <translation>--linear と --tone %1 は同時に指定できません</translation>
    </message>
</context>
</TS>
