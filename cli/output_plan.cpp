#include "output_plan.h"

#include "console.h"

#include "extract/star_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace nocturo::cli {

namespace {

const char* const kStarListEndings = QT_TRANSLATE_NOOP("nocturo::cli", ".csv or .json");

// Where one output option sends each job's file: into the folder it names as <input name> +
// `suffix`; else, for a single input, to the file itself, when it has one of the `endings`
// (`accepted`) and its folder exists. Empty paths when the option was not given.
std::vector<QString> targetsOf(const std::vector<Job>& jobs, const char* option, const QString& value,
                               const QString& suffix, bool (*accepted)(const QString&), const char* endings) {
    std::vector<QString> paths(jobs.size());
    if (value.isEmpty()) return paths;
    const QString name = QString::fromLatin1(option);
    if (QFileInfo(value).isDir()) {
        for (std::size_t i = 0; i < jobs.size(); ++i)
            paths[i] = QDir(value).filePath(QFileInfo(jobs[i].input).completeBaseName() + suffix);
        return paths;
    }
    if (jobs.size() > 1)
        throw UsageError{Words::tr("%1: with several inputs '%2' must be an existing folder").arg(name, value)};
    if (!accepted(value)) throw UsageError{Words::tr("%1: '%2' must end in %3").arg(name, value, Words::tr(endings))};
    if (!QFileInfo(QFileInfo(value).absolutePath()).isDir())
        throw UsageError{Words::tr("%1: the folder of '%2' does not exist").arg(name, value)};
    paths[0] = value;
    return paths;
}

void checkSummaryPath(const QString& summary) {
    if (summary.isEmpty()) return;
    if (QFileInfo(summary).suffix().toLower() != QLatin1String("csv") || QFileInfo(summary).isDir())
        throw UsageError{Words::tr("--summary: '%1' must be a file ending in .csv").arg(summary)};
    if (!QFileInfo(QFileInfo(summary).absolutePath()).isDir())
        throw UsageError{Words::tr("--summary: the folder of '%1' does not exist").arg(summary)};
}

// Which file a name reaches: an existing one by device and inode (links followed, so a link or a
// linked folder is caught), a new one by the real path of its folder and its name.
QString fileKey(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return QStringLiteral("%1:%2").arg(static_cast<qulonglong>(st.st_dev)).arg(static_cast<qulonglong>(st.st_ino));
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

// No file may be written twice, and no input may be overwritten.
void checkNoClashes(const std::vector<Job>& jobs, const QString& summary) {
    QSet<QString> inputs, written;
    for (const Job& j : jobs) inputs.insert(fileKey(j.input));
    auto claim = [&](const QString& path) {
        if (path.isEmpty()) return;
        const QString key = fileKey(path);
        if (inputs.contains(key)) throw UsageError{Words::tr("'%1' would overwrite an input").arg(path)};
        if (written.contains(key))
            throw UsageError{Words::tr("'%1' would be written twice (same file name)").arg(path)};
        written.insert(key);
    };
    for (const Job& j : jobs)
        for (const QString* path : {&j.output, &j.mark, &j.stars, &j.wcs}) claim(*path);
    claim(summary);
}

// --wcs: <input name>.wcs in a folder, or the .wcs file of one input.
std::vector<QString> wcsTargets(const std::vector<Job>& jobs, const QString& wcs) {
    return targetsOf(
        jobs, "--wcs", wcs, QStringLiteral(".wcs"),
        [](const QString& p) { return QFileInfo(p).suffix().toLower() == QLatin1String("wcs"); }, ".wcs");
}

}  // namespace

OutputKind kindOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) return OutputKind::Png;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return OutputKind::Jpeg;
    return OutputKind::None;
}

void assignOutputs(std::vector<Job>& jobs, const QString& output, const QString& mark, const QString& stars,
                   const QString& summary, const QString& wcs) {
    const std::vector<QString> outputs = targetsOf(
        jobs, "-o", output, QStringLiteral(".png"), [](const QString& p) { return kindOf(p) != OutputKind::None; },
        QT_TRANSLATE_NOOP("nocturo::cli", ".png, .jpg or .jpeg"));
    const std::vector<QString> marks = targetsOf(
        jobs, "--mark", mark, QStringLiteral("-mark.png"),
        [](const QString& p) { return kindOf(p) == OutputKind::Png; }, ".png");
    const std::vector<QString> lists =
        targetsOf(jobs, "--stars", stars, QStringLiteral("-stars.csv"), isStarListPath, kStarListEndings);
    const std::vector<QString> wcsFiles = wcsTargets(jobs, wcs);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].output = outputs[i];
        jobs[i].mark = marks[i];
        jobs[i].stars = lists[i];
        jobs[i].wcs = wcsFiles[i];
    }
    checkSummaryPath(summary);
    checkNoClashes(jobs, summary);
}

void assignListOutputs(std::vector<Job>& jobs, const QString& output, const QString& summary, const QString& wcs) {
    const std::vector<QString> lists =
        targetsOf(jobs, "-o", output, QStringLiteral(".csv"), isStarListPath, kStarListEndings);
    const std::vector<QString> wcsFiles = wcsTargets(jobs, wcs);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].stars = lists[i];
        jobs[i].wcs = wcsFiles[i];
    }
    checkSummaryPath(summary);
    checkNoClashes(jobs, summary);
}

}  // namespace nocturo::cli
