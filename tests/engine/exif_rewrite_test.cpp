// What WriteExif puts into a file, checked by a TIFF walk of our own in the test (not through the
// reader): pointers and the directories they lead to, tag order, word alignment, the maker
// note's place, the thumbnail directory and ASCII counts.

#include "exif/exif_info.h"

#include "common/jpeg_codec.h"
#include "exif_builder.h"
#include "output_fault.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <map>

using namespace nocturo;
namespace xt = exif_test;

namespace {

// Fixture names are appended directly to this path, so it ends with a slash.
const QString kFixtures = QStringLiteral(NOCTURO_FIXTURES "/exif/");


// One directory entry as it lies in the file.
struct RawEntry {
    std::uint16_t tag = 0, type = 0;
    std::uint32_t count = 0;
    std::uint32_t field = 0;   // the value field as a number
    QByteArray value;          // the value bytes, wherever they lie
    // True when the value needs more than four bytes, so field is an offset into the TIFF block
    // and not the value itself.
    bool outOfLine = false;
};
// A parsed IFD; offset counts from the first byte of the TIFF header, and entries keep file order.
struct RawDir {
    std::uint32_t offset = 0;
    std::vector<RawEntry> entries;
    // Returns the first entry with the tag, or nullptr. The pointer aims into entries, so it stays
    // valid only while this RawDir lives unchanged.
    const RawEntry* find(std::uint16_t tag) const {
        for (const RawEntry& e : entries)
            if (e.tag == tag) return &e;
        return nullptr;
    }
};

// The TIFF block of the file's Exif APP1, walked as any reader would: IFD0 from the header,
// the Exif, GPS and Interoperability IFDs through their pointers, IFD1 as IFD0's next.
class Walk {
public:
    // Walks the markers from byte 2, just past SOI. Each big-endian length counts its own two
    // bytes. The walk stops at SOS (0xDA), at a byte that is not 0xFF, or at the first APP1 that
    // starts with the Exif header.
    explicit Walk(const QByteArray& file) {
        qsizetype at = 2;
        while (at + 4 <= file.size() && static_cast<unsigned char>(file[at]) == 0xFF) {
            const int marker = static_cast<unsigned char>(file[at + 1]);
            const int length = (static_cast<unsigned char>(file[at + 2]) << 8) | static_cast<unsigned char>(file[at + 3]);
            if (marker == 0xE1 && file.mid(at + 4, 6) == QByteArray("Exif\0\0", 6)) {
                // The TIFF block starts 10 bytes into the segment (marker 2, length 2, header 6).
                // It is length - 8 bytes long: for length 1000 that is 992 bytes.
                tiff = file.mid(at + 10, length - 8);
                break;
            }
            if (marker == 0xDA) break;
            at += 2 + length;
        }
        // With no block or a block too short for a header, dirs stays empty. Tests that call
        // dirs.at() then fail.
        if (tiff.size() < 8) return;
        // "II" means little-endian; anything else is read as big-endian.
        little = tiff.startsWith("II");
        // Each directory found is stored under its name, so later checks can look it up; the copy
        // is also returned to follow its pointers.
        const auto read = [&](std::uint32_t offset, const char* name) {
            RawDir d = dir(offset);
            dirs[name] = d;
            return d;
        };
        // The IFD0 offset is the header's LONG at bytes 4..7.
        const RawDir ifd0 = read(u32(4), "IFD0");
        // 34665 is the Exif IFD pointer and 40965 the Interoperability pointer inside it; an
        // Interop directory is reached only through the Exif one.
        if (const RawEntry* p = ifd0.find(34665)) {
            const RawDir exif = read(p->field, "Exif");
            if (const RawEntry* q = exif.find(40965)) read(q->field, "Interop");
        }
        if (const RawEntry* p = ifd0.find(34853)) read(p->field, "GPS");
        // next0 was filled in while IFD0 was parsed just above, so this check must come after that
        // read.
        if (next0 != 0) read(next0, "IFD1");
    }

    // An offset past the block records a test failure and yields 0, so a bad pointer fails the
    // test without reading out of bounds.
    std::uint16_t u16(std::uint32_t at) const {
        if (static_cast<qsizetype>(at) + 2 > tiff.size()) {
            ADD_FAILURE() << "read at " << at << " outside the block";
            return 0;
        }
        const auto b = [&](std::uint32_t k) { return static_cast<unsigned>(static_cast<unsigned char>(tiff[k])); };
        // For the bytes 0x12 0x34, little-endian gives 0x3412 and big-endian gives 0x1234.
        return static_cast<std::uint16_t>(little ? b(at) | b(at + 1) << 8 : b(at) << 8 | b(at + 1));
    }
    // Joins two u16 halves in the block's byte order. Each half that falls outside the block adds
    // its own failure and counts as 0.
    std::uint32_t u32(std::uint32_t at) const {
        return little ? u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16
                      : static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2);
    }

