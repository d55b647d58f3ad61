// A link planted at one of the window's scratch files (or at the default save file) after start-up
// must never be written through: the file it points to, outside the control folder, keeps its
// bytes, and what the window needs from the scratch file still works.
#include "common/jpeg_codec.h"
#include "app/desktop.h"
#include "gui_support.h"
#include "ui_form1.h"

#include <QFileInfo>

#include <functional>

using namespace nocturo;
using namespace nocturo::testing;

class ScratchLinksTest : public QObject {
    Q_OBJECT

private:
    QStringList opened;

    static void press(QWidget* w, Qt::MouseButton button) {
        QTest::mousePress(w, button, {}, QPoint(5, 5));
        QTest::mouseRelease(w, button, {}, QPoint(5, 5));
    }

    // Each way the window writes a file, run once a link sits where it writes.
    struct Writer {
        const char* name;
        std::function<QString(const ProgramState&)> linkAt;  // the path the link is planted at
        std::function<bool(TestProgram&)> run;               // the action; false when it failed
    };

    static std::vector<Writer> writers() {
        return {
            {"the sample picture", [](const ProgramState& st) { return st.TempPath1; },
             [](TestProgram& t) {
                 QString error;
                 return t.form1()->tryShowSamplePicture(&error) && error.isEmpty();
             }},
            {"a resized load", [](const ProgramState& st) { return st.TempPath1; },
             [](TestProgram& t) {
                 t.st().PicturePath = writePlainJpeg(t.folder, QStringLiteral("big.jpg"), 1000, 500);
                 QString error;
                 const bool loaded = t.form1()->tryLoadPicture(TForm1::LoadChoice{1, 400, 0}, &error);
                 return loaded && t.st().SourceImage.width() == 400;
             }},
            {"a save under a chosen name", [](const ProgramState& st) { return st.TempPath2; },
             [](TestProgram& t) {
                 press(t.form1()->ui->Button2, Qt::LeftButton);
                 const QString chosen = t.path(QStringLiteral("chosen.jpg"));
                 const auto answer =
                     answerNextModal<QFileDialog>([&](QFileDialog* dlg) { acceptFileName(dlg, chosen); });
                 press(t.form1()->ui->Button3, Qt::LeftButton);
                 return answer.answered() && jpeg::readHeader(chosen).width == t.st().ProcessedImage.width();
             }},
            {"the save handed to the editor", [](const ProgramState& st) { return st.DefaultSavePath; },
             [](TestProgram& t) {
                 press(t.form1()->ui->Button2, Qt::LeftButton);
                 press(t.form1()->ui->Button3, Qt::RightButton);
                 // The editor still gets a file with the picture, where the link was.
                 const QString saved = t.st().DefaultSavePath;
                 return QFileInfo(saved).isFile() && !QFileInfo(saved).isSymLink() &&
                        jpeg::readHeader(saved).width == t.st().ProcessedImage.width();
             }},
        };
    }

private slots:
    void initTestCase() {
        documentOpener() = [this](const QString& path) {
            opened << path;
            return true;
        };
        beeper() = [] {};
    }

    void aLinkPlantedAtAWrittenFileIsNeverWrittenThrough_data() {
        QTest::addColumn<int>("writer");
        for (std::size_t i = 0; i < writers().size(); ++i)
            QTest::newRow(writers()[i].name) << static_cast<int>(i);
    }

    void aLinkPlantedAtAWrittenFileIsNeverWrittenThrough() {
        QFETCH(int, writer);
        const Writer w = writers()[static_cast<std::size_t>(writer)];
        TestProgram t;
        t.st().DefaultSavePath = t.path(QStringLiteral("無題.jpg"));
        QTemporaryDir outside;
        const QString victim = outside.filePath(QStringLiteral("victim.jpg"));
        writeFile(victim, "not the window's file");
        const QString link = w.linkAt(t.st());
        QFile::remove(link);
        QVERIFY(QFile::link(victim, link));
        opened.clear();
        QVERIFY(w.run(t));
        QCOMPARE(readFile(victim), QByteArray("not the window's file"));
        QVERIFY(!QFileInfo(link).isSymLink() || QFileInfo(link).symLinkTarget() != victim);
    }
};

QTEST_MAIN(ScratchLinksTest)
#include "app_scratch_links_test.moc"
