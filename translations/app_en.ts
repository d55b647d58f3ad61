<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>TForm1</name>
    <message>
        <source>登録してある星座ソフトを起動します。&#x3000;登録、削除もこのボタンで行います。</source>
        <translation>Starts the registered star chart program. Programs are registered and removed with this button too.</translation>
    </message>
    <message>
        <source>星図ソフト起動</source>
        <translation>Start star chart</translation>
    </message>
    <message>
        <source>全画面</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>倍率１</source>
        <translation>1:1</translation>
    </message>
    <message>
        <source>ＨＥＬＰを表示します</source>
        <translation>Shows the help</translation>
    </message>
    <message>
        <source>？</source>
        <translation>?</translation>
    </message>
    <message>
        <source>画像を選択します（左クリック）&#x3000;/&#x3000;右クリックでサンプルを表示します / 画像ファイルをドロップすることもできます</source>
        <translation>Chooses a picture (left click)  /  right click shows the sample  /  a picture file can be dropped here too</translation>
    </message>
    <message>
        <source>画像選択</source>
        <translation>Open picture</translation>
    </message>
    <message>
        <source>しきい値</source>
        <translation>Threshold</translation>
    </message>
    <message>
        <source>明るさ＋</source>
        <translation>Brightness +</translation>
    </message>
    <message>
        <source>彩&#x3000;度 ±</source>
        <translation>Saturation ±</translation>
    </message>
    <message>
        <source>明るい星を拡大</source>
        <translation>Enlarge bright stars</translation>
    </message>
    <message>
        <source>背景</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>原画に上書き</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>指定色</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>しきい値などを標準に戻します</source>
        <translation>Sets the threshold and the rest back to their defaults</translation>
    </message>
    <message>
        <source>標準設定</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>描画を破棄して原画に戻します</source>
        <translation>Discards the drawing and shows the original again</translation>
    </message>
    <message>
        <source>原画に戻す</source>
        <translation>Revert</translation>
    </message>
    <message>
        <source>上記条件で描画します</source>
        <translation>Draws with the settings above</translation>
    </message>
    <message>
        <source>全画面描画</source>
        <translation>Draw all</translation>
    </message>
    <message>
        <source>星検出数</source>
        <translation>Stars found</translation>
    </message>
    <message>
        <source>表示画面</source>
        <translation>View</translation>
    </message>
    <message>
        <source>原画</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>加工後</source>
        <translation>After</translation>
    </message>
    <message>
        <source>加工後の画像を明暗反転して表示します。</source>
        <translation>Shows the processed picture inverted, dark for light.</translation>
    </message>
    <message>
        <source>反転</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>画質</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>左クリックで画像を保存します。&#x3000;右クリックで画像処理ソフトを起動します。</source>
        <translation>Left click saves the picture.  Right click opens it in your image editor.</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>画像ｻｲｽﾞ</source>
        <translation>Picture size</translation>
    </message>
    <message>
        <source>原画ｻｲｽﾞで描画</source>
        <translation>Original size</translation>
    </message>
    <message>
        <source>リサイズしてから処理</source>
        <translation>Resize first</translation>
    </message>
    <message>
        <source>長辺のｻｲｽﾞ</source>
        <translation>Long side</translation>
    </message>
    <message>
        <source>ピクセル</source>
        <translation>pixels</translation>
    </message>
    <message>
        <source>撮影データを画面下に表示する</source>
        <translation>Shooting data below the picture</translation>
    </message>
    <message>
        <source>FITS や RAW、16 ビット TIFF などの線形データを、背景が見えるように自動で引き伸ばします。外すと値の範囲をそのまま 0〜255 に割り当てます。</source>
        <translation>Stretches linear data (FITS, RAW, 16-bit TIFF and the like) so that the sky background shows. Unticked, the range of the values is mapped straight onto 0 to 255.</translation>
    </message>
    <message>
        <source>自動ストレッチ</source>
        <translation>Auto stretch</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TForm3</name>
    <message>
        <source>星座ソフトの選択</source>
        <translation>Star chart program</translation>
    </message>
    <message>
        <source>星図ソフトの新規追加登録</source>
        <translation>Add a program</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>星図ソフトのダウンロード、利用方法など</source>
        <translation>Where to get star chart programs, and how to use them</translation>
    </message>
    <message>
        <source>？</source>
        <translation>?</translation>
    </message>
    <message>
        <source>起動オプション</source>
        <translation>Arguments</translation>
    </message>
    <message>
        <source>例: --date={date} --time={time} --lat={lat} --lon={lon}</source>
        <translation>e.g. --date={date} --time={time} --lat={lat} --lon={lon}</translation>
    </message>
    <message>
        <source>時差 (UT)</source>
        <translation>UT offset</translation>
    </message>
    <message>
        <source>写真に時差（OffsetTimeOriginal、OffsetTime）も GPS 時刻もないときに使う撮影時計の時差。{utc_date} {utc_time} {utc_yyyymmdd} に使います（例: 日本は +09:00、インドは +05:30）。</source>
        <translation>The camera clock&apos;s offset from UT, for photos with neither an offset (OffsetTimeOriginal, OffsetTime) nor a GPS time. Used for {utc_date} {utc_time} {utc_yyyymmdd} (e.g. +09:00 for Japan, +05:30 for India).</translation>
    </message>
    <message>
        <source>クリップボードにコピーする撮影日時形式</source>
        <translation>Shooting time copied to the clipboard as</translation>
    </message>
    <message>
        <source>日時形式</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>ユリウス暦通算日数</source>
        <translation>Julian day</translation>
    </message>
    <message>
        <source>上記星座ソフトを起動します。</source>
        <translation>Starts the star chart program above.</translation>
    </message>
    <message>
        <source>星図ソフトの起動</source>
        <translation>Start star chart</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>星図ソフトに渡す引数。{date} {time} {yyyymmdd} {jd} {lat} {lon} {file} は写真の値に、{utc_date} {utc_time} {utc_yyyymmdd} は世界時（UT）の撮影日時に、{lat_dms} {lon_dms} は +35d39&apos;29.16&quot; 形式の緯度・経度に、{ra} {dec} {fov} は空を同定した写真の中心の赤経・赤緯と写野（度）に置き換わります（例: --date={date} --time={time} --lat={lat} --lon={lon}）。</source>
        <translation>The arguments handed to the star chart program. {date} {time} {yyyymmdd} {jd} {lat} {lon} {file} become the photo&apos;s values, {utc_date} {utc_time} {utc_yyyymmdd} its shooting time in universal time (UT), {lat_dms} {lon_dms} its latitude and longitude written as +35d39&apos;29.16&quot;, {ra} {dec} {fov} the centre (right ascension, declination) and size (degrees) of the identified field (e.g. --date={date} --time={time} --lat={lat} --lon={lon}).</translation>
    </message>
