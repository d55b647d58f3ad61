/*
 * Picks the folder for control data and makes it private to the current user. chooseControlFolder
 * prefers a writable program folder when not installed, then the config home, then home plus
 * ".config". makePrivateFolder creates each path component with mode 0700, then checks the final
 * folder: directory, owner, permissions, access. Errors come back as translated text through the
 * optional pointer.
 */
#include "settings/control_folder.h"

#include "common/error_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nocturo {

namespace {

// Cleans the path first, e.g. "/home/u/.config/" gives "/home/u/.config/Nocturo/controldata".
QString configFolderFrom(const QString& configHome) {
    return QDir::cleanPath(configHome) + QStringLiteral("/Nocturo/controldata");
}

}  // namespace

ControlFolderChoice chooseControlFolder(const ControlFolderSearch& search) {
    if (search.programFolderWritable && !search.installed && !search.programFolder.isEmpty())
        return {ControlFolderKind::ProgramFolder, QDir::cleanPath(search.programFolder) + QStringLiteral("/controldata")};
    // A relative config home or home is passed over, so a folder is never placed relative to the
    // working directory.
    if (QDir::isAbsolutePath(search.configHome))
        return {ControlFolderKind::UserConfig, configFolderFrom(search.configHome)};
    if (QDir::isAbsolutePath(search.home))
        return {ControlFolderKind::UserConfig, configFolderFrom(search.home + QStringLiteral("/.config"))};
    // A default-constructed choice when no candidate qualifies.
    return {};
}

bool makePrivateFolder(const QString& folder, QString* error) {
    // Every failure returns false, filling error only when the caller gave one.
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    const QString clean = QDir::cleanPath(folder);
    if (!QDir::isAbsolutePath(clean))
        return fail(QCoreApplication::translate("nocturo::settings", "絶対パスではありません: %1").arg(folder));

    // Components are created one by one with 0700, so that no moment exists in which another
    // user could enter a folder of ours; one that appears meanwhile is checked like any other.
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        // EEXIST is not a failure: existing components are passed over, and only the final folder
        // is examined below.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return fail(QCoreApplication::translate("nocturo::settings", "フォルダを作成できません: %1 (%2)")
                            .arg(path, systemErrorText(errno)));
    }

    const QByteArray native = QFile::encodeName(clean);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return fail(QCoreApplication::translate("nocturo::settings", "フォルダを調べられません: %1 (%2)")
                        .arg(clean, systemErrorText(errno)));
    if (!S_ISDIR(info.st_mode))
        return fail(QCoreApplication::translate("nocturo::settings", "フォルダではありません: %1").arg(clean));
    if (info.st_uid != ::getuid())
        return fail(QCoreApplication::translate("nocturo::settings", "ほかのユーザーのフォルダです: %1").arg(clean));
    // Any group or other bit, e.g. mode 0755, is cut back to 0700; a folder already 0700 is not
    // touched.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return fail(QCoreApplication::translate("nocturo::settings", "フォルダを自分専用にできません: %1 (%2)")
                        .arg(clean, systemErrorText(errno)));
    // Checks write and search permission for the real user ID.
    if (::access(native.constData(), W_OK | X_OK) != 0)
        return fail(QCoreApplication::translate("nocturo::settings", "フォルダに書き込めません: %1 (%2)")
                        .arg(clean, systemErrorText(errno)));
    return true;
}

}  // namespace nocturo
