// Opening a user-named file for reading: regular files and links to them only, never a wait on a
// FIFO, a size limit for whole-file reads, and the reason in the words the loader uses.
#include "common/input_file.h"
#include "support/special_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

using namespace nocturo;
using namespace nocturo::testing;

namespace {

// ASSERT in this void helper ends only the helper, not the calling SetUp, so a failed write still
// lets SetUp carry on; the file is closed when f leaves scope.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Each test gets a fresh temporary folder holding one entry of each kind, every one named .jpg, so
// only the kind, not the extension, can decide the outcome.
class InputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // "twelve bytes" is exactly 12 bytes, the size and limit the read test checks against.
        writeBytes(path("plain.jpg"), "twelve bytes");
        ASSERT_TRUE(makeFifo(path("fifo.jpg")));
        ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
        ASSERT_TRUE(makeSocket(path("socket.jpg")));
        ASSERT_TRUE(makeLink(path("plain.jpg"), path("link.jpg")));
        // The links point at a regular file, a character device and a FIFO, so a refusal must
        // judge the link's target, not the link.
        ASSERT_TRUE(makeLink("/dev/zero", path("zero.jpg")));
        ASSERT_TRUE(makeLink(path("fifo.jpg"), path("fifolink.jpg")));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

}  // namespace

// readInputFile is given a limit of 12, equal to the file size, so a limit the size merely reaches
// still reads.
TEST_F(InputFileTest, RegularFilesAndLinksToThemAreRead) {
    for (const char* name : {"plain.jpg", "link.jpg"}) {
        EXPECT_EQ(readInputFile(path(name), 12), QByteArray("twelve bytes")) << name;
        InputFile f(path(name));
        EXPECT_EQ(f.size(), 12) << name;
        EXPECT_GE(f.descriptor(), 0) << name;
        // The descriptor reads as an ordinary blocking one.
        EXPECT_EQ(::fcntl(f.descriptor(), F_GETFL) & O_NONBLOCK, 0) << name;
        FILE* stream = openInputStream(path(name));
        ASSERT_NE(stream, nullptr);
        // The buffer is larger than the file, so fread returning 12 shows the stream stops at the
        // file's end.
        char buffer[16] = {};
        EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, stream), 12u) << name;
        std::fclose(stream);
    }
}

TEST_F(InputFileTest, AnythingButARegularFileIsRefusedWithItsKind) {
    struct Case {
        const char* name;
        const char* reason;
    };
    // fifolink.jpg reports the FIFO kind of its target; the socket and missing cases carry the
    // system's own error text instead of a kind.
    const Case cases[] = {
        {"fifo.jpg", "not a regular file: FIFO"},
        {"fifolink.jpg", "not a regular file: FIFO"},
        {"folder.jpg", "not a regular file: folder"},
        {"zero.jpg", "not a regular file: character device"},
        // A socket cannot even be opened: the system's reason.
        {"socket.jpg", "No such device or address"},
        {"missing.jpg", "No such file or directory"},
    };
    for (const Case& c : cases) {
        const QString file = path(c.name);
        // Every way in: the descriptor, the stream for the decoder, the whole-file read.
        const std::function<void()> opens[] = {
            [&] { InputFile f(file); },
            [&] { std::fclose(openInputStream(file)); },
            [&] { readInputFile(file, 1 << 20); },
        };
        for (const auto& open : opens) {
            std::optional<InputFileError> error;
            // The open runs inside returnsWithoutWaiting, which is also given the FIFO's path; it
            // must report true for every case.
            const bool returned = returnsWithoutWaiting(
                [&] {
                    // The error is stored rather than left to escape; an open that succeeds leaves
                    // it empty and fails the ASSERT below.
                    try {
                        open();
                    } catch (const InputFileError& e) {
                        error = e;
                    }
                },
                {path("fifo.jpg")});
            EXPECT_TRUE(returned) << c.name << " waited on the FIFO";
            ASSERT_TRUE(error) << c.name << " was opened";
            EXPECT_EQ(error->reason(), QString::fromUtf8(c.reason)) << c.name;
            EXPECT_EQ(error->path(), file);
            // The message puts the path and the reason into the Japanese template, and what()
            // gives the same text as UTF-8.
            EXPECT_EQ(error->message(),
                      QStringLiteral("ファイルを開けません: %1 (%2)").arg(file, QString::fromUtf8(c.reason)));
            EXPECT_EQ(QString::fromUtf8(error->what()), error->message());
        }
    }
}

TEST_F(InputFileTest, WholeFileReadsStopAtTheLimit) {
    struct Case {
        qint64 size;
        qint64 limit;
        bool read;
    };
    const Case cases[] = {
        {0, 0, true},            // an empty file is no error here
        {1000, 1000, true},      // exactly the limit
        {1001, 1000, false},     // one byte over
        {1 << 20, 4096, false},  // far over: refused from the size, before the read
    };
    for (const Case& c : cases) {
        // One file is reused: Truncate empties it and resize grows it with zero bytes to the
        // case's size.
        const QString file = path("sized.bin");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(f.resize(c.size));
        }
        if (c.read) {
            EXPECT_EQ(readInputFile(file, c.limit).size(), c.size) << c.size;
            continue;
        }
        try {
            readInputFile(file, c.limit);
            ADD_FAILURE() << c.size << " bytes were read under a limit of " << c.limit;
        } catch (const InputFileError& e) {
            // For 1001 bytes under a limit of 1000 the reason reads "file too large: 1001 bytes,
            // at most 1000 are read".
            EXPECT_EQ(e.reason(),
                      QStringLiteral("file too large: %1 bytes, at most %2 are read").arg(c.size).arg(c.limit));
        }
    }
}
