// The windows in both languages: every caption, hint and title of the main window, the image-size
// dialog and the star-chart dialog, and a sample of messages, against the texts a user reads. The
// Japanese table is the program's own wording, byte for byte; any change to a Japanese text fails
// here. Under English no caption may be wider than its control, and no Japanese may be left.
// The Japanese cases run first: the English translators stay installed once they are (as in the
// program, which chooses its language once at start).
#include "app/desktop.h"
#include "app/start_language.h"
#include "common/interface_language.h"
#include "gui_support.h"
#include "ui_form1.h"
#include "ui_form2.h"
#include "ui_form3.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

using namespace nocturo;
using namespace nocturo::testing;

namespace {

enum Window { Main, ImageSize, StarChart };

struct Caption {
    Window window;
    const char* widget;
    const char* property;  // text, toolTip, title, windowTitle, placeholderText
    const char* ja;
    const char* en;
};

// clang-format off
const Caption kCaptions[] = {
    // The main window: the button bar.
    {Main, "Button11", "text", "星図ソフト起動", "Start star chart"},
    {Main, "Button11", "toolTip", "登録してある星座ソフトを起動します。\u3000登録、削除もこのボタンで行います。",
     "Starts the registered star chart program. Programs are registered and removed with this button too."},
    {Main, "Button8", "text", "全画面", "Fit"},
    {Main, "Button9", "text", "-", "-"},
    {Main, "Button10", "text", "+", "+"},
    {Main, "Button6", "text", "倍率１", "1:1"},
    {Main, "IdentifySkyButton", "text", "星空を同定", "Identify the sky"},
    {Main, "IdentifySkyButton", "toolTip", "写っている星空を星表と照合し、星座線と星の名前を重ねて表示します (I)",
     "Matches the sky in the picture against a star catalogue and shows constellation lines and star names over it (I)"},
    {Main, "SkyOverlayButton", "text", "星座線", "Lines"},
    {Main, "SkyOverlayButton", "toolTip", "同定した星空の星座線と名前の表示を切り替えます (L)",
     "Shows or hides the identified sky's constellation lines and names (L)"},
    // The side panel.
    {Main, "Panel9", "text", "？", "?"},
    {Main, "Panel9", "toolTip", "ＨＥＬＰを表示します", "Shows the help"},
    {Main, "StarMarksButton", "text", "星マーク", "Star marks"},
    {Main, "StarMarksButton", "toolTip", "星表の星を丸で囲んで表示します (M)", "Circles the catalogue's stars (M)"},
    {Main, "Button1", "text", "画像選択", "Open picture"},
    {Main, "Button1", "toolTip",
     "画像を選択します（左クリック）\u3000/\u3000右クリックでサンプルを表示します / 画像ファイルをドロップすることもできます",
     "Chooses a picture (left click)  /  right click shows the sample  /  a picture file can be dropped here too"},
    {Main, "Label1", "text", "しきい値", "Threshold"},
    {Main, "Label2", "text", "明るさ＋", "Brightness +"},
    {Main, "Label3", "text", "彩\u3000度 ±", "Saturation ±"},
    {Main, "CheckBox2", "text", "明るい星を拡大", "Enlarge bright stars"},
    {Main, "GroupBox1", "title", "背景", "Background"},
    {Main, "RadioButton1", "text", "原画に上書き", "Original"},
    {Main, "RadioButton2", "text", "指定色", "Color"},
    {Main, "Button7", "text", "標準設定", "Defaults"},
    {Main, "Button7", "toolTip", "しきい値などを標準に戻します", "Sets the threshold and the rest back to their defaults"},
    {Main, "Button12", "text", "原画に戻す", "Revert"},
    {Main, "Button12", "toolTip", "描画を破棄して原画に戻します", "Discards the drawing and shows the original again"},
    {Main, "Button2", "text", "全画面描画", "Draw all"},
    {Main, "Button2", "toolTip", "上記条件で描画します（D キー）", "Draws with the settings above (D key)"},
    {Main, "Label8", "text", "星検出数", "Stars found"},
    {Main, "GroupBox3", "title", "表示画面", "View"},
    {Main, "RadioButton3", "text", "原画", "Before"},
    {Main, "RadioButton4", "text", "加工後", "After"},
    {Main, "CheckBox1", "text", "反転", "Invert"},
    {Main, "CheckBox1", "toolTip", "加工後の画像を明暗反転して表示します。", "Shows the processed picture inverted, dark for light."},
    {Main, "Label5", "text", "画質", "Quality"},
    {Main, "Button3", "text", "保存", "Save"},
    {Main, "Button3", "toolTip", "左クリックで画像を保存します。\u3000右クリックで画像処理ソフトを起動します。",
     "Left click saves the picture.  Right click opens it in your image editor."},
    // The image-size dialog.
    {ImageSize, "Form2", "windowTitle", "Nocturo", "Nocturo"},
    {ImageSize, "GroupBox1", "title", "画像ｻｲｽﾞ", "Picture size"},
    {ImageSize, "RadioButton1", "text", "原画ｻｲｽﾞで描画", "Original size"},
    {ImageSize, "RadioButton2", "text", "リサイズしてから処理", "Resize first"},
    {ImageSize, "Label1", "text", "長辺のｻｲｽﾞ", "Long side"},
    {ImageSize, "Label2", "text", "ピクセル", "pixels"},
    {ImageSize, "CheckBox1", "text", "撮影データを画面下に表示する", "Shooting data below the picture"},
    {ImageSize, "CheckBox2", "text", "自動ストレッチ", "Auto stretch"},
    {ImageSize, "CheckBox2", "toolTip",
     "FITS や RAW、16 ビット TIFF などの線形データを、背景が見えるように自動で引き伸ばします。"
     "外すと値の範囲をそのまま 0〜255 に割り当てます。",
     "Stretches linear data (FITS, RAW, 16-bit TIFF and the like) so that the sky background shows. "
     "Unticked, the range of the values is mapped straight onto 0 to 255."},
    {ImageSize, "Button1", "text", "OK", "OK"},
    {ImageSize, "Button2", "text", "キャンセル", "Cancel"},
    // The star-chart dialog.
    {StarChart, "Form3", "windowTitle", "星座ソフトの選択", "Star chart program"},
    {StarChart, "Button3", "text", "星図ソフトの新規追加登録", "Add a program"},
    {StarChart, "Button4", "text", "削除", "Remove"},
    {StarChart, "Panel1", "text", "？", "?"},
    {StarChart, "Panel1", "toolTip", "星図ソフトのダウンロード、利用方法など",
     "Where to get star chart programs, and how to use them"},
    {StarChart, "Label2", "text", "起動オプション", "Arguments"},
    {StarChart, "Edit3", "placeholderText", "例: --date={date} --time={time} --lat={lat} --lon={lon}",
     "e.g. --date={date} --time={time} --lat={lat} --lon={lon}"},
    {StarChart, "Edit3", "toolTip",
     "星図ソフトに渡す引数。{date} {time} {yyyymmdd} {jd} {lat} {lon} {file} は写真の値に、"
     "{utc_date} {utc_time} {utc_yyyymmdd} は世界時（UT）の撮影日時に、"
     "{lat_dms} {lon_dms} は +35d39'29.16\" 形式の緯度・経度に、"
     "{ra} {dec} {fov} は空を同定した写真の中心の赤経・赤緯と写野（度）に置き換わります"
     "（例: --date={date} --time={time} --lat={lat} --lon={lon}）。",
     "The arguments handed to the star chart program. {date} {time} {yyyymmdd} {jd} {lat} {lon} {file} "
     "become the photo's values, {utc_date} {utc_time} {utc_yyyymmdd} its shooting time in universal time "
     "(UT), {lat_dms} {lon_dms} its latitude and longitude written as +35d39'29.16\", {ra} {dec} {fov} the "
     "centre (right ascension, declination) and size (degrees) of the identified field "
     "(e.g. --date={date} --time={time} --lat={lat} --lon={lon})."},
    {StarChart, "Label3", "text", "時差 (UT)", "UT offset"},
    {StarChart, "Edit4", "placeholderText", "+09:00", "+09:00"},
    {StarChart, "Edit4", "toolTip",
     "写真に時差（OffsetTimeOriginal、OffsetTime）も GPS 時刻もないときに使う撮影時計の時差。"
     "{utc_date} {utc_time} {utc_yyyymmdd} に使います（例: 日本は +09:00、インドは +05:30）。",
     "The camera clock's offset from UT, for photos with neither an offset (OffsetTimeOriginal, OffsetTime) "
     "nor a GPS time. Used for {utc_date} {utc_time} {utc_yyyymmdd} (e.g. +09:00 for Japan, +05:30 for India)."},
    {StarChart, "GroupBox1", "title", "クリップボードにコピーする撮影日時形式", "Shooting time copied to the clipboard as"},
    {StarChart, "RadioButton1", "text", "日時形式", "Date and time"},
    {StarChart, "RadioButton2", "text", "ユリウス暦通算日数", "Julian day"},
    {StarChart, "Button1", "text", "星図ソフトの起動", "Start star chart"},
    {StarChart, "Button1", "toolTip", "上記星座ソフトを起動します。", "Starts the star chart program above."},
    {StarChart, "Button2", "text", "キャンセル", "Cancel"},
};

// The commands of the keys and the view's context menu, in the order the window makes them.
const char* const kCommandsJa[] = {"画像を開く", "保存", "全画面描画", "原画に戻す", "拡大", "縮小", "全画面表示",
                                   "倍率１", "次の画像", "前の画像", "ヘルプ", "終了", "暗い背景で表示",
                                   "未保存の描画があるとき終了前に確認する", "星マーク", "星空を同定",
                                   "星座線と名前"};
const char* const kCommandsEn[] = {"Open picture", "Save", "Draw all", "Revert to original", "Zoom in",
                                   "Zoom out", "Fit to window", "Actual size (1:1)", "Next picture",
                                   "Previous picture", "Help", "Quit", "Dark surround",
                                   "Ask before quitting with an unsaved drawing", "Star marks",
                                   "Identify the sky", "Constellation lines and names"};
// clang-format on

QString textOf(const Caption& c, bool english) { return QString::fromUtf8(english ? c.en : c.ja); }

QWidget* windowOf(TestProgram& t, Window w) {
    switch (w) {
    case Main: return t.form1();
    case ImageSize: return t.form2();
    case StarChart: return t.form3();
    }
    return nullptr;
}

QWidget* controlOf(TestProgram& t, const Caption& c) {
    QWidget* window = windowOf(t, c.window);
    const QString name = QString::fromLatin1(c.widget);
    return window->objectName() == name ? window : window->findChild<QWidget*>(name);
}

// What a caption needs in its control's font, and what the control gives it: the contents of a
// button, check box or radio button as its style lays it out; a group box's frame less its title's
// margins; a label's contents rectangle.
struct Room {
    int needed = 0;
    int given = 0;
};

Room roomOf(QWidget* w, const QString& text) {
    const QFontMetrics metrics(w->font());
    QString shown = text;
    shown.remove(QLatin1Char('&'));
    Room room{metrics.horizontalAdvance(shown), w->contentsRect().width()};
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const auto element = qobject_cast<QCheckBox*>(w)      ? QStyle::SE_CheckBoxContents
                             : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                              : QStyle::SE_PushButtonContents;
        room.given = w->style()->subElementRect(element, &option, w).width();
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = w->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, w);
        room.given = box->width() - 2 * label.left();
    }
    return room;
}

