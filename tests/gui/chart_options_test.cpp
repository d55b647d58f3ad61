// The star-chart program's argument template: the "起動オプション" edit of the dialog, its place in
// the settings file, and the start of the program with the picture's values in its arguments.
#include "app/desktop.h"
#include "chart_support.h"
#include "ui_form1.h"
#include "ui_form3.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace nocturo;
using namespace nocturo::testing;

namespace {

// Polls for up to five seconds until Form1's Timer1 has stopped; the tests read the dialog's combo
// box and edits only after that, because the entries from the settings appear in them by then.
[[nodiscard]] bool waitForDialogInit(TestProgram& t) {
    return QTest::qWaitFor([&] { return !t.form1()->Timer1->isActive(); }, 5000);
}

// Closes every message box that opens while it lives and keeps their texts.
class MessageRecorder {
public:
    // Every 10 ms, looks at the active modal widget. A visible QMessageBox has its text appended
    // and is accepted, so code that shows a box does not block the test. Recording lasts as long
    // as the object, which is why the tests scope it in blocks.
    MessageRecorder() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            // qobject_cast yields null both when nothing modal is open and when the modal widget
            // is some other dialog; either way the tick does nothing.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts << box->text();
            box->accept();
        });
        timer_.start();
    }
    // Texts in the order the boxes appeared; tests compare its size and search it for key words.
    QStringList texts;

private:
    // A member, so destroying the recorder also stops the polling.
    QTimer timer_;
};

// Taken during static initialisation, before any init() has replaced programLauncher(), so tests
// that need a real process can put the real launcher back.
const ProgramLaunch kRealLauncher = programLauncher();

}  // namespace

class ChartOptionsTest : public QObject {
    Q_OBJECT

private:
    // One folder for the whole test object, shared by every test function: scripts, copied
    // pictures, argv.bin and bad.txt all live here.
    QTemporaryDir dir;
    // Paths handed to programStarter(), the start without arguments; an empty template ends up
    // here.
    QStringList started;
    // Path and argument list handed to programLauncher(), the start with arguments.
    QList<QPair<QString, QStringList>> launched;

    // An executable shell script of the given lines, in the test's folder.
    QString makeScript(const QString& name, const QByteArray& lines) {
        const QString path = dir.filePath(name);
        writeFile(path, "#!/bin/sh\n" + lines);
        // Without the owner's execute bit the real launcher could not run the script.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        return path;
    }

    // The lines that write the arguments received, each followed by a NUL byte, to argv.bin
    // beside the script (through a temporary name, so the file appears complete).
    static constexpr const char* kRecordArguments =
        "out=\"$(dirname \"$0\")/argv.bin\"\n"
        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\" && mv \"$out.part\" \"$out\"\n";

    QString makeRecordingProgram(const QString& name) { return makeScript(name, kRecordArguments); }

    // Stands in for Stellarium: records its arguments, and writes bad.txt for any argument but
    // --sky-date, --sky-time, --latitude and --longitude with a value in the form Stellarium
    // 0.22's parser takes (yyyymmdd, hh:mm:ss, +DDdMM'SS.SS"; it refuses decimal degrees).
    QString makeStellariumStandIn() {
        // check() matches the whole value with grep -Eqx. For example, --sky-date=20240811 passes
        // [0-9]{8}, while --sky-date=2024-08-11 would be appended to bad.txt.
        return makeScript(
            "stellarium",
            QByteArray("bad=\"$(dirname \"$0\")/bad.txt\"\n"
                       "check() { printf '%s' \"$2\" | grep -Eqx \"$1\" || echo \"$2\" >> \"$bad\"; }\n"
                       "for a in \"$@\"; do\n"
                       "  case \"$a\" in\n"
                       "    --sky-date=*) check '[0-9]{8}' \"${a#*=}\" ;;\n"
                       "    --sky-time=*) check '[0-9]{1,2}:[0-9]{2}:[0-9]{2}' \"${a#*=}\" ;;\n"
                       "    --latitude=*|--longitude=*) check \"[-+]?[0-9]+d[0-9]+'[0-9]+(\\.[0-9]+)?\\\"\" \"${a#*=}\" ;;\n"
                       "    *) echo \"$a\" >> \"$bad\" ;;\n"
                       "  esac\n"
                       "done\n") +
                kRecordArguments);
    }