</context>
<context>
    <name>nocturo::SkyIdentify</name>
    <message>
        <source>星座線と名前を保存する画像に含めますか？</source>
        <translation>Include the constellation lines and names in the saved picture?</translation>
    </message>
    <message>
        <source>含める</source>
        <translation>Include</translation>
    </message>
    <message>
        <source>含めない</source>
        <translation>Leave out</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>星空を同定</source>
        <translation>Identify the sky</translation>
    </message>
    <message>
        <source>星座線と名前</source>
        <translation>Constellation lines and names</translation>
    </message>
    <message>
        <source>写っている星空を星表と照合し、星座線と星の名前を重ねて表示します (I)</source>
        <translation>Matches the sky in the picture against a star catalogue and shows constellation lines and star names over it (I)</translation>
    </message>
    <message>
        <source>星座線</source>
        <translation>Lines</translation>
    </message>
    <message>
        <source>同定した星空の星座線と名前の表示を切り替えます (L)</source>
        <translation>Shows or hides the identified sky&apos;s constellation lines and names (L)</translation>
    </message>
    <message>
        <source>同定を中止</source>
        <translation>Stop identifying</translation>
    </message>
    <message>
        <source>星空を同定できません: %1</source>
        <translation>Cannot identify the sky: %1</translation>
    </message>
    <message>
        <source>星空を同定中… %1 / %2 秒</source>
        <translation>Identifying the sky… %1 / %2 s</translation>
    </message>
    <message>
        <source>向き: %1° (北から東回り)</source>
        <translation>Orientation: %1° (east of north)</translation>
    </message>
    <message>
        <source>%1 鏡像</source>
        <translation>%1 mirrored</translation>
    </message>
    <message>
        <source>中心 赤経: %1</source>
        <translation>Centre RA: %1</translation>
    </message>
    <message>
        <source>中心 赤緯: %1</source>
        <translation>Centre Dec: %1</translation>
    </message>
    <message>
        <source>視野: %1 x %2</source>
        <translation>Field: %1 x %2</translation>
    </message>
    <message>
        <source>縮尺: %1″/px</source>
        <translation>Scale: %1″/px</translation>
    </message>
