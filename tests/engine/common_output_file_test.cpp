// The one writer of output files: a failed write (a full disk, a size limit, an I/O error) leaves
// the old file as it was, says why in the system's words and leaves no temporary file; a link
// planted at the target is replaced, never written through; permissions are those of the old file
// or of a new one.
#include "common/jpeg_codec.h"
#include "common/output_file.h"
#include "common/png_codec.h"

#include "output_fault.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstring>
#include <functional>

using namespace nocturo;
using nocturo::testing::FailingWrites;

namespace {

// Hidden and system entries are listed too, so a leftover temporary file whose name starts with a
// dot still shows up; sorting by name keeps comparisons with a QStringList stable.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

WorkImage smallPicture() {
    // The colours vary per pixel, so the encoders produce real data. x * 2 reaches at most 190 and
    // y * 3 at most 189, so every channel stays within 0..255.
    WorkImage image(96, 64);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, makeColor(x * 2, y * 3, (x ^ y) & 255));
    return image;
}

// Each writer, called as its callers do; returns the reason of a failure ("" when it wrote).
struct Writer {
    const char* name;
    std::function<QString(const QString&)> write;
};

// Turns an encoder's exception into its what() text, and success into an empty string. This
// matches the return convention of writeOutputFile.
QString caught(const std::function<void()>& write) {
    try {
        write();
        return {};
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

const std::vector<Writer>& writers() {
    // Built once, on the first call. The 20000 bytes of the byte writer take 79 pieces of 256
    // bytes (78 full ones and 32 bytes), so any failAt used below falls inside the file.
    static const std::vector<Writer> all{
        {"bytes", [](const QString& path) { return writeOutputFile(path, QByteArray(20000, 'n')); }},
        {"jpeg", [](const QString& path) { return caught([&] { jpeg::encodeFile(smallPicture(), path, 90); }); }},
        {"png", [](const QString& path) { return caught([&] { png::encodeFile(smallPicture(), path); }); }},
    };
    return all;
}

}  // namespace

TEST(OutputFileFullDisk, AFailedWriteKeepsTheOldFileAndNamesTheCause) {
    struct Case {
        int failAt;
        int error;
    };
    // The first write, one in the middle (the file is written in 256-byte pieces), other causes.
    for (const Case c : {Case{1, ENOSPC}, Case{3, ENOSPC}, Case{2, EFBIG}, Case{1, EIO}, Case{4, EDQUOT}}) {
        for (const Writer& w : writers()) {
            SCOPED_TRACE(::testing::Message() << w.name << " fails at write " << c.failAt << " with " << c.error);
            QTemporaryDir dir;
            const QString path = writeFile(dir, "out.bin", "the old file");
            QString reason;
            {
                // The fault is scoped to the write alone. Reading the file back happens after this
                // block.
                const FailingWrites full(c.failAt, c.error, 256);
                reason = w.write(path);
                // This shows the injected failure was actually reached rather than the writer
                // finishing early.
                EXPECT_GE(FailingWrites::calls(), c.failAt);
            }
            // Here the reason must only contain the system's text. The writer may add words around
            // it.
            EXPECT_TRUE(reason.contains(QString::fromLocal8Bit(std::strerror(c.error)))) << reason.toStdString();
            EXPECT_EQ(readAll(path), QByteArray("the old file"));
            EXPECT_EQ(entriesOf(dir.path()), QStringList{"out.bin"});
        }
    }
}

TEST(OutputFileFullDisk, AFailedFirstWriteCreatesNoFile) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        // The first write fails while no file exists yet, so the folder must stay empty: no target
        // and no temporary file.
        const FailingWrites full(1);
        EXPECT_FALSE(w.write(dir.filePath("new.bin")).isEmpty());
        EXPECT_TRUE(entriesOf(dir.path()).isEmpty());
    }
}