    // The bytes after "Exif\0\0". Every offset in the directories counts from its first byte.
    QByteArray tiff;
    bool little = true;
    // Keyed "IFD0", "Exif", "Interop", "GPS" and "IFD1". Only directories actually reached are
    // present, and the map iterates them in name order.
    std::map<std::string, RawDir> dirs;
    // IFD0's next-IFD offset, which is IFD1's place. It is 0 when there is no IFD1 or no block.
    std::uint32_t next0 = 0;

private:
    // Parses the entry table at offset. It stops with a failure, keeping no entries, when the
    // count word or the table would run past the block.
    RawDir dir(std::uint32_t offset) {
        RawDir d;
        d.offset = offset;
        if (offset + 2 > static_cast<std::uint32_t>(tiff.size())) {
            ADD_FAILURE() << "directory at " << offset << " outside the block";
            return d;
        }
        const int n = u16(offset);
        // The size is computed in 64 bits so a large count cannot wrap. A directory needs 2 bytes
        // of count, 12 per entry and a 4-byte next pointer: 3 entries need 42 bytes.
        if (offset + 2 + 12 * static_cast<std::uint64_t>(n) + 4 > static_cast<std::uint64_t>(tiff.size())) {
            ADD_FAILURE() << "directory at " << offset << " with " << n << " entries runs past the block";
            return d;
        }
        // Bytes per unit for the TIFF types 1 to 12; index 0 is unused.
        static const int kSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        for (int i = 0; i < n; ++i) {
            const std::uint32_t e = offset + 2 + 12 * static_cast<std::uint32_t>(i);
            RawEntry r;
            r.tag = u16(e);
            r.type = u16(e + 2);
            r.count = u32(e + 4);
            r.field = u32(e + 8);
            // An unknown type gives 0 bytes, so its value is empty and counted as inline. A
            // RATIONAL with count 1 needs 8 bytes and lies out of line; a SHORT with count 2 needs
            // 4 bytes and fits the field.
            const std::uint32_t bytes = r.type <= 12 ? kSize[r.type] * r.count : 0;
            r.outOfLine = bytes > 4;
            // mid() stops at the end of the block, so an out-of-line value reaching past the block
            // comes back shorter than its count says.
            r.value = r.outOfLine ? tiff.mid(r.field, bytes) : tiff.mid(e + 8, bytes);
            d.entries.push_back(r);
        }
        // Only the directory at the header's IFD0 offset sets next0, because only IFD0's next
        // pointer leads to IFD1.
        if (d.offset == u32(4)) next0 = u32(offset + 2 + 12 * static_cast<std::uint32_t>(n));
        return d;
    }
};

// Tags in file order, for comparing both the set of tags and their order in one check.
std::vector<std::uint16_t> tagsOf(const RawDir& d) {
    std::vector<std::uint16_t> tags;
    for (const RawEntry& e : d.entries) tags.push_back(e.tag);
    return tags;
}

// A JPEG that decodes: the thumbnail is built from it.
QByteArray realJpeg(int w = 64, int h = 48) {
    // Writes w*3 bytes per row with a pattern that changes over x and y, wrapping through uint8,
    // so the encoder gets varied content to compress.
    WorkImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) image.row(y)[x] = static_cast<std::uint8_t>(x * 7 + y * 3);
    return jpeg::encode(image, 90);
}
// Inserts an APP1 built from the directories right after SOI of a real JPEG.
QByteArray realJpegWith(const xt::Dirs& d, bool little = true) {
    const QByteArray body = realJpeg();
    // SOI, then the new APP1, then everything that followed SOI in the encoded image.
    return body.left(2) + xt::exifApp1(xt::buildTiff(d, little)) + body.mid(2);
}

}  // namespace

// ---- Pointers ----