// The captioned controls that cover a shown neighbour: a caption made room for must not take it
// from the control beside it.
// The designed layout has one: the two display switches share a few pixels.
const QStringList kDesignedOverlaps = {QStringLiteral("RadioButton3 covers RadioButton4"),
                                       QStringLiteral("RadioButton4 covers RadioButton3")};

QStringList overlappingControls(TestProgram& t) {
    QStringList overlaps;
    for (const Caption& c : kCaptions) {
        QWidget* w = controlOf(t, c);
        if (!w || w->isWindow() || !w->isVisibleTo(w->window())) continue;
        for (QObject* object : w->parentWidget()->children()) {
            auto* other = qobject_cast<QWidget*>(object);
            if (other && other != w && other->isVisibleTo(w->window()) && other->geometry().intersects(w->geometry()))
                overlaps << w->objectName() + QStringLiteral(" covers ") + other->objectName();
        }
    }
    overlaps.removeDuplicates();
    return overlaps;
}

// Japanese letters (kana, CJK, full-width forms) in a text.
bool hasJapanese(const QString& text) {
    static const QRegularExpression japanese(
        QStringLiteral("[\\x{3000}-\\x{30ff}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return japanese.match(text).hasMatch();
}

// The program as main starts it: the application's 8-point font, then the windows.
std::unique_ptr<TestProgram> startProgram(const QByteArray& settings = QByteArray()) {
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    auto t = std::make_unique<TestProgram>(settings);
    t->form1()->DialogInit();
    return t;
}

}  // namespace

class WindowLanguageTest : public QObject {
    Q_OBJECT

private:
    void checkCaptions(bool english);
    void checkCommands(bool english);
    void checkMessages(bool english);
    void useEnglish();

private slots:
    void startLanguageFollowsTheSetting_data();
    void startLanguageFollowsTheSetting();
    void japaneseCaptions() { checkCaptions(false); }
    void japaneseCommands() { checkCommands(false); }
    void japaneseMessages() { checkMessages(false); }
    void englishCaptions() { checkCaptions(true); }
    void englishCommands() { checkCommands(true); }
    void englishMessages() { checkMessages(true); }
    void englishCaptionsFitTheirControls();
    void englishLeavesNoJapanese();
    void helpPagesFollowTheLanguage();
};

void WindowLanguageTest::useEnglish() {
    if (currentLanguage() == UiLanguage::English) return;
    // The engine's catalogue is asked for as the program asks for it; only the windows' own is
    // required here (an engine without translated messages has an empty one, which loads as none).
    installTranslations(UiLanguage::English, {QStringLiteral("engine")});
    QVERIFY(installTranslations(UiLanguage::English, {QStringLiteral("app")}));
    QCOMPARE(currentLanguage(), UiLanguage::English);
}

void WindowLanguageTest::startLanguageFollowsTheSetting_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<bool>("english");
    QTest::newRow("LANG en over NOCTURO_LANGUAGE ja") << QByteArray("SH,20\r\nLANG,en\r\n") << "ja" << true;
    QTest::newRow("LANG ja over NOCTURO_LANGUAGE en") << QByteArray("LANG,ja\r\n") << "en" << false;
    QTest::newRow("key and value in any case, blanks around") << QByteArray("lang , EN \n") << "ja" << true;
    QTest::newRow("unknown value: the environment decides (ja)") << QByteArray("LANG,fr\r\n") << "ja" << false;
    QTest::newRow("unknown value: the environment decides (en)") << QByteArray("LANG,fr\r\n") << "en" << true;
    QTest::newRow("no key: the environment decides") << QByteArray("SH,20\r\n") << "en" << true;
    QTest::newRow("no settings file: the environment decides") << QByteArray() << "ja" << false;
}