    // The arguments the recording program received, once it has run.
    QStringList recordedArguments() {
        const QString argvFile = dir.filePath("argv.bin");
        // If the file never appears within ten seconds, a one-element list is returned so that a
        // comparison fails with a readable value. A run with no arguments leaves an empty file,
        // which yields an empty list.
        if (!QTest::qWaitFor([&] { return QFile::exists(argvFile); }, 10000)) return {"(the program never ran)"};
        QList<QByteArray> args = readFile(argvFile).split('\0');
        args.removeLast();  // after the last NUL
        // Removing the file makes the next call wait for the next run rather than read this one
        // again; the zone loop depends on that.
        QFile::remove(argvFile);
        QStringList got;
        for (const QByteArray& a : args) got << QString::fromUtf8(a);
        return got;
    }

    QString copyPicture(const QString& fixture, const QString& name) {
        const QString path = dir.filePath(name);
        // QFile::copy does not overwrite an existing target, so an earlier copy is removed first;
        // a failed copy aborts the whole run.
        QFile::remove(path);
        if (!QFile::copy(QStringLiteral(NOCTURO_FIXTURES "/extract/") + fixture, path)) qFatal("cannot copy %s", qPrintable(fixture));
        return path;
    }

private slots:
    // Runs before each test: it clears the records and installs stubs that report success, so no
    // real program or document opens unless a test puts kRealLauncher back.
    void init() {
        started.clear();
        launched.clear();
        programStarter() = [this](const QString& path) {
            started << path;
            return true;
        };
        programLauncher() = [this](const QString& path, const QStringList& args) {
            launched.append({path, args});
            return true;
        };
        documentOpener() = [](const QString&) { return true; };
    }

    void editBelowThePathFollowsTheChosenProgramAndIsSaved() {
        // Settings lines are separated by CR LF; alpha carries the template --x={date}, beta has
        // none, and USE makes alpha the choice.
        const QByteArray settings = "SOFT,/opt/a/alpha,--x={date}\r\nSOFT,/opt/b/beta\r\nUSE,/opt/a/alpha\r\n";
        TestProgram t(settings);
        QVERIFY(waitForDialogInit(t));
        TForm3* f3 = t.form3();
        f3->show();
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        auto* ui = f3->ui.get();
        // The label and the edit sit between the program's name and the clipboard format.
        QCOMPARE(ui->Label2->text(), QStringLiteral("起動オプション"));
        // The layout checks compare edges top to bottom: combo box, label, edit, format group,
        // buttons.
        QVERIFY(ui->Label2->geometry().top() >= ui->ComboBox1->geometry().bottom());
        QVERIFY(ui->Edit3->geometry().top() >= ui->Label2->geometry().bottom());
        QVERIFY(ui->GroupBox1->geometry().top() > ui->Edit3->geometry().bottom());
        QVERIFY(ui->Button1->geometry().top() > ui->GroupBox1->geometry().bottom());
        QVERIFY(f3->rect().contains(ui->Label1->geometry()));

        // The edit shows the template of the chosen entry.
        QCOMPARE(ui->Edit3->text(), QStringLiteral("--x={date}"));
        ui->ComboBox1->setEditText("beta");
        QCOMPARE(ui->Edit3->text(), QString());  // empty by default
        ui->Edit3->setFocus();
        QTest::keyClicks(ui->Edit3, "--y {lat}");
        // Each keystroke goes straight into the state at beta's index, the second SOFT line,
        // without any OK press.
        QCOMPARE(t.st().ChartTemplates[1], QStringLiteral("--y {lat}"));
        ui->ComboBox1->setEditText("alpha");
        QCOMPARE(ui->Edit3->text(), QStringLiteral("--x={date}"));
        // A name that matches no entry disables the edit and empties it.
        ui->ComboBox1->setEditText("nothing registered");
        QVERIFY(!ui->Edit3->isEnabled());
        QCOMPARE(ui->Edit3->text(), QString());

        // A new program starts without a template; deleting moves the others' templates along.
        f3->NewChartProgram = QStringLiteral("/opt/c/gamma");
        // AddChartProgram appends NewChartProgram as a new entry and makes it the choice.
        f3->AddChartProgram();
        QVERIFY(ui->Edit3->isEnabled());
        QCOMPARE(ui->Edit3->text(), QString());
        ui->ComboBox1->setEditText("alpha");
        {
            const auto yes = answerNextModal<QMessageBox>([](QMessageBox* box) {
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QStringLiteral("はい(&Y)")) b->click();
            });
            // Button4 deletes the chosen alpha once the question is answered yes.
            leftClick(ui->Button4);
            QVERIFY(yes.wait());
        }
        // Entries are now beta and gamma, so beta's template moves from index 1 to 0 and gamma's
        // empty one sits at 1.
        QCOMPARE(t.st().ChartProgramCount, 2);
        QCOMPARE(t.st().ChartTemplates[0], QStringLiteral("--y {lat}"));
        QCOMPARE(t.st().ChartTemplates[1], QString());
        QCOMPARE(ui->Edit3->text(), QStringLiteral("--y {lat}"));  // beta is the choice now
        f3->hide();