TEST(RewritePointers, ValuesSetIntoADirectoryThatHadNoPointerAreFoundAgain) {
    struct Case {
        const char* name;
        QByteArray file;
    };
    xt::Dirs ifd0Only;
    ifd0Only.ifd0 = {xt::ascii(271, "Maker")};
    // One file has no Exif segment at all; in the other, IFD0 has no Exif, GPS or Interoperability
    // pointer. The writer must create every pointer it needs.
    const Case files[] = {{"no EXIF at all", xt::jpeg(xt::jfifApp0())}, {"IFD0 only", xt::buildJpeg(ifd0Only)}};
    for (const Case& f : files) {
        SCOPED_TRACE(f.name);
        QTemporaryDir dir;
        const QString path = writeFile(dir, "p.jpg", f.file);
        TExifInfo info;
        info.setImageFileName(path);
        // These two values belong in the Exif IFD, and the two tag-1 entries below go into the GPS
        // and Interoperability IFDs, so all three pointers must be written.
        info.setDateTimeOriginalText("2020:01:02 03:04:05");
        info.WriteUserComment("hello", ucAscii);
        TEntryItem* lat = info.Entrys().AddTag(1);
        lat->setIFDNumber(eiGPS);
        lat->SetText("N");
        TEntryItem* index = info.Entrys().AddTag(1);
        index->setIFDNumber(eiInteroperability);
        index->SetText("R98");
        // The second argument asks for a thumbnail; false writes none.
        ASSERT_TRUE(info.WriteExif(path, false));

        // A fresh reader finds the values only if every pointer leads to its directory.
        TExifInfo back;
        back.setImageFileName(path);
        EXPECT_EQ(back.DateTimeOriginalText(), "2020:01:02 03:04:05");
        EXPECT_EQ(back.UserComment(), "hello");
        EXPECT_EQ(back.GPSLatitudeRef(), QChar('N'));
        EXPECT_EQ(back.InteroperabilityIndex(), "R98");
    }
}

TEST(RewritePointers, InteropAloneBringsAnExifDirectoryWithItsPointer) {
    QTemporaryDir dir;
    // The JPEG has no segment before the image data, so the writer builds the whole block.
    const QString path = writeFile(dir, "p.jpg", xt::jpeg(QByteArray()));
    TExifInfo info;
    TEntryItem* index = info.Entrys().AddTag(1);
    index->setIFDNumber(eiInteroperability);
    index->SetText("R98");
    ASSERT_TRUE(info.WriteExif(path, false));
    const Walk w(readAll(path));
    ASSERT_TRUE(w.dirs.count("Exif"));
    // An Exif directory holding only the Interoperability pointer is still written, because the
    // Interop directory can only be reached through it.
    EXPECT_EQ(tagsOf(w.dirs.at("Exif")), std::vector<std::uint16_t>{40965});
    ASSERT_TRUE(w.dirs.count("Interop"));
    EXPECT_EQ(tagsOf(w.dirs.at("Interop")), std::vector<std::uint16_t>{1});
}

TEST(RewritePointers, APointerToADirectoryLeftEmptyIsLeftOut) {
    xt::Dirs d;
    d.ifd0 = {xt::ascii(271, "Maker")};
    d.exif = {xt::shorts(34855, {800})};
    d.gps = {xt::ascii(1, "N")};
    d.interop = {xt::ascii(1, "R98")};
    QTemporaryDir dir;
    const QString path = writeFile(dir, "p.jpg", xt::buildJpeg(d));
    TExifInfo info;
    info.setImageFileName(path);
    // Empty the GPS and Interoperability directories; their pointers stay in the collection.
    for (int i = info.Entrys().Count() - 1; i >= 0; --i) {
        const TEntryItem* e = info.Entrys().Items(i);
        if (e->IFDNumber() == eiGPS || e->IFDNumber() == eiInteroperability) info.Entrys().Delete(i);
    }
    ASSERT_TRUE(info.WriteExif(path, false));
    const Walk w(readAll(path));
    // IFD0 keeps the Exif pointer but loses 34853, the GPS pointer, and the Exif directory loses
    // 40965; no pointer may lead to an empty directory.
    EXPECT_EQ(tagsOf(w.dirs.at("IFD0")), (std::vector<std::uint16_t>{271, 34665}));
    EXPECT_EQ(tagsOf(w.dirs.at("Exif")), std::vector<std::uint16_t>{34855});
    EXPECT_FALSE(w.dirs.count("GPS"));
}

// ---- Order and alignment ----

