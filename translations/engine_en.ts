<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>nocturo::chart</name>
    <message>
        <source>&apos;%1&apos; は日付または時刻ではありません</source>
        <translation>&apos;%1&apos; is not a date or time</translation>
    </message>
    <message>
        <source>起動オプションの引用符 %1 が閉じていません。</source>
        <translation>The quote %1 in the launch options is not closed.</translation>
    </message>
    <message>
        <source>起動オプションが長すぎます: %1 文字（%2 文字まで）</source>
        <translation>The launch options are too long: %1 characters (at most %2).</translation>
    </message>
    <message>
        <source>この写真には GPS の位置情報がありません。</source>
        <translation>This photo has no GPS position.</translation>
    </message>
    <message>
        <source>この写真には撮影日時がありません。</source>
        <translation>This photo has no shooting date and time.</translation>
    </message>
    <message>
        <source>写真のファイル名がありません。</source>
        <translation>The photo has no file name.</translation>
    </message>
    <message>
        <source>起動オプションのうち %1 を使う引数を省いて起動しました。</source>
        <translation>Started without the launch arguments that use %1.</translation>
    </message>
    <message>
        <source>GPS 時刻 %1</source>
        <translation>GPS time %1</translation>
    </message>
    <message>
        <source>時差</source>
        <translation>Time zone</translation>
    </message>
    <message>
        <source>時差として読めない値があります: %1。
</source>
        <translation>Values that cannot be read as a time zone: %1.
</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>この写真の撮影時刻の時差（UT との差）が分かりません。星図ソフトの選択で時差（例: +09:00）を設定してください。</source>
        <translation>The time zone (offset from UT) of this photo&apos;s shooting time is unknown. Set a time zone (e.g. +09:00) in the star-chart program dialog.</translation>
    </message>
    <message>
        <source>この写真に写っている空の位置（赤経・赤緯・写野）がまだわかっていません。</source>
        <translation>The sky position of this picture (right ascension, declination, field) is not known yet.</translation>
    </message>
