/*
 * Default implementations of the desktop hooks, plus locating installed documents and help pages.
 * Each hook is a function-local static std::function returned by reference, so an assignment to it
 * replaces the behaviour for every later call. The program starters send non-executables to
 * documentOpener() at call time, so replacing the opener also covers them. openHelpPage combines
 * helpPagePath with the opener and shows a message box when the desktop refuses.
 */
#include "app/desktop.h"

#include "app/error_boundary.h"
#include "common/interface_language.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace nocturo {

DesktopRequest& documentOpener() {
    static DesktopRequest open = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return open;
}

DesktopRequest& programStarter() {
    // A blank or whitespace-only path is refused. Only an executable regular file is started; a
    // folder or document goes through the current document hook.
    static DesktopRequest start = [](const QString& path) {
        if (path.trimmed().isEmpty()) return false;
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable()) return QProcess::startDetached(path, {});
        return documentOpener()(path);
    };
    return start;
}

DesktopBeep& beeper() {
    static DesktopBeep sound = [] { QApplication::beep(); };
    return sound;
}

ProgramLaunch& programLauncher() {
    // The arguments go only to a started executable; a document is opened without them.
    static ProgramLaunch launch = [](const QString& path, const QStringList& arguments) {
        if (path.trimmed().isEmpty()) return false;
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable()) return QProcess::startDetached(path, arguments);
        return documentOpener()(path);
    };
    return launch;
}

// Only the share path is canonicalised, which resolves its "..". When no location has the file,
// the path beside the program is still returned.
QString installedDocumentPath(const QString& relativePath) {
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString besideProgram = programFolder + u'/' + relativePath;
    if (QFileInfo(besideProgram).isFile()) return besideProgram;
    const QString shared = programFolder + QStringLiteral("/../share/nocturo/") + relativePath;
    if (QFileInfo(shared).isFile()) return QFileInfo(shared).canonicalFilePath();
    const QString data = QStandardPaths::locate(QStandardPaths::AppDataLocation, relativePath);
    return data.isEmpty() ? besideProgram : data;
}

QString helpPagePath(const QString& relativePath) {
    if (currentLanguage() == UiLanguage::Japanese) return installedDocumentPath(relativePath);
    // The English page lies beside the Japanese one ("index.en.html"); an installation without it
    // still has the Japanese page to offer, and with neither the English one is named.
    QString english = relativePath;
    // "help/index.html" gets ".en" inserted five characters from the end, giving
    // "help/index.en.html". A name not ending in .html is looked up unchanged.
    if (english.endsWith(QLatin1String(".html"))) english.insert(english.size() - 5, QLatin1String(".en"));
    const QString englishPath = installedDocumentPath(english);
    if (QFileInfo(englishPath).isFile()) return englishPath;
    const QString japanesePath = installedDocumentPath(relativePath);
    return QFileInfo(japanesePath).isFile() ? japanesePath : englishPath;
}

void openHelpPage(QWidget* parent, const QString& relativePath) {
    const QString path = helpPagePath(relativePath);
    if (!documentOpener()(path))
        showErrorMessage(parent, QCoreApplication::translate("nocturo::desktop", "ヘルプを開けませんでした: %1").arg(path));
}

}  // namespace nocturo