TEST(RewriteLayout, DirectoriesInTagOrderAndEverythingOnEvenOffsets) {
    const char* fixtures[] = {"Canon_40D.jpg", "Fujifilm_FinePix6900ZOOM.jpg", "Nikon_D70.jpg", "Pentax_K10D.jpg",
                              "xmp_no_exif.jpg", "orientation_landscape_6.jpg"};
    for (const char* name : fixtures) {
        for (const bool thumbnail : {false, true}) {
            SCOPED_TRACE(std::string(name) + (thumbnail ? " with thumbnail" : ""));
            QTemporaryDir dir;
            const QString path = writeFile(dir, "p.jpg", readAll(kFixtures + name));
            TExifInfo info;
            info.setImageFileName(path);
            // Setters append: the new entries must still land in tag order.
            info.setArtist("Somebody");                 // 315, after 306 and others
            info.setSubsecTimeOriginal(12);           // Exif 37521
            info.setImageDescription("A sky with stars, seen from the hill behind the house");  // 270
            ASSERT_TRUE(info.WriteExif(path, thumbnail));
            const Walk w(readAll(path));
            ASSERT_FALSE(w.dirs.empty());
            // Each directory found must start on an even offset, list ascending tags with no tag
            // twice, and keep every out-of-line value on an even offset.
            for (const auto& [dname, d] : w.dirs) {
                SCOPED_TRACE(dname);
                EXPECT_EQ(d.offset % 2, 0u) << "directory at " << d.offset;
                const std::vector<std::uint16_t> tags = tagsOf(d);
                EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
                EXPECT_EQ(std::adjacent_find(tags.begin(), tags.end()), tags.end()) << "a tag twice";
                for (const RawEntry& e : d.entries) {
                    // Inline values lie inside the 12-byte entry, so only offsets need alignment.
                    if (!e.outOfLine) continue;
                    EXPECT_EQ(e.field % 2, 0u) << "tag " << e.tag << " value at " << e.field;
                }
            }
            // With a thumbnail asked for, IFD1 must exist and IFD0's next pointer must be even
            // too.
            if (thumbnail) {
                ASSERT_TRUE(w.dirs.count("IFD1"));
                EXPECT_EQ(w.next0 % 2, 0u);
            }
        }
    }
}

// ---- Maker note ----

TEST(RewriteMakerNote, StaysAtItsOffsetByteForByteWhateverElseChanges) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "p.jpg", readAll(kFixtures + "Fujifilm_FinePix6900ZOOM.jpg"));
    // The note's place and bytes in the untouched fixture are the reference for every case.
    const Walk before(readAll(path));
    const RawEntry* note0 = before.dirs.at("Exif").find(37500);
    ASSERT_TRUE(note0 && note0->outOfLine);

    struct Change {
        const char* name;
        std::function<void(TExifInfo&)> apply;
    };
    const Change changes[] = {
        {"nothing", [](TExifInfo&) {}},
        {"texts grow", [](TExifInfo& i) {
             i.setImageDescription(QString(300, u'x'));
             i.setArtist("Somebody with a long name");
         }},
        {"texts shrink", [](TExifInfo& i) {
             i.setMake("F");
             i.setModel("M");
             i.setSoftware("S");
         }},
    };
    for (const Change& c : changes) {
        for (const bool thumbnail : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (thumbnail ? " with thumbnail" : ""));
            // Each case starts again from the fixture, so earlier writes do not carry over.
            writeFile(dir, "p.jpg", readAll(kFixtures + "Fujifilm_FinePix6900ZOOM.jpg"));
            std::vector<int> errors;
            TExifInfo info;
            // No reported error means the note was neither moved nor cut.
            info.setOnError([&](TExifInfo*, int code, bool&) { errors.push_back(code); });
            info.setImageFileName(path);
            c.apply(info);
            ASSERT_TRUE(info.WriteExif(path, thumbnail));
            const Walk after(readAll(path));
            const RawEntry* note = after.dirs.at("Exif").find(37500);
            ASSERT_TRUE(note);
            EXPECT_EQ(note->field, note0->field);
            EXPECT_EQ(note->value, note0->value);
            EXPECT_TRUE(errors.empty());
            // Nothing else overlaps it.
            for (const auto& [dname, d] : after.dirs) {
                // A directory occupies 2 + 12 * entries + 4 bytes. It must end before the note or
                // start after it; the note is UNDEFINED, so count is its length in bytes.
                const std::uint32_t dirEnd = d.offset + 2 + 12 * static_cast<std::uint32_t>(d.entries.size()) + 4;
                EXPECT_TRUE(dirEnd <= note->field || d.offset >= note->field + note->count) << dname;
                for (const RawEntry& e : d.entries) {
                    // The pointer comparison works because note points into after.dirs as well.
                    if (!e.outOfLine || &e == note) continue;
                    EXPECT_TRUE(e.field + e.value.size() <= note->field || e.field >= note->field + note->count)
                            << dname << " tag " << e.tag;
                }
            }
        }
    }
}