</context>
<context>
    <name>nocturo::errors</name>
    <message>
        <source>メモリが足りません (out of memory)</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>不明なエラーです (unknown error)</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>nocturo::exif</name>
    <message>
        <source>非圧縮</source>
        <translation>Uncompressed</translation>
    </message>
    <message>
        <source>インチ</source>
        <translation>inch</translation>
    </message>
    <message>
        <source>センチメートル</source>
        <translation>centimetre</translation>
    </message>
    <message>
        <source>未定義</source>
        <translation>Not defined</translation>
    </message>
    <message>
        <source>マニュアル</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>ノーマルプログラム</source>
        <translation>Normal program</translation>
    </message>
    <message>
        <source>露出優先</source>
        <translation>Aperture priority</translation>
    </message>
    <message>
        <source>シャッタ優先</source>
        <translation>Shutter priority</translation>
    </message>
    <message>
        <source>creativeプログラム</source>
        <translation>Creative program</translation>
    </message>
    <message>
        <source>actionプログラム</source>
        <translation>Action program</translation>
    </message>
    <message>
        <source>ポートレイトモード</source>
        <translation>Portrait mode</translation>
    </message>
    <message>
        <source>ランドスケープモード</source>
        <translation>Landscape mode</translation>
    </message>
    <message>
        <source>昼光</source>
        <translation>Daylight</translation>
    </message>
    <message>
        <source>蛍光灯</source>
        <translation>Fluorescent</translation>
    </message>
    <message>
        <source>タングステン</source>
        <translation>Tungsten</translation>
    </message>
    <message>
        <source>標準光 A</source>
        <translation>Standard light A</translation>
    </message>
    <message>
        <source>標準光 B</source>
        <translation>Standard light B</translation>
    </message>
    <message>
        <source>標準光 C</source>
        <translation>Standard light C</translation>
    </message>
    <message>
        <source>その他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>中央重点</source>
        <translation>Centre-weighted average</translation>
    </message>
    <message>
        <source>スポット</source>
        <translation>Spot</translation>
    </message>
    <message>
        <source>マルチスポット</source>
        <translation>Multi-spot</translation>
    </message>
    <message>
        <source>分割測光</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>部分測光</source>
        <translation>Partial</translation>
    </message>
    <message>
        <source>単チップカラーセンサ</source>
        <translation>One-chip colour area sensor</translation>
    </message>
    <message>
        <source>2チップカラーセンサ</source>
        <translation>Two-chip colour area sensor</translation>
    </message>
    <message>
        <source>3チップカラーセンサ</source>
        <translation>Three-chip colour area sensor</translation>
    </message>
    <message>
        <source>色順次カラーセンサ</source>
        <translation>Colour sequential area sensor</translation>
    </message>
    <message>
        <source>3線リニアセンサ</source>
        <translation>Trilinear sensor</translation>
    </message>
    <message>
        <source>色順次リニアセンサ</source>
        <translation>Colour sequential linear sensor</translation>
    </message>
    <message>
        <source>日付または時刻の値が範囲外です: %1</source>
        <translation>Date or time out of range: %1</translation>
    </message>
    <message>
        <source>ファイルが見つかりません</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>Exif、またはDCF形式ではありません</source>
        <translation>Not in Exif or DCF format</translation>
    </message>
    <message>
        <source>ユーザコメントは不明な形式です</source>
        <translation>The user comment is in an unknown format</translation>
    </message>
    <message>
        <source>ASCII文字以外は書き込みできません</source>
        <translation>Only ASCII characters can be written</translation>
    </message>
    <message>
        <source>不正なストリーム</source>
        <translation>Invalid stream</translation>
    </message>
    <message>
        <source>不正なインデックス</source>
        <translation>Invalid index</translation>
    </message>
    <message>
        <source>タグが見つかりません</source>
        <translation>Tag not found</translation>
    </message>
    <message>
        <source>日時は不明です</source>
        <translation>Date and time unknown</translation>
    </message>
    <message>
        <source>メーカーノートを元の位置に置けないため移動しました</source>
        <translation>The maker note could not stay at its place and was moved</translation>
    </message>
    <message>
        <source>不明なエラーです</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>TExifRational: 0 による除算</source>
        <translation>TExifRational: division by zero</translation>
    </message>
    <message>
        <source>JPEGのフレームヘッダの前でストリームが終わっています</source>
        <translation>The stream ends before the JPEG frame header</translation>
    </message>
    <message>
        <source>EXIFデータが大きすぎて書き込めません</source>
        <translation>The EXIF data is too large to write</translation>
    </message>
    <message>
        <source>日付の値が範囲外です</source>
        <translation>Date out of range</translation>
    </message>
    <message>
        <source>有効な画像ファイルではありません</source>
        <translation>Not a valid picture file</translation>
    </message>
    <message>
        <source>EXIFブロックが %1 バイトになり、上限の 65535 バイトを超えるため書き込めません</source>
        <translation>Cannot write the EXIF block: at %1 bytes it exceeds the limit of 65535 bytes</translation>
    </message>
</context>
<context>
    <name>nocturo::extract</name>
    <message>
        <source>撮影データ (EXIF) を書き込めなかったため、EXIFなしで保存しました: %1</source>
        <translation>Saved without EXIF, as the shooting data (EXIF) could not be written: %1</translation>
    </message>