void WindowLanguageTest::startLanguageFollowsTheSetting() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, environment);
    QFETCH(bool, english);
    QTemporaryDir folder;
    if (!settings.isNull()) writeFile(folder.path() + "/ctrl.txt", settings);
    const QByteArray before = qgetenv("NOCTURO_LANGUAGE");
    qputenv("NOCTURO_LANGUAGE", environment.toLatin1());
    const UiLanguage chosen = startLanguage(folder.path());
    qputenv("NOCTURO_LANGUAGE", before);
    QCOMPARE(chosen == UiLanguage::English, english);
}

void WindowLanguageTest::checkCaptions(bool english) {
    if (english) useEnglish();
    const auto t = startProgram();
    for (const Caption& c : kCaptions) {
        QWidget* w = controlOf(*t, c);
        QVERIFY2(w, c.widget);
        QCOMPARE(w->property(c.property).toString(), textOf(c, english));
    }
    // In the processed layout too, which shows the controls of saving and the display switch.
    t->st().ProcessState = 2;
    t->form1()->UpdateSidePanel();
    // The Japanese layout is the designed one; English may only take overlaps away.
    QStringList overlaps = overlappingControls(*t);
    if (!english) QCOMPARE(overlaps, kDesignedOverlaps);
    for (const QString& designed : kDesignedOverlaps) overlaps.removeAll(designed);
    QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QStringLiteral("; "))));
}