// A file read with every error code that the reading and the writing report kept in order.
struct ReadKeepingErrors {
    std::vector<int> errors;
    TExifInfo info;
    explicit ReadKeepingErrors(const QString& path) {
        // The handler captures this, so the object must stay where it was built. It is set before
        // setImageFileName so that reading errors are kept too.
        info.setOnError([this](TExifInfo*, int code, bool&) { errors.push_back(code); });
        info.setImageFileName(path);
    }
};

TEST(RewriteMakerNote, ANoteThatCannotStayIsMovedAndSaidSo) {
    // IFD0 grows over the place where the note lay: it must move, and the error list says so.
    xt::Dirs d;
    d.ifd0 = {xt::ascii(271, "M")};
    d.exif = {xt::undefined(37500, QByteArray("NOTE-BYTES-HERE!", 16))};
    QTemporaryDir dir;
    const QString path = writeFile(dir, "p.jpg", xt::buildJpeg(d));
    ReadKeepingErrors read(path);
    // Ten new IFD0 entries add 120 bytes to IFD0's table.
    for (std::uint16_t tag = 1000; tag < 1010; ++tag) read.info.Entrys().SetTagText(tag, eiTIFF, "x");
    ASSERT_TRUE(read.info.WriteExif(path, false));
    // Exactly one error, the move, is reported.
    EXPECT_EQ(read.errors, std::vector<int>{kExifMakerNoteMoved});
    TExifInfo back;
    back.setImageFileName(path);
    MemoryStream out;
    // The note read back through its new offset must hold the original 16 bytes.
    back.CopyFromMakerNote(out);
    EXPECT_EQ(out.bytes(), QByteArray("NOTE-BYTES-HERE!", 16));
}

TEST(RewriteMakerNote, ANoteFarBeyondTheSegmentIsMovedNotKeptThere) {
    // The reader takes the note 70,000 bytes on, in a later segment: keeping it there would ask
    // for a block no segment can hold.
    const auto build = [](std::uint32_t noteOffset) {
        xt::Dirs d;
        d.ifd0 = {xt::ascii(271, "M")};
        // Type 7 (UNDEFINED) with count 16, so field holds the note's offset as given.
        d.exif = {xt::rawField(37500, 7, 16, noteOffset)};
        return xt::buildTiff(d);
    };
    // The offset is a fixed-width field, so the block has the same size whatever offset is built
    // in.
    const qsizetype tiffSize = build(0).size();
    const qsizetype fillerPayload = 40000;
    // File: SOI, APP1 (TIFF at byte 12), two APP2 fillers, an APP2 whose payload is the note.
    const qsizetype noteInFile = 2 + (4 + 6 + tiffSize) + 2 * (4 + fillerPayload) + 4;
    const QByteArray note("FAR-AWAY-NOTE!!!", 16);
    // The TIFF block starts at file byte 12, so the field is noteInFile - 12: 80112 in the
    // example. That is beyond what a segment with a 16-bit length can hold.
    const QByteArray segments = xt::exifApp1(build(static_cast<std::uint32_t>(noteInFile - 12))) +
                                xt::segment(0xFFE2, QByteArray(fillerPayload, 'f')) +
                                xt::segment(0xFFE2, QByteArray(fillerPayload, 'g')) + xt::segment(0xFFE2, note);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "p.jpg", xt::jpeg(segments));
    ReadKeepingErrors read(path);
    // Reading alone reports nothing; the move is reported only by the write.
    ASSERT_TRUE(read.errors.empty());
    ASSERT_TRUE(read.info.WriteExif(path, false));
    EXPECT_EQ(read.errors, std::vector<int>{kExifMakerNoteMoved});
    TExifInfo back;
    back.setImageFileName(path);
    MemoryStream out;
    back.CopyFromMakerNote(out);
    EXPECT_EQ(out.bytes(), note);
}