</context>
<context>
    <name>nocturo::files</name>
    <message>
        <source>ファイルを開けません: %1 (%2)</source>
        <translation>Cannot open the file: %1 (%2)</translation>
    </message>
    <message>
        <source>ファイルを書き込めません: %1 (%2)</source>
        <translation>Cannot write the file: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>nocturo::formats</name>
    <message>
        <source>FITS として開けません (not a readable FITS file)</source>
        <translation>Cannot open as FITS (not a readable FITS file)</translation>
    </message>
    <message>
        <source>画像がありません (no image: NAXIS is 0 in every HDU)</source>
        <translation>No image (NAXIS is 0 in every HDU)</translation>
    </message>
    <message>
        <source>ヘッダを読めません</source>
        <translation>Cannot read the header</translation>
    </message>
    <message>
        <source>画像の大きさが不正です: %1 x %2</source>
        <translation>Invalid picture size: %1 x %2</translation>
    </message>
    <message>
        <source>ファイルが途中で切れています: 画素に %1 バイト要りますが %2 バイトしかありません (truncated)</source>
        <translation>The file is truncated: the pixels need %1 bytes but there are only %2</translation>
    </message>
    <message>
        <source>%1 行目を読めません (cannot read row %1)</source>
        <translation>Cannot read row %1</translation>
    </message>
    <message>
        <source>HEIF として開けません (not a readable HEIF)</source>
        <translation>Cannot open as HEIF (not a readable HEIF)</translation>
    </message>
    <message>
        <source>画像を復号できません</source>
        <translation>Cannot decode the picture</translation>
    </message>
    <message>
        <source>復号した画像に画素がありません</source>
        <translation>The decoded picture has no pixels</translation>
    </message>
    <message>
        <source>ヘッダを読めません (%1)</source>
        <translation>Cannot read the header (%1)</translation>
    </message>
    <message>
        <source>復号できません (%1)</source>
        <translation>Cannot decode (%1)</translation>
    </message>
    <message>
        <source>ファイルが空です (empty file)</source>
        <translation>The file is empty</translation>
    </message>
    <message>
        <source>対応していない形式です (not a JPEG, PNG, TIFF, camera RAW, HEIF or FITS file)</source>
        <translation>Unsupported format (not a JPEG, PNG, TIFF, camera RAW, HEIF or FITS file)</translation>
    </message>
    <message>
        <source>RAW として開けません (not a readable camera RAW)</source>
        <translation>Cannot open as RAW (not a readable camera RAW)</translation>
    </message>
    <message>
        <source>RAW データを読めません</source>
        <translation>Cannot read the RAW data</translation>
    </message>
    <message>
        <source>RAW を現像できません</source>
        <translation>Cannot develop the RAW</translation>
    </message>
    <message>
        <source>現像した画像を取り出せません</source>
        <translation>Cannot take out the developed picture</translation>
    </message>
    <message>
        <source>現像した画像の形式が想定外です</source>
        <translation>The developed picture has an unexpected layout</translation>
    </message>
    <message>
        <source>画素を読めません (cannot read the pixels)</source>
        <translation>Cannot read the pixels</translation>
    </message>
    <message>
        <source>TIFF として開けません (not a readable TIFF)</source>
        <translation>Cannot open as TIFF (not a readable TIFF)</translation>
    </message>
    <message>
        <source>%1 ビットのこの画素形式には対応していません</source>
        <translation>This %1-bit pixel format is not supported</translation>
    </message>
    <message>
        <source>タイルの大きさが不正です</source>
        <translation>Invalid tile size</translation>
    </message>
    <message>
        <source>タイルを読めません (cannot read a tile)</source>
        <translation>Cannot read a tile</translation>
    </message>
    <message>
        <source>行の大きさが不正です</source>
        <translation>Invalid row size</translation>
    </message>
</context>
<context>
    <name>nocturo::input</name>
    <message>
        <source>縮小後の大きさが 0 になります: %1 x %2 (scaled size is zero)</source>
        <translation>The scaled size is zero: %1 x %2</translation>
    </message>
</context>
<context>
    <name>nocturo::jpeg</name>
    <message>
        <source>JPEG として読めません: %1</source>
        <translation>Cannot read as JPEG: %1</translation>
    </message>
    <message>
        <source>画像の大きさが 0 です (zero picture size)</source>
        <translation>The picture size is zero</translation>
    </message>
    <message>
        <source>画像が大きすぎます: %1 x %2 ピクセル (picture too large)</source>
        <translation>Picture too large: %1 x %2 pixels</translation>
    </message>
    <message>
        <source>メモリが足りません: %1 x %2 ピクセルの画像には %3 MB が必要です (not enough memory)</source>
        <translation>Not enough memory: a %1 x %2 pixel picture needs %3 MB</translation>
    </message>
    <message>
        <source>メモリが足りません (not enough memory for the picture)</source>
        <translation>Not enough memory for the picture</translation>
    </message>
    <message>
        <source>JPEG ファイルが途中で終わっています (the file is truncated)</source>
        <translation>The JPEG file is truncated</translation>
    </message>
    <message>
        <source>JPEG として読めません: 空のデータ (empty data)</source>
        <translation>Cannot read as JPEG: empty data</translation>
    </message>
    <message>
        <source>空の画像は保存できません (empty image)</source>
        <translation>Cannot save an empty picture</translation>
    </message>
    <message>
        <source>JPEG に変換できません: %1</source>
        <translation>Cannot convert to JPEG: %1</translation>
    </message>
</context>
<context>
    <name>nocturo::numbers</name>
    <message>
        <source>&apos;%1&apos; は整数ではありません</source>
        <translation>&apos;%1&apos; is not an integer</translation>
    </message>