        // Closing Form1 writes ctrl.txt. An entry without a template has no trailing comma, and
        // USE now names beta.
        t.form1()->close();
        const QStringList lines = QString::fromUtf8(readFile(t.path("ctrl.txt"))).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.filter(QRegularExpression("^(SOFT|USE),")),
                 QStringList({"SOFT,/opt/b/beta,--y {lat}", "SOFT,/opt/c/gamma", "USE,/opt/b/beta"}));
    }

    void startHandsTheReplacedArgumentsToTheProgramWithoutAShell() {
        // The real launcher is restored so that the recording script actually runs.
        programLauncher() = kRealLauncher;
        const QString program = makeRecordingProgram("planetarium");
        // A name a shell would take apart: the program must receive it as it is.
        const QString picture = copyPicture("sky_gps.jpg", "night sky;$(touch x) 'q'.jpg");
        // Blanks split the template, except inside double or single quotes: "--place={lat} {lon}"
        // stays one argument and 'a  b' keeps both spaces. {file} becomes the picture path as a
        // single argument.
        const QString options =
            "--date={date} --time={time} \"--place={lat} {lon}\" {jd} {yyyymmdd} {file} 'a  b'";
        const QByteArray settings = ("SOFT," + program + "," + options + "\r\nPIC," + picture + "\r\n").toUtf8();
        TestProgram t(settings);
        QVERIFY(waitForDialogInit(t));
        // The GPS fixture gives the picture a position, so {lat} and {lon} have values.
        QVERIFY(t.st().ShotPosition.has_value());
        MessageRecorder messages;
        QVERIFY(pressChartButton(t, [](TForm3* f3) { leftClick(f3->ui->Button1); }));
        const QString argvFile = dir.filePath("argv.bin");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(argvFile), 10000);
        QList<QByteArray> args = readFile(argvFile).split('\0');
        // takeLast checks that the file ended in a NUL, that is, that the last argument was
        // written whole.
        QCOMPARE(args.takeLast(), QByteArray());  // after the last NUL
        QStringList got;
        for (const QByteArray& a : args) got << QString::fromUtf8(a);
        // Expected forms: {date} as yyyy-mm-dd, {time} as hh:mm:ss, {lat}/{lon} and {jd} with six
        // decimals, {yyyymmdd} compact.
        QCOMPARE(got, QStringList({"--date=2024-08-10", "--time=22:48:30", "--place=19.826000 -155.470000",
                                   "2460533.075347", "20240810", picture, "a  b"}));
        // If a shell had parsed the name, $(touch x) would have created x in the folder.
        QVERIFY(!QFile::exists(dir.filePath("x")));
        QVERIFY(messages.texts.isEmpty());
        // The clipboard hand-off is as it always was.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2024/08/10 22:48:30"));
        QVERIFY(QFile::remove(argvFile));
    }

    void missingValuesLeaveTheirArgumentsOutAndSaySo() {
        const QString picture = copyPicture("sky_dated.jpg", "dated.jpg");  // a date, no position
        // The dated fixture has no GPS position, so {lat} and {lon} have nothing to fill.
        const QByteArray settings =
            ("SOFT,/opt/p/chart,--lat={lat} --lon={lon} --date={date}\r\nPIC," + picture + "\r\n").toUtf8();
        TestProgram t(settings);
        QVERIFY(waitForDialogInit(t));
        QVERIFY(!t.st().ShotPosition.has_value());
        {
            MessageRecorder messages;
            QVERIFY(pressChartButton(t, [](TForm3* f3) { leftClick(f3->ui->Button1); }));
            // The arguments with missing values are dropped and the rest still go out: one launch
            // with only --date.
            QCOMPARE(launched.size(), 1);
            QCOMPARE(launched[0].first, QStringLiteral("/opt/p/chart"));
            QCOMPARE(launched[0].second, QStringList({"--date=2024-08-10"}));
            // The notice appears after the launch, so its count is retried until the recorder has
            // caught it.
            QTRY_COMPARE(messages.texts.size(), 1);
            QVERIFY2(messages.texts[0].contains("GPS") && messages.texts[0].contains("{lat} {lon}"),
                     qPrintable(messages.texts[0]));
        }
        // A template that cannot be split starts nothing and says why.
        launched.clear();
        {
            MessageRecorder messages;
            QVERIFY(pressChartButton(t, [](TForm3* f3) {
                f3->ui->Edit3->setFocus();
                f3->ui->Edit3->selectAll();
                // The typed text replaces the selected template, leaving an unclosed single quote.
                QTest::keyClicks(f3->ui->Edit3, "--at '{time}");
                leftClick(f3->ui->Button1);
            }));
            QTRY_COMPARE(messages.texts.size(), 1);
            QVERIFY2(messages.texts[0].contains(QStringLiteral("閉じていません")), qPrintable(messages.texts[0]));
            QVERIFY(launched.isEmpty());
            QVERIFY(started.isEmpty());
        }
        // An emptied template starts the program as before, with no arguments at all.
        QVERIFY(pressChartButton(t, [](TForm3* f3) {
            f3->ui->Edit3->setFocus();
            f3->ui->Edit3->selectAll();
            QTest::keyClick(f3->ui->Edit3, Qt::Key_Delete);
            leftClick(f3->ui->Button1);
        }));
        QCOMPARE(started, QStringList({"/opt/p/chart"}));
        QVERIFY(launched.isEmpty());
    }

    void aTemplateBeyondTheLongestIsRefusedNotCut() {
        struct Case {
            qsizetype length;
            bool starts;
        } cases[] = {{32767, true}, {40000, false}};
        for (const Case& c : cases) {
            launched.clear();
            started.clear();
            // Each case starts a fresh program, with USE making /opt/p/chart the choice.
            TestProgram t("SOFT,/opt/p/chart,--old\r\nUSE,/opt/p/chart\r\n");
            QVERIFY(waitForDialogInit(t));
            // A run of x with no blanks, so a template that starts is handed on as one argument.
            const QString options(c.length, u'x');
            MessageRecorder messages;
            QVERIFY(pressChartButton(t, [&](TForm3* f3) {
                // Pasted over the old template, as a long one comes in (the button has put the
                // shooting time on the clipboard).
                QGuiApplication::clipboard()->setText(options);
                f3->ui->Edit3->setFocus();
                f3->ui->Edit3->selectAll();
                QTest::keyClick(f3->ui->Edit3, Qt::Key_V, Qt::ControlModifier);
                leftClick(f3->ui->Button1);
            }));
            // The dialog keeps the template whole, whatever its length.
            QCOMPARE(t.st().ChartTemplates[0].size(), c.length);
            // Neither case reaches programStarter: a non-empty template either launches with
            // arguments or starts nothing.
            QVERIFY(started.isEmpty());
            if (c.starts) {
                QCOMPARE(launched.size(), 1);
                QCOMPARE(launched[0].second, QStringList{options});
                QVERIFY(messages.texts.isEmpty());
            } else {
                QTRY_COMPARE(messages.texts.size(), 1);
                QVERIFY2(messages.texts[0].contains(QStringLiteral("長すぎます")) &&
                             messages.texts[0].contains(QStringLiteral("起動しませんでした")),
                         qPrintable(messages.texts[0]));
                QVERIFY(launched.isEmpty());
            }
        }
    }

    void registeringStellariumOffersItsTemplateAndAZoneIsKept() {
        TestProgram t("SOFT,/usr/games/stellarium\r\n");
        QVERIFY(waitForDialogInit(t));
        TForm3* f3 = t.form3();
        f3->show();
        QVERIFY(QTest::qWaitForWindowExposed(f3));
        auto* ui = f3->ui.get();
        const QString stellarium =
            "--sky-date={utc_yyyymmdd} --sky-time={utc_time} --latitude={lat_dms} --longitude={lon_dms}";
        // An entry from an older settings file keeps its empty template; the edit shows the
        // template only as its grey example.
        QCOMPARE(ui->ComboBox1->currentText(), QStringLiteral("stellarium"));
        QCOMPARE(ui->Edit3->text(), QString());
        QCOMPARE(ui->Edit3->placeholderText(), stellarium);
        // No offer has been made yet, so the notice label stays empty.
        QVERIFY(ui->Label4->text().isEmpty());

        // The cases show that the offer follows the file name alone: the folder stellarium-tools
        // does not count, and Stellarium with a capital S does.
        struct Case {
            const char* path;
            bool offered;
        } cases[] = {{"/opt/other/planetarium", false},
                     {"/usr/bin/stellarium", true},
                     {"/home/u/Stellarium-0.22.2-x86_64.AppImage", true},
                     {"/opt/stellarium-tools/kstars", false}};
        for (const Case& c : cases) {
            f3->NewChartProgram = QString::fromUtf8(c.path);
            f3->AddChartProgram();
            // The new entry is appended, so it is the last index.
            const int entry = t.st().ChartProgramCount - 1;
            QCOMPARE(ui->Edit3->text(), c.offered ? stellarium : QString());
            // The offered template is stored in the entry as well as shown in the edit.
            QCOMPARE(t.st().ChartTemplates[static_cast<std::size_t>(entry)], ui->Edit3->text());
            // Said beside the label, where the filled-in edit is.
            QCOMPARE(ui->Label4->text().contains("Stellarium"), c.offered);
            QVERIFY(ui->Label4->isVisible() || !c.offered);
            // The zone edit has to fit inside the dialog and must not overlap the template edit.
            QVERIFY(f3->rect().contains(ui->Edit4->geometry()));
            QVERIFY(!ui->Edit4->geometry().intersects(ui->Edit3->geometry()));
        }
        // The zone beside the template belongs to the entry and goes to ctrl.txt after its SOFT line.
        ui->ComboBox1->setEditText("stellarium");
        QVERIFY(ui->Edit4->isEnabled());
        ui->Edit4->setFocus();
        QTest::keyClicks(ui->Edit4, "+05:30");
        // planetarium has its own, empty zone; the zone is not shared between entries.
        ui->ComboBox1->setEditText("planetarium");
        QCOMPARE(ui->Edit4->text(), QString());
        ui->ComboBox1->setEditText("stellarium");
        QCOMPARE(ui->Edit4->text(), QStringLiteral("+05:30"));
        f3->hide();
        t.form1()->close();
        const QStringList lines = QString::fromUtf8(readFile(t.path("ctrl.txt"))).split("\r\n", Qt::SkipEmptyParts);
        // ^SOFT also catches SOFTZONE lines, which is how their place after the owning SOFT line
        // is checked.
        QCOMPARE(lines.filter(QRegularExpression("^SOFT")),
                 QStringList({"SOFT,/usr/games/stellarium", "SOFT,/opt/other/planetarium",
                              "SOFT,/usr/bin/stellarium," + stellarium, "SOFTZONE,+05:30",
                              "SOFT,/home/u/Stellarium-0.22.2-x86_64.AppImage," + stellarium,
                              "SOFT,/opt/stellarium-tools/kstars"}));
    }

    void stellariumGetsTheShootingTimeInUt() {
        programLauncher() = kRealLauncher;
        const QString program = makeStellariumStandIn();
        // OffsetTimeOriginal -03:30 takes 2024-08-10 22:48:30 over midnight; the picture's GPS
        // clock would say +09:00, and the offset tag comes first.
        const QString picture = copyPicture("sky_offset.jpg", "offset.jpg");
        TestProgram t(("PIC," + picture + "\r\n").toUtf8());
        QVERIFY(waitForDialogInit(t));
        MessageRecorder messages;
        QVERIFY(pressChartButton(t, [&](TForm3* f3) {
            f3->NewChartProgram = program;
            f3->AddChartProgram();
            leftClick(f3->ui->Button1);
        }));
        const QStringList arguments = recordedArguments();
        // If bad.txt exists, its rejected arguments appear in the failure message.
        QVERIFY2(!QFile::exists(dir.filePath("bad.txt")), readFile(dir.filePath("bad.txt")).constData());
        // 22:48:30 at -03:30 plus 3 h 30 min gives 02:18:30 UT on the 11th. Latitude 19.826: 0.826
        // × 60 = 49.56′, and 0.56 × 60 = 33.6″. Longitude -155.47: 0.47 × 60 = 28.2′, and 0.2 × 60
        // = 12″.
        QCOMPARE(arguments, QStringList({"--sky-date=20240811", "--sky-time=02:18:30", "--latitude=+19d49'33.60\"",
                                         "--longitude=-155d28'12.00\""}));
        QVERIFY(messages.texts.isEmpty());
        // The clipboard still gets the camera's own time.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2024/08/10 22:48:30"));
    }

    void withoutAnOffsetTheSetZoneServesElseTheArgumentsGo() {
        programLauncher() = kRealLauncher;
        const QString program = makeRecordingProgram("chart");
        const QString picture = copyPicture("sky_gps.jpg", "gps.jpg");  // no offset, no GPS clock
        // The template mixes UT placeholders, which need a zone, with the local {time}, which does
        // not.
        const QByteArray settings =
            ("SOFT," + program + ",--d={utc_date} --t={utc_time} --local={time}\r\nPIC," + picture + "\r\n").toUtf8();
        TestProgram t(settings);
        QVERIFY(waitForDialogInit(t));
        // An empty zone and "9" drop both UT arguments and show a notice naming the problem.
        // +09:00 gives 22:48:30 − 9 h = 13:48:30 on the 10th, and -03:30 gives 02:18:30 on the
        // 11th.
        struct Case {
            const char* zone;
            QStringList arguments;
            const char* notice;  // nullptr: none
        } cases[] = {
            {"", {"--local=22:48:30"}, "時差"},
            {"+09:00", {"--d=2024-08-10", "--t=13:48:30", "--local=22:48:30"}, nullptr},
            {"-03:30", {"--d=2024-08-11", "--t=02:18:30", "--local=22:48:30"}, nullptr},
            {"9", {"--local=22:48:30"}, "'9'"},
        };
        for (const Case& c : cases) {
            MessageRecorder messages;
            QVERIFY(pressChartButton(t, [&](TForm3* f3) {
                // The old zone is deleted first; the empty case then types nothing.
                f3->ui->Edit4->setFocus();
                f3->ui->Edit4->selectAll();
                QTest::keyClick(f3->ui->Edit4, Qt::Key_Delete);
                QTest::keyClicks(f3->ui->Edit4, c.zone);
                leftClick(f3->ui->Button1);
            }));
            // recordedArguments removes argv.bin, so each case waits for its own run.
            QCOMPARE(recordedArguments(), c.arguments);
            if (c.notice) {
                QTRY_COMPARE(messages.texts.size(), 1);
                QVERIFY2(messages.texts[0].contains(QString::fromUtf8(c.notice)) &&
                             messages.texts[0].contains("{utc_date} {utc_time}"),
                         qPrintable(messages.texts[0]));
            } else {
                // A short wait gives the 10 ms recorder a chance to catch a late box before
                // asserting that none came.
                QTest::qWait(50);
                QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
            }
            // The zone is stored as typed for the only entry, even the unusable "9".
            QCOMPARE(t.st().ChartZones[0], QString::fromUtf8(c.zone));
        }
    }
};

QTEST_MAIN(ChartOptionsTest)
#include "chart_options_test.moc"