// A note that starts just past the end of its block lies where the rest of a cut block would have
// been: whatever its length, the bytes there are the next segments, and none of them is written
// back. Only a note starting farther on than a segment reaches is a note kept elsewhere (above).
TEST(RewriteMakerNote, ANoteStartingPastTheBlockIsLeftOutWhateverItsLength) {
    for (const std::uint32_t count : {16u, 40000u, 70000u, 100000u}) {
        SCOPED_TRACE(count);
        const auto build = [&](std::uint32_t noteOffset) {
            xt::Dirs d;
            d.ifd0 = {xt::ascii(271, "M")};
            d.exif = {xt::rawField(37500, 7, count, noteOffset)};
            return xt::buildTiff(d);
        };
        const qsizetype tiffSize = build(0).size();
        // The note starts in the payload of the segment right after the APP1 (TIFF at byte 12).
        const QByteArray segments = xt::exifApp1(build(static_cast<std::uint32_t>(tiffSize + 4))) +
                                    xt::segment(0xFFE2, QByteArray(60000, 'f')) +
                                    xt::segment(0xFFE2, QByteArray(60000, 'g'));
        QTemporaryDir dir;
        const QString path = writeFile(dir, "p.jpg", xt::jpeg(segments));
        ReadKeepingErrors read(path);
        // The reader still lists the entry, so leaving it out is the writer's choice.
        ASSERT_GE(read.info.Entrys().IndexOfTag(37500, eiExif), 0) << "the reader takes the note";
        ASSERT_TRUE(read.info.WriteExif(path, false));
        // Dropping such a note reports no error, unlike a moved one.
        EXPECT_TRUE(read.errors.empty());
        const Walk after(readAll(path));
        EXPECT_EQ(after.dirs.at("Exif").find(37500), nullptr);
        // A run of 16 'f' bytes could only come from the filler.
        EXPECT_FALSE(after.tiff.contains(QByteArray(16, 'f'))) << "no byte of the next segment in the block";
    }
}