</context>
<context>
    <name>nocturo::settings</name>
    <message>
        <source>絶対パスではありません: %1</source>
        <translation>Not an absolute path: %1</translation>
    </message>
    <message>
        <source>フォルダを作成できません: %1 (%2)</source>
        <translation>Cannot create the folder: %1 (%2)</translation>
    </message>
    <message>
        <source>フォルダを調べられません: %1 (%2)</source>
        <translation>Cannot examine the folder: %1 (%2)</translation>
    </message>
    <message>
        <source>フォルダではありません: %1</source>
        <translation>Not a folder: %1</translation>
    </message>
    <message>
        <source>ほかのユーザーのフォルダです: %1</source>
        <translation>The folder belongs to another user: %1</translation>
    </message>
    <message>
        <source>フォルダを自分専用にできません: %1 (%2)</source>
        <translation>Cannot make the folder private: %1 (%2)</translation>
    </message>
    <message>
        <source>フォルダに書き込めません: %1 (%2)</source>
        <translation>Cannot write into the folder: %1 (%2)</translation>
    </message>
    <message>
        <source>設定ファイルを読み込めません: %1 (%2)</source>
        <translation>Cannot read the settings file: %1 (%2)</translation>
    </message>
    <message>
        <source>設定ファイルを保存できません: %1 (%2)</source>
        <translation>Cannot save the settings file: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>nocturo::shot</name>
    <message>
        <source>日時:%1</source>
        <translation>Date: %1</translation>
    </message>
    <message>
        <source>ｼｬｯﾀｰ：&#x3000;%1</source>
        <translation>Exposure: %1 s</translation>
    </message>
    <message>
        <source>ｼｬｯﾀｰ:%1</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>F値 :&#x3000;%1</source>
        <translation>Aperture: f/%1</translation>
    </message>
    <message>
        <source>F:%1</source>
        <translation>f/%1</translation>
    </message>
    <message>
        <source>ISO: %1</source>
        <translation>ISO: %1</translation>
    </message>
    <message>
        <source>ISO:%1</source>
        <translation>ISO %1</translation>
    </message>
    <message>
        <source>Lens: %1mm</source>
        <translation>Focal length: %1 mm</translation>
    </message>
    <message>
        <source>L:%1mm</source>
        <translation>%1 mm</translation>
    </message>
    <message>
        <source>機種：%1</source>
        <translation>Camera: %1</translation>
    </message>
</context>
<context>
    <name>nocturo::solve</name>
    <message>
        <source>astrometry.net がインストールされていません: sudo apt install astrometry.net astrometry-data-tycho2-10-19</source>
        <translation>astrometry.net is not installed: sudo apt install astrometry.net astrometry-data-tycho2-10-19</translation>
    </message>
    <message>
        <source>画像が空です</source>
        <translation>the picture is empty</translation>
    </message>
    <message>
        <source>照合できるほどの星が写っていません (%1 個)</source>
        <translation>too few stars to match (%1)</translation>
    </message>
    <message>
        <source>一時フォルダを作成できません</source>
        <translation>cannot create a temporary folder</translation>
    </message>
    <message>
        <source>星の一覧を書き込めません</source>
        <translation>cannot write the star list</translation>
    </message>
    <message>
        <source>astrometry.net で星を照合しています</source>
        <translation>matching the stars with astrometry.net</translation>
    </message>
    <message>
        <source>中止しました</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>astrometry.net の索引ファイルがありません: sudo apt install astrometry-data-tycho2-10-19</source>
        <translation>astrometry.net has no index files: sudo apt install astrometry-data-tycho2-10-19</translation>
    </message>
    <message>
        <source>solve-field が失敗しました: %1</source>
        <translation>solve-field failed: %1</translation>
    </message>
    <message>
        <source>%1 秒以内に解が見つかりません</source>
        <translation>no solution within %1 s</translation>
    </message>
    <message>
        <source>solve-field の結果を読めません</source>
        <translation>cannot read the result of solve-field</translation>
    </message>
    <message>
        <source>星座と天体を調べています</source>
        <translation>looking up constellations and objects</translation>
    </message>
    <message>
        <source>星を探しています</source>
        <translation>finding the stars</translation>
    </message>
    <message>
        <source>空を同定できませんでした: %1</source>
        <translation>The sky could not be identified: %1</translation>
    </message>
</context>
</TS>
