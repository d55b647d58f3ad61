#include "summary_csv.h"

#include "console.h"

#include "common/output_file.h"

#include <QStringList>

namespace nocturo::cli {

namespace {

QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r')) return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

}  // namespace

QByteArray summaryCsv(const std::vector<Job>& jobs, const std::vector<Result>& results, int rows) {
    QString out = QStringLiteral(
        "file,date,exposure,f_number,iso,focal_length_mm,camera,width,height,stars,star_pixels,gps_lat,gps_lon,ms,"
        "error\n");
    auto opt = [](const std::optional<double>& v) { return v ? decimalText(*v) : QString(); };
    for (int i = 0; i < rows; ++i) {
        const Result& r = results[static_cast<std::size_t>(i)];
        QStringList f;
        f << csvField(jobs[static_cast<std::size_t>(i)].input);
        if (r.ok) {
            const PhotoFacts& p = r.facts;
            f << p.dateIso << opt(p.exposureSeconds) << opt(p.fNumber) << (p.iso ? QString::number(*p.iso) : QString())
              << opt(p.focalLengthMm) << csvField(p.camera) << QString::number(r.width) << QString::number(r.height)
              << QString::number(r.stars) << QString::number(r.starShare, 'f', 4)
              << (p.position ? degreesText(p.position->latitude) : QString())
              << (p.position ? degreesText(p.position->longitude) : QString()) << QString::number(r.ms, 'f', 1)
              << QString();
        } else {
            for (int k = 0; k < 13; ++k) f << QString();
            f << csvField(r.error.simplified());
        }
        out += f.join(u',') + u'\n';
    }
    return out.toUtf8();
}

bool saveSummary(const QString& path, const std::vector<Job>& jobs, const std::vector<Result>& results, int rows) {
    const QByteArray bytes = summaryCsv(jobs, results, rows);
    const QString reason = writeOutputFile(path, bytes);
    if (reason.isEmpty()) return true;
    printErr(QStringLiteral("nocturo-cli extract: cannot write the summary %1: %2").arg(path, reason));
    return false;
}

}  // namespace nocturo::cli