TEST(OutputFile, WritesTakenInSmallPiecesComeOutWhole) {
    QByteArray bytes(10007, '\0');
    // i * 7 gives bytes that differ from piece to piece, so a piece that is lost, repeated or
    // reordered changes the content.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    QTemporaryDir dir;
    // A failure at write 1 << 30 is never reached, so only the piece size matters. 10007 bytes in
    // pieces of 333 take 30 full writes and one of 17 bytes: 31 calls, the value the expression
    // below computes.
    const FailingWrites pieces(1 << 30, ENOSPC, 333);
    EXPECT_EQ(writeOutputFile(dir.filePath("f"), bytes), QString());
    EXPECT_EQ(readAll(dir.filePath("f")), bytes);
    EXPECT_EQ(FailingWrites::calls(), (10007 + 332) / 333);
}

TEST(OutputFileLinks, APlantedLinkIsReplacedNeverWrittenThrough) {
    struct Case {
        const char* name;
        bool victimExists;
        bool victimIsFolder;
    };
    for (const Case c :
         {Case{"to a file", true, false}, Case{"dangling", false, false}, Case{"to a folder", true, true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir outside, out;
        const QString victim = outside.filePath("victim");
        if (c.victimIsFolder)
            ASSERT_TRUE(QDir().mkdir(victim));
        else if (c.victimExists)
            writeFile(outside, "victim", "not yours");
        const QString target = out.filePath("picture.jpg");
        ASSERT_TRUE(QFile::link(victim, target));
        // Only the first writer meets the link. After it replaces the link, the later writers
        // overwrite the regular file that took its place.
        for (const Writer& w : writers()) EXPECT_EQ(w.write(target), QString()) << w.name;
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_TRUE(QFileInfo(target).isFile());
        if (c.victimIsFolder)
            EXPECT_TRUE(entriesOf(victim).isEmpty());
        else if (c.victimExists)
            EXPECT_EQ(readAll(victim), QByteArray("not yours"));
        else
            EXPECT_FALSE(QFileInfo::exists(victim));
        EXPECT_EQ(entriesOf(out.path()), QStringList{"picture.jpg"});
    }
}

TEST(OutputFile, PermissionsAreTheOldFilesOrANewFiles) {
    // The mask can only be read by setting it, so it is set to 022 and put back at once. mask
    // holds the process's own value.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    QTemporaryDir dir;
    const QString old = writeFile(dir, "old", "x");
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0640), 0);
    ASSERT_EQ(writeOutputFile(old, "y"), QString());
    ASSERT_EQ(writeOutputFile(dir.filePath("new"), "z"), QString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(old).constData(), &st), 0);
    // The replaced file keeps the 0640 of the old one, not the mode a new file would get.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("new")).constData(), &st), 0);
    // Under a mask of 022, a new file comes out as 0644.
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

TEST(OutputFile, AnUnusablePlaceFailsWithItsCause) {
    QTemporaryDir dir;
    writeFile(dir, "file", "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    struct Case {
        QString path;
        int error;
    };
    // A missing parent folder, a parent that is a file, and a target that is a folder. In each
    // case the returned reason is exactly the system's text.
    for (const Case& c : {Case{dir.filePath("missing/out.csv"), ENOENT}, Case{dir.filePath("file/out.csv"), ENOTDIR},
                          Case{dir.filePath("folder"), EISDIR}}) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(writeOutputFile(c.path, "bytes"), QString::fromLocal8Bit(std::strerror(c.error)));
    }
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"file", "folder"}));
    EXPECT_TRUE(entriesOf(dir.filePath("folder")).isEmpty());
}

TEST(OutputFile, AnUncommittedFileLeavesTheOldOne) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "keep", "old");
    {
        OutputFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write(QByteArray("half of the new")));
    }
    OutputFile cancelled(path);
    ASSERT_TRUE(cancelled.open());
    ASSERT_TRUE(cancelled.write(QByteArray("new")));
    cancelled.cancel();
    // After cancel(), commit() reports false and nothing replaces the old file.
    EXPECT_FALSE(cancelled.commit());
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"keep"});
}