void WindowLanguageTest::checkCommands(bool english) {
    if (english) useEnglish();
    const auto t = startProgram();
    QStringList shown;
    for (const QAction* action : t->form1()->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        shown << action->text();
    QStringList expected;
    for (const char* text : english ? kCommandsEn : kCommandsJa) expected << QString::fromUtf8(text);
    QCOMPARE(shown, expected);
}

void WindowLanguageTest::checkMessages(bool english) {
    if (english) useEnglish();
    const auto t = startProgram();
    TForm1* f = t->form1();
    const auto say = [english](const char* ja, const char* en) { return QString::fromUtf8(english ? en : ja); };

    // The star-chart dialog with no program registered.
    QCOMPARE(t->form3()->ui->Label1->text(),
             say("現在星座ソフトは登録されていません\r\n", "No star chart program is registered yet\r\n"));

    // A picture that cannot be read: the window's part of the message (the reason is the engine's).
    const QString broken = t->path(QStringLiteral("broken.jpg"));
    writeFile(broken, QByteArray("not a picture"));
    t->st().PicturePath = broken;
    QString error;
    QVERIFY(!f->tryLoadPicture(&error));
    QCOMPARE(error.section(u'\n', 0, 0), say("画像を読み込めません: ", "Cannot read the picture: ") + broken);

    // The shooting-data list's size lines of a picture loaded at its own size.
    QVERIFY(loadPlainPicture(*t, 640, 480));
    QStringList lines;
    for (int i = 0; i < f->ui->ListBox1->count(); ++i) lines << f->ui->ListBox1->item(i)->text();
    QVERIFY2(lines.contains(say("ｻｲｽﾞ:640 x 480", "Size: 640 x 480")), qPrintable(lines.join(u'|')));
    QVERIFY2(lines.contains(say("(原画 :640 x 480)", "(Original: 640 x 480)")), qPrintable(lines.join(u'|')));

    // The readout over the picture and the hint line of the mouse.
    f->FormMouseMove(Qt::NoModifier, 300, 200);
    QVERIFY2(f->ui->Label6->text().startsWith(say("原画の\u3000X=", "Original  X=")),
             qPrintable(f->ui->Label6->text()));
    QVERIFY2(f->ui->Label7->text().contains(say("マウスホイールで拡大or縮小", "Mouse wheel: zoom in or out")),
             qPrintable(f->ui->Label7->text()));

    // The navigator's right click on a picture without a shooting date.
    QString message;
    {
        const auto answer = acceptNextMessage(&message);
        f->Image1MouseDown(Qt::RightButton, 10, 10);
        QVERIFY(answer.wait());
    }
    QCOMPARE(message, say("日時のデータはありません", "The picture has no shooting time"));

    // Removing a star-chart program asks first; the question and its buttons.
    t->st().ChartPrograms[0] = QStringLiteral("/usr/bin/stellarium");
    t->st().ChartProgramCount = 1;
    t->form3()->ui->ComboBox1->setEditText(QStringLiteral("stellarium"));
    QString title, question, buttons;
    {
        const auto answer = answerNextModal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            question = box->text();
            for (QAbstractButton* b : box->buttons()) buttons += b->text() + u'|';
            box->reject();
        });
        t->form3()->Button4Click();
        QVERIFY(answer.wait());
    }
    QCOMPARE(title, say("確認", "Confirm"));
    QCOMPARE(question, say("stellariumを削除しますか？", "Remove stellarium?"));
    QCOMPARE(buttons, say("はい(&Y)|いいえ(&N)|", "&Yes|&No|"));
    QCOMPARE(t->st().ChartProgramCount, 1);
}