</context>
<context>
    <name>nocturo::StarMarks</name>
    <message>
        <source>星マーク</source>
        <translation>Star marks</translation>
    </message>
    <message>
        <source>星表の星を丸で囲んで表示します (M)</source>
        <translation>Circles the catalogue&apos;s stars (M)</translation>
    </message>
    <message>
        <source>星表: 計算中…</source>
        <translation>Catalogue: measuring…</translation>
    </message>
    <message>
        <source>星表: %1 個  FWHM %2 px</source>
        <translation>Catalogue: %1 stars  FWHM %2 px</translation>
    </message>
    <message>
        <source>星表: %1 個</source>
        <translation>Catalogue: %1 stars</translation>
    </message>
</context>
<context>
    <name>nocturo::TForm1</name>
    <message>
        <source>フォルダに書き込めません: %1</source>
        <translation>Cannot write to the folder: %1</translation>
    </message>
    <message>
        <source>HOME も XDG_CONFIG_HOME も設定されていません。</source>
        <translation>Neither HOME nor XDG_CONFIG_HOME is set.</translation>
    </message>
    <message>
        <source>設定フォルダを作成できません: %1
%2
設定は保存されません。</source>
        <translation>Cannot create the settings folder: %1
%2
The settings will not be saved.</translation>
    </message>
    <message>
        <source>(なし)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>設定フォルダを作成できません: %1
%2
設定は保存されず、画像の一時ファイルも作れません。</source>
        <translation>Cannot create the settings folder: %1
%2
The settings will not be saved, and no scratch pictures can be made.</translation>
    </message>
    <message>
        <source>無題.jpg</source>
        <translation>Untitled.jpg</translation>
    </message>
    <message>
        <source>現在星座ソフトは登録されていません<byte value="xd"/>
</source>
        <translation>No star chart program is registered yet<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>設定ファイルを保存できませんでした。
%1</source>
        <translation>Could not save the settings file.
%1</translation>
    </message>
    <message>
        <source>
星図ソフトは起動しませんでした。</source>
        <translation>
The star chart program was not started.</translation>
    </message>
    <message>
        <source>画像を開く</source>
        <translation>Open picture</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>全画面描画</source>
        <translation>Draw all</translation>
    </message>
    <message>
        <source>原画に戻す</source>
        <translation>Revert to original</translation>
    </message>
    <message>
        <source>拡大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>縮小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>全画面表示</source>
        <translation>Fit to window</translation>
    </message>
    <message>
        <source>倍率１</source>
        <translation>Actual size (1:1)</translation>
    </message>
    <message>
        <source>次の画像</source>
        <translation>Next picture</translation>
    </message>
    <message>
        <source>前の画像</source>
        <translation>Previous picture</translation>
    </message>
    <message>
        <source>ヘルプ</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>上記条件で描画します（%1 キー）</source>
        <translation>Draws with the settings above (%1 key)</translation>
    </message>
    <message>
        <source>画像を読み込めません: %1
%2</source>
        <translation>Cannot read the picture: %1
