// nocturo-cli summary-join: the per-part summaries of a batch split over processes or machines
// (GNU parallel, a Slurm job array) joined into one summary, rows in the byte order of their file
// names. Fields are copied as they were written, quotes and all, so nothing is parsed twice.
#include "commands.h"
#include "console.h"

#include "common/input_file.h"
#include "common/output_file.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using nocturo::cli::Words;

void fail(const QString& message) { nocturo::cli::printErr(QStringLiteral("nocturo-cli summary-join: ") + message); }

// A part is a few hundred bytes a picture: a gigabyte is an archive of millions of nights.
constexpr std::int64_t kMaxSummaryBytes = std::int64_t{1} << 30;

struct Field {
    QByteArray raw;    // as written, quotes included
    QByteArray value;  // without its quotes
};

struct Row {
    std::vector<Field> fields;
    int line = 0;  // where it starts, for messages
};

struct Summary {
    QString path;
    std::vector<Row> rows;  // the header first
};

// Splits CSV text (RFC 4180: quoted fields may hold commas, quotes as "" and line breaks; LF or
// CR LF). Blank lines are skipped. On a malformed field, nothing, and error says where.
std::optional<std::vector<Row>> parseCsv(const QByteArray& text, QString* error) {
    std::vector<Row> rows;
    qsizetype p = 0;
    int line = 1;
    const qsizetype n = text.size();
    while (p < n) {
        if (text[p] == '\n' || (text[p] == '\r' && p + 1 < n && text[p + 1] == '\n')) {
            p += text[p] == '\r' ? 2 : 1;
            ++line;
            continue;
        }
        Row row;
        row.line = line;
        for (;;) {
            Field f;
            const qsizetype start = p;
            if (p < n && text[p] == '"') {
                ++p;
                for (;;) {
                    if (p >= n) {
                        *error = Words::tr("line %1: a quoted field is not closed").arg(row.line);
                        return std::nullopt;
                    }
                    if (text[p] == '"') {
                        if (p + 1 < n && text[p + 1] == '"') {
                            f.value += '"';
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    if (text[p] == '\n') ++line;
                    f.value += text[p++];
                }
                if (p < n && text[p] != ',' && text[p] != '\n' && text[p] != '\r') {
                    *error = Words::tr("line %1: text after a closing quote").arg(line);
                    return std::nullopt;
                }
            } else {
                while (p < n && text[p] != ',' && text[p] != '\n' && text[p] != '\r') ++p;
                f.value = text.mid(start, p - start);
            }
            f.raw = text.mid(start, p - start);
            row.fields.push_back(std::move(f));
            if (p < n && text[p] == ',') {
                ++p;
                continue;
            }
            break;
        }
        if (p < n && text[p] == '\r') ++p;
        if (p < n && text[p] == '\n') ++p;
        ++line;
        rows.push_back(std::move(row));
    }
    return rows;
}

QStringList names(const Row& header) {
    QStringList out;
    for (const Field& f : header.fields) out << QString::fromUtf8(f.value);
    return out;
}

// Reads one part and checks it on its own: a header starting with "file", and every row as wide.
std::optional<Summary> readSummary(const QString& path) {
    Summary s{path, {}};
    QByteArray bytes;
    try {
        bytes = nocturo::readInputFile(path, kMaxSummaryBytes);
    } catch (const nocturo::InputFileError& e) {
        fail(Words::tr("cannot read %1: %2").arg(path, e.reason()));
        return std::nullopt;
    }
    QString error;
    std::optional<std::vector<Row>> rows = parseCsv(bytes, &error);
    if (!rows) {
        fail(QStringLiteral("%1: %2").arg(path, error));
        return std::nullopt;
    }
    if (rows->empty() || rows->front().fields.front().value != "file") {
        fail(Words::tr("%1 is no summary of nocturo-cli extract (its first line does not start with the column "
                       "'file')")
                 .arg(path));
        return std::nullopt;
    }
    const std::size_t width = rows->front().fields.size();
    for (std::size_t i = 1; i < rows->size(); ++i) {
        const Row& r = (*rows)[i];
        if (r.fields.size() == width) continue;
        fail(Words::tr("%1: line %2 has %3 fields, its header %4")
                 .arg(path)
                 .arg(r.line)
                 .arg(r.fields.size())
                 .arg(width));
        return std::nullopt;
    }
    s.rows = std::move(*rows);
    return s;
}

// The header of the join: the widest one, when every other is the start of it. Summaries from
// versions that added columns at the end join (their rows get empty cells there); any other
// difference means columns of another meaning, and is refused rather than guessed at.
std::optional<QStringList> commonHeader(const std::vector<Summary>& parts) {
    const Summary* widest = &parts.front();
    for (const Summary& s : parts)
        if (s.rows.front().fields.size() > widest->rows.front().fields.size()) widest = &s;
    const QStringList all = names(widest->rows.front());
    for (const Summary& s : parts) {
        const QStringList own = names(s.rows.front());
        for (qsizetype k = 0; k < own.size(); ++k) {
            if (own[k] == all[k]) continue;
            fail(Words::tr("the columns of %1 and %2 differ at column %3 ('%4' and '%5'); only summaries whose "
                           "columns agree, or that add columns at the end, join")
                     .arg(s.path, widest->path)
                     .arg(k + 1)
                     .arg(own[k], all[k]));
            return std::nullopt;
        }
    }
    return all;
}

void printUsage(std::FILE* to) {
    nocturo::cli::writeText(
        to, QStringLiteral(
                "Usage: nocturo-cli summary-join OUT.csv IN.csv...\n"
                "Joins the summaries written by nocturo-cli extract --summary (one per process, machine or job)\n"
                "into OUT.csv: one header, then every row of every input, ordered by the file column (byte\n"
                "order, as LC_ALL=C sort; rows of the same file keep the order of the inputs). Inputs whose\n"
                "columns agree join; one whose header adds columns at the end joins too, the others' rows\n"
                "getting empty cells there. Any other difference is refused. OUT.csv is written whole or\n"
                "not at all, and may be one of the inputs.\n"
                "Exit status: 0 joined, 1 an input could not be read or joined, 2 bad arguments.\n"));
}

}  // namespace

int runSummaryJoin(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        printUsage(stdout);
        return 0;
    }
    if (args.size() < 2 || args.front().startsWith(u'-')) {
        fail(args.size() < 2 ? Words::tr("an output and at least one input needed")
                             : Words::tr("unknown option '%1'").arg(args.front()));
        printUsage(stderr);
        return 2;
    }
    const QString out = args.takeFirst();
    std::vector<Summary> parts;
    for (const QString& in : args) {
        std::optional<Summary> s = readSummary(in);
        if (!s) return 1;
        parts.push_back(std::move(*s));
    }
    const std::optional<QStringList> header = commonHeader(parts);
    if (!header) return 1;

    std::vector<const Row*> rows;
    for (const Summary& s : parts)
        for (std::size_t i = 1; i < s.rows.size(); ++i) rows.push_back(&s.rows[i]);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row* a, const Row* b) { return a->fields.front().value < b->fields.front().value; });

    const std::size_t width = static_cast<std::size_t>(header->size());
    QByteArray text;
    auto put = [&text, width](const Row& r) {
        for (std::size_t k = 0; k < width; ++k) {
            if (k > 0) text += ',';
            if (k < r.fields.size()) text += r.fields[k].raw;
        }
        text += '\n';
    };
    for (const Summary& s : parts)
        if (s.rows.front().fields.size() == width) {
            put(s.rows.front());
            break;
        }
    for (const Row* r : rows) put(*r);
    const QString reason = nocturo::writeOutputFile(out, text);
    if (!reason.isEmpty()) {
        fail(nocturo::writeFailureText(out, reason));
        return 1;
    }
    return 0;
}