void WindowLanguageTest::englishCaptionsFitTheirControls() {
    useEnglish();
    const auto t = startProgram();
    // The processed layout shows the controls of saving and the display switch too.
    t->st().ProcessState = 2;
    t->form1()->UpdateSidePanel();
    QStringList cut;
    for (const Caption& c : kCaptions) {
        const QByteArray property(c.property);
        if (property != "text" && property != "title") continue;
        QWidget* w = controlOf(*t, c);
        QVERIFY2(w, c.widget);
        const Room room = roomOf(w, textOf(c, true));
        if (room.needed > room.given)
            cut << QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(c.widget, c.en).arg(room.needed).arg(room.given);
    }
    // Texts set later into labels of a fixed size: no program registered yet, and Stellarium's
    // arguments filled in for it.
    TForm3* form3 = t->form3();
    form3->NewChartProgram = QStringLiteral("/usr/bin/stellarium");
    form3->AddChartProgram();
    for (QLabel* label : {form3->ui->Label1, form3->ui->Label4}) {
        QVERIFY2(!label->text().isEmpty(), qPrintable(label->objectName()));
        const Room room = roomOf(label, label->text().trimmed());
        if (room.needed > room.given)
            cut << QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                       .arg(label->objectName(), label->text())
                       .arg(room.needed)
                       .arg(room.given);
    }
    // The shooting-data list of the sample (date, camera, exposure, aperture, lens): its English
    // lines are longer than the Japanese ones and must not be cut at the list's edge.
    t->form1()->ShowSamplePicture();
    QListWidget* list = t->form1()->ui->ListBox1;
    QVERIFY(list->count() >= 6);
    const QFontMetrics listFont(list->font());
    // The list is shown with its scroll bar (it holds more lines than it shows), and an item view
    // keeps a text margin on each side.
    const int listRoom = list->width() - 2 * list->frameWidth() -
                         list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) -
                         2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    for (int i = 0; i < list->count(); ++i) {
        const int needed = listFont.horizontalAdvance(list->item(i)->text());
        if (needed > listRoom)
            cut << QStringLiteral("ListBox1 \"%1\" needs %2 px, has %3")
                       .arg(list->item(i)->text())
                       .arg(needed)
                       .arg(listRoom);
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

void WindowLanguageTest::englishLeavesNoJapanese() {
    useEnglish();
    const auto t = startProgram();
    for (Window window : {Main, ImageSize, StarChart}) {
        QWidget* top = windowOf(*t, window);
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets.prepend(top);
        for (QWidget* w : widgets) {
            for (const char* property : {"text", "toolTip", "title", "windowTitle", "placeholderText"}) {
                const QString text = w->property(property).toString();
                QVERIFY2(!hasJapanese(text), qPrintable(w->objectName() + u' ' + text));
            }
        }
    }
}

void WindowLanguageTest::helpPagesFollowTheLanguage() {
    useEnglish();
    const auto t = startProgram();
    QStringList opened;
    const DesktopRequest saved = documentOpener();
    documentOpener() = [&opened](const QString& path) {
        opened << QFileInfo(path).fileName();
        return true;
    };
    {
        const NoModalExpected none("the help opened");
        t->form1()->Panel9Click();
        t->form3()->Panel1Click();
    }
    documentOpener() = saved;
    QCOMPARE(opened, QStringList({QStringLiteral("index.en.html"), QStringLiteral("starsoft.en.html")}));
}

QTEST_MAIN(WindowLanguageTest)
#include "window_language_test.moc"
