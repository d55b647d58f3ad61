#include "app/start_language.h"

#include "settings/settings_file.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace nocturo {

namespace {

// A writable folder already, or one that can be made in a writable parent (looked at only:
// nothing is created beside a program that will not use it).
bool canBecomeWritableFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.exists()) return info.isDir() && info.isWritable();
    const QFileInfo parent(info.absolutePath());
    return parent.isDir() && parent.isWritable();
}

}  // namespace

ControlFolderSearch programControlFolderSearch() {
    ControlFolderSearch search;
    search.programFolder = QCoreApplication::applicationDirPath();
    search.programFolderWritable = canBecomeWritableFolder(search.programFolder + QStringLiteral("/controldata"));
    search.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    search.home = qEnvironmentVariable("HOME");
    // Run from an install prefix, the program folder belongs to the package manager, even to root.
    search.installed = QFileInfo(search.programFolder + QStringLiteral("/../share/nocturo")).isDir();
    return search;
}

UiLanguage startLanguage(const QString& controlFolderOverride) {
    const QString folder = controlFolderOverride.isEmpty() ? chooseControlFolder(programControlFolderSearch()).folder
                                                           : controlFolderOverride;
    // Its problems are told by start-up, which reads the file again once the window is up.
    const SettingsRead settings =
        folder.isEmpty() ? SettingsRead() : ReadSettings(folder + QStringLiteral("/ctrl.txt"));
    return chooseLanguage(settings.SettingLanguage);
}

}  // namespace nocturo