TEST(RewriteFile, AFullDiskLeavesThePictureAsItWas) {
    QTemporaryDir dir;
    const QByteArray original = readAll(kFixtures + "Fujifilm_FinePix6900ZOOM.jpg");
    const QString path = writeFile(dir, "p.jpg", original);
    TExifInfo info;
    info.setImageFileName(path);
    info.setArtist("Somebody");
    QString error;
    {
        // While this object lives, writes fail with ENOSPC; its scope closes before the checks
        // below.
        const nocturo::testing::FailingWrites full(1, ENOSPC);
        // The failure is expected as a thrown EExifError. If nothing is thrown, error stays empty
        // and the check below fails.
        try {
            info.WriteExif(path, true);
        } catch (const EExifError& e) {
            error = e.Message();
        }
    }
    // The message must name both the file and the system's text for ENOSPC.
    EXPECT_TRUE(error.contains(path) && error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << error.toStdString();
    EXPECT_EQ(readAll(path), original);
    // No partly written or temporary file, hidden ones included, may remain beside the picture.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"p.jpg"});
}

// A camera file whose EXIF block was cut short (the segment ends early, the rest of the file
// follows): the reader takes values from beyond the block, but the maker note written back holds
// only the bytes that lay inside it, zero after; a note wholly beyond it is left out.
TEST(RewriteMakerNote, ATruncatedBlockLendsTheNoteNoBytesFromBeyondIt) {
    const QByteArray whole = readAll(kFixtures + "Fujifilm_FinePix6900ZOOM.jpg");
    const Walk before(whole);
    const RawEntry* note0 = before.dirs.at("Exif").find(37500);
    ASSERT_TRUE(note0 && note0->outOfLine);
    // The first FF E1 pair is taken as the Exif APP1.
    const qsizetype app1 = whole.indexOf(QByteArray("\xFF\xE1", 2));
    ASSERT_GT(app1, 0);
    const int length = (static_cast<unsigned char>(whole[app1 + 2]) << 8) | static_cast<unsigned char>(whole[app1 + 3]);
    // Both values count from the TIFF header, as the note's field does.
    const std::int64_t from = note0->field, size = note0->value.size();
    // Where the block ends, counted from the TIFF header: before the note, inside it, at its end.
    for (const std::int64_t blockEnd : {from - 40, from, from + 1, from + size / 2, from + size - 1, from + size}) {
        SCOPED_TRACE(blockEnd - from);
        // The new segment length counts its own 2 bytes, the 6-byte header and blockEnd bytes of
        // the block. With from 500 and blockEnd 508, cut is 516.
        const int cut = static_cast<int>(blockEnd + 8);  // the length word, "Exif\0\0" and the TIFF block
        // The marker, the shortened length word, cut - 2 bytes of header and block, then
        // everything that followed the original APP1.
        const QByteArray file = whole.left(app1 + 2) + xt::word(static_cast<std::uint16_t>(cut)) +
                                whole.mid(app1 + 4, cut - 2) + whole.mid(app1 + 2 + length);
        QTemporaryDir dir;
        const QString path = writeFile(dir, "p.jpg", file);
        TExifInfo info;
        info.setImageFileName(path);
        ASSERT_GE(info.Entrys().IndexOfTag(37500, eiExif), 0);
        ASSERT_TRUE(info.WriteExif(path, false));
        const Walk after(readAll(path));
        const RawEntry* note = after.dirs.at("Exif").find(37500);
        // This covers a block ending 40 bytes before the note and one ending exactly where it
        // starts: in both the note is dropped.
        if (from >= blockEnd) {
            EXPECT_EQ(note, nullptr);
            continue;
        }
        ASSERT_TRUE(note);
        EXPECT_EQ(note->field, note0->field);
        // For a 100-byte note with the block ending 50 bytes into it, the note keeps 50 original
        // bytes followed by 50 zeros.
        const qsizetype inside = std::min(blockEnd - from, size);
        EXPECT_EQ(note->value, note0->value.left(inside) + QByteArray(size - inside, '\0'));
    }
}

// ---- Thumbnail directory ----

TEST(RewriteThumbnail, IFD1IsACompleteJpegDirectory) {
    xt::Dirs withStrips;
    withStrips.ifd0 = {xt::ascii(271, "M"), xt::rationals(282, {{300, 1}}), xt::rationals(283, {{300, 1}}),
                       xt::shorts(296, {2})};
    // An uncompressed 8x8 RGB strip thumbnail: 192 bytes is 8 * 8 * 3.
    withStrips.ifd1 = {xt::shorts(256, {8}),  xt::shorts(257, {8}),      xt::shorts(258, {8, 8, 8}),
                       xt::shorts(259, {1}),  xt::shorts(262, {2}),      xt::longs(273, {0}),
                       xt::shorts(277, {3}),  xt::shorts(278, {8}),      xt::longs(279, {192}),
                       xt::shorts(284, {1}),  xt::ascii(305, "Camera")};
    xt::Dirs noIfd1;
    noIfd1.ifd0 = {xt::ascii(271, "M")};
    struct Case {
        const char* name;
        QByteArray file;
        std::uint32_t resolution;
    };
    // The expected XResolution is 300 where IFD0 had 300 and the old IFD1 had none; it is 72 where
    // nothing gave one.
    const Case cases[] = {{"uncompressed thumbnail before", realJpegWith(withStrips), 300},
                          {"no IFD1 before", realJpegWith(noIfd1), 72},
                          {"no EXIF before", realJpeg(), 72}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = writeFile(dir, "p.jpg", c.file);
        TExifInfo info;
        info.setImageFileName(path);
        ASSERT_TRUE(info.WriteExif(path, true));
        const Walk w(readAll(path));
        ASSERT_TRUE(w.dirs.count("IFD1"));
        const RawDir& d = w.dirs.at("IFD1");
        std::vector<std::uint16_t> expected = {259, 282, 283, 296, 513, 514};
        // Software (305) from the old IFD1 is kept and sorts between 296 and 513; the strip tags
        // are dropped.
        if (std::string(c.name) == "uncompressed thumbnail before") expected.insert(expected.begin() + 4, 305);
        EXPECT_EQ(tagsOf(d), expected);
        // d.offset + 2 is the first entry, 259 by the expected order. Its value field starts 8
        // bytes in, and a SHORT sits in its first two bytes.
        EXPECT_EQ(w.u16(d.offset + 2 + 8), 6) << "Compression 6";
        const RawEntry* x = d.find(282);
        ASSERT_TRUE(x);
        // The RATIONAL's numerator is its first LONG.
        EXPECT_EQ(w.u32(x->field), c.resolution);
        // 513 gives the thumbnail's offset and 514 its length; those bytes must decode as a JPEG.
        const QByteArray thumb = w.tiff.mid(d.find(513)->field, d.find(514)->field);
        EXPECT_NO_THROW(jpeg::decodeMemory(reinterpret_cast<const std::uint8_t*>(thumb.constData()),
                                           static_cast<std::size_t>(thumb.size())));
    }
}

// ---- IFD0 of a new block ----

TEST(RewriteNewBlock, IFD0GetsTheRequiredResolutionTags) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "p.jpg", xt::jpeg(xt::jfifApp0()));
    TExifInfo info;
    info.setImageFileName(path);
    info.setDateTimeOriginalText("2020:01:02 03:04:05");
    ASSERT_TRUE(info.WriteExif(path, false));
    const Walk w(readAll(path));
    // A block built from nothing gets XResolution, YResolution, ResolutionUnit, 531 and the Exif
    // pointer for DateTimeOriginal.
    EXPECT_EQ(tagsOf(w.dirs.at("IFD0")), (std::vector<std::uint16_t>{282, 283, 296, 531, 34665}));
    const RawDir& ifd0 = w.dirs.at("IFD0");
    ASSERT_TRUE(ifd0.find(282) && ifd0.find(296));
    EXPECT_EQ(w.u32(ifd0.find(282)->field), 72u);
    // The denominator follows the numerator: 72/1.
    EXPECT_EQ(w.u32(ifd0.find(282)->field + 4), 1u);
    EXPECT_EQ(ifd0.find(296)->value, QByteArray("\x00\x02", 2)) << "inches, big-endian";
}