%2</translation>
    </message>
    <message>
        <source>(原画 :%1 x %2)</source>
        <translation>(Original: %1 x %2)</translation>
    </message>
    <message>
        <source>ｻｲｽﾞ:%1 x %2</source>
        <translation>Size: %1 x %2</translation>
    </message>
    <message>
        <source>原画の&#x3000;X=</source>
        <translation>Original  X=</translation>
    </message>
    <message>
        <source>左ドラッグで移動    /   </source>
        <translation>Left drag: move    /   </translation>
    </message>
    <message>
        <source> マウスホイールで拡大or縮小   /    Shift + 左でラッグでドラッグ範囲描画&#x3000; /    Shift + 右ドラッグでドラッグ範囲原画復元  </source>
        <translation> Mouse wheel: zoom in or out   /    Shift + left drag: draw the dragged area  /    Shift + right drag: restore the dragged area  </translation>
    </message>
    <message>
        <source>クリップボードに日時データをコピーしました<byte value="xd"/>
(%1)</source>
        <translation>Shooting time copied to the clipboard<byte value="xd"/>
(%1)</translation>
    </message>
    <message>
        <source>日時のデータはありません</source>
        <translation>The picture has no shooting time</translation>
    </message>
    <message>
        <source>左クリックで画面表示位置移動</source>
        <translation>Left click: move the view there</translation>
    </message>
    <message>
        <source>/右クリックで日時コピー</source>
        <translation> / right click: copy the shooting time</translation>
    </message>
    <message>
        <source>右クリックで日時コピー</source>
        <translation>Right click: copy the shooting time</translation>
    </message>
    <message>
        <source>暗い背景で表示</source>
        <translation>Dark surround</translation>
    </message>
    <message>
        <source>未保存の描画があるとき終了前に確認する</source>
        <translation>Ask before quitting with an unsaved drawing</translation>
    </message>
    <message>
        <source>描画した画像が保存されていません。
終了する前に保存しますか？</source>
        <translation>The drawn picture has not been saved.
Save it before quitting?</translation>
    </message>
    <message>
        <source>破棄</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>画像を保存できませんでした: %1
%2</source>
        <translation>Could not save the picture: %1
%2</translation>
    </message>
    <message>
        <source>保存した画像を開けませんでした: %1</source>
        <translation>Could not open the saved picture: %1</translation>
    </message>
    <message>
        <source>( 撮影データは記録されていません）</source>
        <translation>(No shooting data recorded)</translation>
    </message>
    <message>
        <source>サンプル画像を書き出せません: %1
%2</source>
        <translation>Cannot write the sample picture: %1
%2</translation>
    </message>
</context>
<context>
    <name>nocturo::TForm3</name>
    <message>
        <source>実行ファイル (*)</source>
        <translation>Programs (*)</translation>
    </message>
    <message>
        <source>すべてのファイル (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>星図ソフトは%1個まで登録できます。
不要なソフトを削除してから登録してください。</source>
        <translation>Up to %1 star chart programs can be registered.
Remove one you no longer need, then add the new one.</translation>
    </message>
    <message>
        <source>Stellarium 用の起動オプションを入れました</source>
        <translation>Filled in for Stellarium</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>%1を削除しますか？</source>
        <translation>Remove %1?</translation>
    </message>
    <message>
        <source>はい(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>いいえ(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
</context>
<context>
    <name>nocturo::desktop</name>
    <message>
        <source>ヘルプを開けませんでした: %1</source>
        <translation>Could not open the help: %1</translation>
    </message>
</context>
<context>
    <name>nocturo::errorBoundary</name>
    <message>
        <source>プログラム内部のエラーのため、処理を中止しました。</source>
        <translation>Stopped: an internal error of the program.</translation>
    </message>
</context>
<context>
    <name>nocturo::pictureFiles</name>
    <message>
        <source>対応する画像 (%1)</source>
        <translation>Supported pictures (%1)</translation>
    </message>
    <message>
        <source>対応する画像ではありません (not a picture of a supported format)</source>
        <translation>Not a picture of a supported format</translation>
    </message>
</context>
</TS>
