// Opening a file that the user named, for reading. Every reader of pictures and of the settings
// goes through here: only a regular file (or a link to one) is read. A FIFO would block the open
// for ever and a device such as /dev/zero would feed bytes without end, so the open never waits
// (O_NONBLOCK) and the type is taken from the open descriptor, leaving no gap between the check
// and the read.
#pragma once

#include "common/wording.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace nocturo {

// A file that cannot be read. reason() is the system's text for the error (strerror) or what
// was refused ("not a regular file: FIFO"); what() is message() in UTF-8.
class InputFileError : public WordedError {
public:
    InputFileError(const QString& path, const QString& reason);
    const QString& path() const { return path_; }
    const QString& reason() const { return reason_; }
    // "ファイルを開けません: <path> (<reason>)", the loader's words for a file it cannot open.
    QString message() const;

private:
    QString path_;
    QString reason_;
};

// An open descriptor of a regular file, closed with the object.
class InputFile {
public:
    // Throws InputFileError when the path cannot be opened or is no regular file.
    explicit InputFile(const QString& path);
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int descriptor() const { return fd_; }
    // The size when it was opened.
    std::int64_t size() const { return size_; }
    // Hands the descriptor to the caller, who closes it from then on.
    int release();

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

// The same file as a stdio stream (for libjpeg), to be closed with fclose. Throws InputFileError.
FILE* openInputStream(const QString& path);

// The whole file, for readers that take everything into memory. A file of more than maxBytes is
// refused (InputFileError) before anything is allocated; one that grows while it is read is
// refused once it passes the limit.
QByteArray readInputFile(const QString& path, std::int64_t maxBytes);

}  // namespace nocturo