// ---- ASCII counts ----

TEST(RewriteAscii, AnUnchangedTextKeepsItsCountAChangedOneGetsLengthPlusOne) {
    xt::Dirs d;
    // 271 has no NUL (count 5), 272 gets a NUL from ascii() (count 9), and 305 has NUL padding
    // (count 6).
    d.ifd0 = {xt::asciiRaw(271, "NoNul"), xt::ascii(272, "Model   "), xt::asciiRaw(305, QByteArray("ab\0\0\0\0", 6))};
    d.gps = {xt::asciiRaw(16, QByteArray("\0\0", 2)), xt::ascii(18, "WGS-84")};
    // The counts must hold in both byte orders.
    for (const bool little : {true, false}) {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "p.jpg", xt::buildJpeg(d, little));
        TExifInfo info;
        info.setImageFileName(path);
        info.setArtist("Me");
        ASSERT_TRUE(info.WriteExif(path, false));
        const Walk w(readAll(path));
        // Unchanged texts keep their stored counts; the new Artist "Me" gets 2 + 1 = 3.
        const std::pair<std::uint16_t, std::uint32_t> ifd0[] = {{271, 5}, {272, 9}, {305, 6}, {315, 3}};
        for (auto [tag, count] : ifd0) {
            ASSERT_TRUE(w.dirs.at("IFD0").find(tag)) << tag;
            EXPECT_EQ(w.dirs.at("IFD0").find(tag)->count, count) << "tag " << tag;
        }
        // An unchanged text gains no NUL: the value stays five bytes.
        EXPECT_EQ(w.dirs.at("IFD0").find(271)->value, "NoNul");
        EXPECT_EQ(w.dirs.at("IFD0").find(305)->value, QByteArray("ab\0\0\0\0", 6));
        EXPECT_EQ(w.dirs.at("GPS").find(16)->count, 2u);
        // "WGS-84" has 6 characters, so its count is 7; tag 16's two NULs keep count 2.
        EXPECT_EQ(w.dirs.at("GPS").find(18)->count, 7u);
    }
}

// ---- JIS user comment ----

TEST(RewriteUserComment, JisCommentsReadBackAsWritten) {
    struct Case {
        const char* text;
        const char* back;
    };
    // Half-width katakana come back in full width, and a character that JIS cannot hold comes back
    // as '?'.
    const Case cases[] = {{"星空", "星空"},
                          {"星ｱ空", "星ア空"},
                          {"ｶﾞｲﾄﾞ ｽﾀｰ", "ガイド スター"},
                          {"a星😀b空c", "a星?b空c"},
                          {"北斗七星 2024", "北斗七星 2024"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QTemporaryDir dir;
        // The file is never read before writing, so the block holds only this comment.
        const QString path = writeFile(dir, "p.jpg", xt::jpeg(QByteArray()));
        TExifInfo info;
        info.WriteUserComment(QString::fromUtf8(c.text), ucJIS);
        ASSERT_TRUE(info.WriteExif(path, false));
        TExifInfo back;
        back.setImageFileName(path);
        // The JIS style must survive the round trip, not just the text.
        EXPECT_EQ(back.UserCommentStyle(), ucJIS);
        EXPECT_EQ(back.UserComment(), QString::fromUtf8(c.back));
    }
}
