// Every file the program writes goes through OutputFile: the bytes go to a fresh file beside the
// target, created exclusively (so no planted link or file is written through), and are renamed
// over the target only when every write and the close succeeded. On any failure the old file
// stays as it was and the reason is the system's text for errno ("No space left on device").
#pragma once

#include "common/wording.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <cstddef>

namespace nocturo {

class OutputFile {
public:
    // Sync: fsync before the rename, for a file whose loss after a crash would hurt (the settings).
    // Pictures and lists skip it: a batch of hundreds would pay a disk flush for each.
    enum class Durability { Plain, Sync };

    explicit OutputFile(QString path, Durability durability = Durability::Plain);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an uncommitted file is removed; the target is untouched

    // Creates the temporary file; false with errorString() when the folder does not take it.
    bool open();
    // Writes all n bytes; false on the first failed write (later writes and commit fail too).
    bool write(const void* data, std::size_t n);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), static_cast<std::size_t>(bytes.size())); }
    // Closes (and syncs) the file and renames it over the target; false, target untouched, on failure.
    bool commit();
    // Drops what was written; the target is untouched.
    void cancel();

    // Why the last step failed, from errno.
    const QString& errorString() const { return error_; }
    const QString& path() const { return path_; }

private:
    bool fail(int errorNumber);

    QString path_;
    Durability durability_;
    QByteArray tempName_;  // native name of the temporary file while it exists
    int fd_ = -1;
    bool failed_ = false;
    QString error_;
};

// Writes bytes to path through OutputFile; returns an empty string on success, else the reason.
QString writeOutputFile(const QString& path, const QByteArray& bytes,
                        OutputFile::Durability durability = OutputFile::Durability::Plain);

// The message for a file that could not be written: its path and the reason writeOutputFile gave,
// in the interface language (Text) or with its source beside it (Wording).
Wording writeFailureWording(const QString& path, const QString& reason);
QString writeFailureText(const QString& path, const QString& reason);

// For tests: every write of every OutputFile goes through `write` instead of ::write while it is
// set (nullptr restores ::write); a hook that returns -1 with errno set simulates a full disk.
using OutputWriteFunction = ssize_t (*)(int fd, const void* data, std::size_t n);
void setOutputWriteFunction(OutputWriteFunction write);

}  // namespace nocturo
