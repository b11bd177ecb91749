// The payload archive writer and CUTZipper: header bytes field by field,
// and archives opened by readers written elsewhere (Info-ZIP unzip,
// Python's zipfile, libarchive's bsdtar, zlib's raw inflate).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CUTStringConverter.h"
#include "CUTZipWriter.h"
#include "CUTZipper.h"
#include "DeflateCorpus.h"
#include "TestSupport.h"
#include "ZipLayout.h"
#include "ZlibReader.h"

using namespace uttest;

namespace {

constexpr int64_t kMay3At143759 = 1556894279;  // 2019-05-03 14:37:59 UTC
constexpr int64_t kMay4 = 1556928000;          // 2019-05-04 00:00:00 UTC

// The library takes UTF-16 text while the test helpers work with UTF-8.
std::u16string U(const std::string& s) { return UTFromUtf8(s); }

// In the array for utimensat the access time comes first and the modification time second. The
// change time cannot be set this way; the system moves it to the present, so a test that needs it
// has to read it back.
void SetTimes(const std::string& path, int64_t accessed, int64_t modified)
{
    struct timespec t[2];
    t[0].tv_sec = static_cast<time_t>(accessed);
    t[0].tv_nsec = 0;
    t[1].tv_sec = static_cast<time_t>(modified);
    t[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

struct stat Stat(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st;
}

// A failure returns a marker text instead of stopping, so the comparison with the expected content
// fails and shows why.
std::string RawInflate(const std::string& deflated)
{
    std::string out, why;
    return uttest::ZlibInflate(deflated, out, why) ? out : std::string("<inflate failed>");
}

// The reference value comes from zlib, so the library's own CRC code is never compared with
// itself.
uint32_t ZlibCrc(const std::string& s)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Code 1 asks for the text of the most recent result, which is how the tests look at the outcome
// of a call that returned only a handle or null.
std::string Text(uint32_t code)
{
    char16_t buf[128];
    ArchiveResultText(code, buf, 128);
    return UTToUtf8(buf);
}

// Python's zipfile reads every entry (CRC checked by zipfile itself) and
// compares it with the file of the same name in the folder.
const char* kZipfileCheck = R"PY(
import os, sys, zipfile, zlib
archive, folder = sys.argv[1], sys.argv[2]
pwd = sys.argv[3].encode() if len(sys.argv) > 3 else None
with zipfile.ZipFile(archive) as z:
    if pwd:
        z.setpassword(pwd)
    bad = z.testzip()
    if bad is not None:
        print("BAD", bad)
    for info in z.infolist():
        data = z.read(info)
        with open(os.path.join(folder, info.filename), "rb") as f:
            same = f.read() == data
        print(info.filename, info.compress_type, "%08x" % info.CRC, len(data),
              "same" if same and zlib.crc32(data) == info.CRC else "DIFF")
)PY";

// The inputs lie in a subfolder and the archive beside it. The Python check opens the file with
// the entry's name in that folder, so it suits only archives whose entry names equal the file
// names given to Put(). Each test gets its own fixture and folder.
class ZipTest : public ::testing::Test {
protected:
    std::string Folder() const { return mDir.sub("in"); }
    std::string Archive() const { return mDir.sub("out.zip"); }

    void SetUp() override { mkdir(Folder().c_str(), 0755); }

    std::string Put(const std::string& name, const std::string& content)
    {
        const std::string path = Folder() + "/" + name;
        WriteFile(path, content);
        return path;
    }

    // The first extra argument, if there is one, reaches the script as the password.
    ProcessResult Python(const std::vector<std::string>& extra)
    {
        const std::string script = mDir.sub("check.py");
        WriteFile(script, kZipfileCheck);
        std::vector<std::string> argv = {QUILLET_TEST_PYTHON, script, Archive(), Folder()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunProcess(argv);
    }

    // The options go before -t, as a password option has to precede the archive name. Both the
    // exit code and the closing message are checked.
    void ExpectUnzipPasses(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> argv = {"/usr/bin/unzip"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("-t");
        argv.push_back(Archive());
        const ProcessResult r = RunProcess(argv);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("No errors detected"), std::string::npos) << r.out << r.err;
    }

    TempDir mDir;
};

}  // namespace

TEST_F(ZipTest, EntryHeadersFieldByField)
{
    const std::string content = XmlTranscripts(20000, 1);
    const std::string path = Put("x.utt", content);
    SetTimes(path, kMay4, kMay3At143759);
    // Read after SetTimes(), because setting the times moves the change time that the header is
    // expected to hold.
    const struct stat st = Stat(path);
    {
        // The inner scope matters: the archive is finished when the zipper is destroyed, and
        // reading it earlier would miss the central directory.
        CUTZipper zipper(U(Archive()));
        ASSERT_TRUE(zipper.AddFile(U(path)));
    }
    const std::string z = ReadFile(Archive());

    const ZipLocalHeader local = ReadLocalHeader(z, 0);
    EXPECT_EQ(local.signature, 0x04034B50u);
    EXPECT_EQ(local.versionNeeded, 20u);
    EXPECT_EQ(local.flags, 0u);
    EXPECT_EQ(local.method, 8u);
    // 14:37:59 is packed as hour << 11 | minute << 5 | second / 2, thus 28672 + 1184 + 29 =
    // 0x74BD. The odd second is lost.
    EXPECT_EQ(local.dosTime, 0x74BDu);
    // 2019-05-03 is packed as (year - 1980) << 9 | month << 5 | day, thus 19968 + 160 + 3 =
    // 0x4EA3.
    EXPECT_EQ(local.dosDate, 0x4EA3u);
    EXPECT_EQ(local.crc, ZlibCrc(content));
    EXPECT_EQ(local.uncompressedSize, content.size());
    // Five characters and a terminating zero: the stored name includes the NUL, and the length
    // counts it.
    EXPECT_EQ(local.nameLength, 6u);
    EXPECT_EQ(local.name, std::string("x.utt\0", 6));
    // Two bytes of tag, two of size, one of flags and three times of four bytes make 17. The size
    // field leaves out the first four, hence 13 below.
    EXPECT_EQ(local.extraLength, 17u);
    EXPECT_EQ(Le16(local.extra, 0), 0x5455u);
    EXPECT_EQ(Le16(local.extra, 2), 13u);
    // Three bits for three times present: modification, access and creation, stored in that order.
    EXPECT_EQ(static_cast<unsigned char>(local.extra[4]), 0x07);
    EXPECT_EQ(Le32(local.extra, 5), static_cast<uint32_t>(kMay3At143759));
    // The access time has to be the one from before the add, even though reading the input may
    // move it on disk.
    EXPECT_EQ(Le32(local.extra, 9), static_cast<uint32_t>(kMay4));
    EXPECT_EQ(Le32(local.extra, 13), static_cast<uint32_t>(st.st_ctime)) << "change time stands for creation";
    EXPECT_EQ(RawInflate(z.substr(local.dataOffset, local.compressedSize)), content);

    const auto central = ReadCentralDirectory(z);
    ASSERT_EQ(central.size(), 1u);
    const ZipCentralHeader& c = central[0];
    EXPECT_EQ(c.signature, 0x02014B50u);
    EXPECT_EQ(c.versionMadeBy, 0x0B17u);
    EXPECT_EQ(c.versionNeeded, 20u);
    EXPECT_EQ(c.flags, 0u);
    EXPECT_EQ(c.method, 8u);
    EXPECT_EQ(c.dosTime, 0x74BDu);
    EXPECT_EQ(c.dosDate, 0x4EA3u);
    EXPECT_EQ(c.crc, local.crc);
    EXPECT_EQ(c.compressedSize, local.compressedSize);
    EXPECT_EQ(c.uncompressedSize, local.uncompressedSize);
    EXPECT_EQ(c.nameLength, 6u);
    EXPECT_EQ(c.name, local.name);
    // The central copy holds the modification time alone, 4 + 1 + 4 bytes, but its flag byte still
    // says 7, since it describes the local field.
    EXPECT_EQ(c.extraLength, 9u);
    EXPECT_EQ(c.extra.substr(0, 5), std::string("UT\x05\x00\x07", 5));
    EXPECT_EQ(Le32(c.extra, 5), static_cast<uint32_t>(kMay3At143759));
    EXPECT_EQ(c.commentLength, 0u);
    EXPECT_EQ(c.diskStart, 0u);
    EXPECT_EQ(c.internalAttributes, 0u);
    // The upper half is a Unix mode, here octal 0100600 for a regular file its owner may read and
    // write. The lower half holds DOS attributes, none in this case.
    EXPECT_EQ(c.externalAttributes, 0x81800000u);
    EXPECT_EQ(c.localOffset, 0u);

    const ZipEndRecord end = ReadEndRecord(z);
    EXPECT_EQ(end.signature, 0x06054B50u);
    EXPECT_EQ(end.disk, 0u);
    EXPECT_EQ(end.directoryDisk, 0u);
    EXPECT_EQ(end.entriesOnDisk, 1u);
    EXPECT_EQ(end.entries, 1u);
    // The fixed part of a central header, the name with its zero and the extra field: 61 bytes.
    EXPECT_EQ(end.directorySize, 46u + 6 + 9);
    EXPECT_EQ(end.directoryOffset, 30u + 6 + 17 + local.compressedSize);
    EXPECT_EQ(end.commentLength, 0u);
    // The end record of 22 bytes closes the file, so there is no room for a comment, a data
    // descriptor or stray bytes.
    EXPECT_EQ(z.size(), end.directoryOffset + end.directorySize + 22);
}

TEST_F(ZipTest, EmptyArchiveIsTheEndRecordAlone)
{
    { CUTZipper zipper(U(Archive())); }
    // Four signature bytes and 18 zeros: every count, size and offset in the record is zero.
    EXPECT_EQ(ReadFile(Archive()), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    const ProcessResult r = Python({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The script prints a line for each entry, so no output means that zipfile opened the archive
    // and found it empty.
    EXPECT_EQ(r.out, "");
}

TEST_F(ZipTest, EmptyFileDeflatesToTheEndOfBlockCode)
{
    const std::string path = Put("empty.log", "");
    {
        CUTZipper zipper(U(Archive()));
        ASSERT_TRUE(zipper.AddFile(U(path)));
    }
    const std::string z = ReadFile(Archive());
    const ZipLocalHeader local = ReadLocalHeader(z, 0);
    EXPECT_EQ(local.method, 8u);
    EXPECT_EQ(local.crc, 0u);
    EXPECT_EQ(local.uncompressedSize, 0u);
    EXPECT_EQ(local.compressedSize, 2u);
    // One final block with fixed codes that holds only the end-of-block code: 3 header bits and 7
    // zero bits, padded to two bytes.
    EXPECT_EQ(z.substr(local.dataOffset, 2), std::string("\x03\x00", 2));
    ExpectUnzipPasses();
}

TEST_F(ZipTest, MethodFollowsTheExtension)
{
    // Only the part after the last dot counts, in either case. So o.tar.gz is stored, while
    // k.zip.txt and m.zipx are deflated, as are names with an empty extension or none.
    const std::map<std::string, int> cases = {
        {"a.ZIP", 0}, {"b.Gz", 0},   {"c.tgz", 0},  {"d.Z", 0},    {"e.zoo", 0},   {"f.arc", 0},
        {"g.lzh", 0}, {"h.arj", 0},  {"i.log", 8},  {"j.utt", 8},  {"noext", 8},   {"k.zip.txt", 8},
        {"l.", 8},    {"m.zipx", 8}, {"n.z", 0},    {"o.tar.gz", 0},
    };
    std::map<std::string, std::string> contents;
    {
        CUTZipper zipper(U(Archive()));
        uint32_t seed = 1;
        for (const auto& c : cases) {
            // The seed changes content and size for each file, from 3100 bytes up to 4600, so
            // mixed-up entries cannot pass unnoticed.
            contents[c.first] = TextCorpus(3000 + seed * 100, seed);
            ASSERT_TRUE(zipper.AddFile(U(Put(c.first, contents[c.first])))) << c.first;
            ++seed;
        }
    }
    const std::string z = ReadFile(Archive());
    const auto central = ReadCentralDirectory(z);
    ASSERT_EQ(central.size(), cases.size());
    for (const auto& c : central) {
        // Cuts off the zero that ends each stored name, so that it matches the key in the map.
        const std::string name = c.name.substr(0, c.name.size() - 1);
        ASSERT_TRUE(cases.count(name)) << name;
        EXPECT_EQ(static_cast<int>(c.method), cases.at(name)) << name;
        const ZipLocalHeader local = ReadLocalHeader(z, c.localOffset);
        EXPECT_EQ(local.method, c.method) << name;
        EXPECT_EQ(local.flags, 0u) << name;
        if (c.method == 0) {
            EXPECT_EQ(c.compressedSize, c.uncompressedSize) << name;
            // A stored entry must hold the input byte for byte at its data offset.
            EXPECT_EQ(z.substr(local.dataOffset, local.compressedSize), contents[name]) << name;
        } else {
            // The corpus is compressible text, so a deflated entry that did not shrink would point
            // to an error in the compressor.
            EXPECT_LT(c.compressedSize, c.uncompressedSize) << name;
        }
    }
    ExpectUnzipPasses();
    const ProcessResult r = Python({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("DIFF"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("BAD"), std::string::npos) << r.out;
}

TEST_F(ZipTest, ExternalAttributesFromTheFile)
{
    struct Case {
        ZipSourceAttributes attributes;
        uint32_t expected;
    };
    // The order of the flags is read-only, hidden, system, directory, archive, executable; the
    // rows below depend on it.
    auto with = [](bool ro, bool hidden, bool system, bool dir, bool archive, bool exe) {
        ZipSourceAttributes a;
        a.readOnly = ro;
        a.hidden = hidden;
        a.system = system;
        a.directory = dir;
        a.archive = archive;
        a.executable = exe;
        return a;
    };
    // Low bits: 1 read-only, 2 hidden, 4 system, 0x10 directory, 0x20 archive. The first row
    // therefore ends in 0x21. In the mode above them, read-only removes the write bit (0x8180
    // becomes 0x8100) and an executable adds the execute bit (0x81C0).
    const Case cases[] = {
        {with(true, false, false, false, true, false), 0x81000021u},
        {with(false, false, false, false, false, false), 0x81800000u},
        {with(false, true, true, false, false, false), 0x81800006u},
        {with(false, false, false, true, false, false), 0x41800010u},
        {with(false, false, false, false, false, true), 0x81C00000u},
        {with(true, false, false, false, false, true), 0x81400001u},
    };
    for (const auto& c : cases) EXPECT_EQ(ZipExternalAttributes(c.attributes), c.expected) << std::hex << c.expected;

    // Real files: no write permission for the owner is read-only, a leading
    // dot is hidden; Linux has no system or archive attribute.
    const std::string readOnly = Put("ro.log", "read only");
    chmod(readOnly.c_str(), 0444);
    const std::string hidden = Put(".hidden.log", "hidden");
    const std::string plain = Put("plain.log", "plain");
    chmod(plain.c_str(), 0755);  // execute bits do not make an executable
    {
        CUTZipper zipper(U(Archive()));
        ASSERT_TRUE(zipper.AddFile(U(readOnly)));
        ASSERT_TRUE(zipper.AddFile(U(hidden)));
        ASSERT_TRUE(zipper.AddFile(U(plain)));
    }
    const auto central = ReadCentralDirectory(ReadFile(Archive()));
    ASSERT_EQ(central.size(), 3u);
    // The same mode as in the first row above, but with a low part of 1 instead of 0x21, because
    // the archive bit is missing on Linux.
    EXPECT_EQ(central[0].externalAttributes, 0x81000001u);
    EXPECT_EQ(central[1].externalAttributes, 0x81800002u);
    EXPECT_EQ(central[2].externalAttributes, 0x81800000u);
}

TEST_F(ZipTest, ExecutableImagesAreRecognisedByTheirHeaders)
{
    // Builds the smallest header the probe looks at: "MZ" at the start, a little-endian offset at
    // byte 60 and the signature at that offset. An offset of 128 is written as 80 00 00 00.
    auto image = [](size_t size, uint32_t offset, const std::string& signature) {
        std::string s(size, '\0');
        s[0] = 'M';
        s[1] = 'Z';
        for (int i = 0; i < 4; ++i) s[60 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
        // A signature that would run past the end is left out, so the image keeps the requested
        // size.
        if (offset + signature.size() <= size) s.replace(offset, signature.size(), signature);
        return s;
    };
    const std::string pe("PE\0\0", 4), ne("NE\0\0", 4), le("LE\0\0", 4), mz("MZ\0\0", 4);
    struct Case {
        std::string name;
        std::string content;
        bool executable;
    };
    // A valid signature alone is not enough; the two letters at the start must match too.
    std::string noMz = image(256, 128, pe);
    noMz[0] = 'X';
    // For 256 bytes, offset 204 fails because 204 + 52 is not below 256, while 203 passes with
    // 255. The two short files of 40 and 52 bytes end before the offset field at byte 60.
    const std::vector<Case> cases = {
        {"pe.exe", image(256, 128, pe), true},
        {"ne.exe", image(256, 128, ne), true},
        {"le.exe", image(256, 128, le), true},
        {"mz.exe", image(256, 128, mz), true},
        {"wrong.exe", image(256, 128, std::string("PE\0\1", 4)), false},
        {"nomz.exe", noMz, false},
        {"near-end.exe", image(256, 256 - 52, pe), false},  // v + 52 must stay below the size
        {"last-fit.exe", image(256, 256 - 53, pe), true},
        {"short.exe", std::string("MZ") + std::string(38, '\0'), false},  // 40 bytes
        {"no-offset.exe", std::string("MZ") + std::string(50, '\0'), false},
    };
    {
        CUTZipper zipper(U(Archive()));
        for (const auto& c : cases) ASSERT_TRUE(zipper.AddFile(U(Put(c.name, c.content)))) << c.name;
    }
    const auto central = ReadCentralDirectory(ReadFile(Archive()));
    ASSERT_EQ(central.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        // This bit is the owner's execute permission, octal 0100, shifted into the upper half.
        EXPECT_EQ((central[i].externalAttributes & 0x00400000u) != 0, cases[i].executable) << cases[i].name;
        // With that bit masked out, all the entries must look alike, so the probe changes nothing
        // else.
        EXPECT_EQ(central[i].externalAttributes & ~0x00400000u, 0x81800000u) << cases[i].name;
    }
    ExpectUnzipPasses();  // the probe rewinds: every entry's data is whole
}

TEST_F(ZipTest, DosTimeAndDateInUtc)
{
    struct Case {
        int64_t unix;
        uint32_t date, time;
    };
    // Covers both ends of the format: the year field has seven bits and starts at 1980, so it runs
    // from 0 to 127, which is 2107. The leap day of 2000 and the last second of a day check the
    // carries between.
    const Case cases[] = {
        {kMay3At143759, 0x4EA3, 0x74BD},
        {315532800, (0 << 9) | (1 << 5) | 1, 0},                              // 1980-01-01 00:00:00
        {951782400 + 86399, (20 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29},  // 2000-02-29 23:59:59
        {4354819199, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},       // 2107-12-31 23:59:59
    };
    for (const auto& c : cases) {
        // The date is in the upper 16 bits and the time in the lower 16.
        const uint32_t stamp = ZipDosTimestamp(c.unix);
        EXPECT_EQ(stamp >> 16, c.date) << c.unix;
        EXPECT_EQ(stamp & 0xFFFF, c.time) << c.unix;
    }
    // The local time zone plays no part.
    const std::string path = Put("tz.log", "zone");
    SetTimes(path, kMay4, kMay3At143759);
    // In Los Angeles the same instant is 07:37:59, so a writer that used local time would store
    // another hour.
    ScopedEnv tz("TZ", "America/Los_Angeles");
    // Makes the C library take up the changed TZ before the archive is written.
    tzset();
    {
        CUTZipper zipper(U(Archive()));
        ASSERT_TRUE(zipper.AddFile(U(path)));
    }
    const ZipLocalHeader local = ReadLocalHeader(ReadFile(Archive()), 0);
    EXPECT_EQ(local.dosTime, 0x74BDu);
    EXPECT_EQ(local.dosDate, 0x4EA3u);
}

// The CRC takes eight bytes a step: every length and start offset around
// that step, and a CRC continued over pieces, agree with zlib's.
TEST(ZipCrc, AgreesWithZlibForEveryLengthOffsetAndSplit)
{
    // The 16 spare bytes leave room for the largest offset: 7 + 4096 is still inside the data.
    const std::string data = RandomBytes(4096 + 16, 21);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // Eight offsets cover each alignment relative to an eight-byte step, and lengths up to 80
    // cover each possible remainder after several steps.
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length = 0; length <= 80; ++length)
            ASSERT_EQ(ZipCrc32(0, bytes + offset, length), ZlibCrc(data.substr(offset, length)))
                << "offset " << offset << " length " << length;
        ASSERT_EQ(ZipCrc32(0, bytes + offset, 4096), ZlibCrc(data.substr(offset, 4096))) << offset;
    }
    const std::string whole = data.substr(0, 4096);
    // The splits lie just before, on and just after the eight-byte step, near both ends and in the
    // middle.
    for (size_t split : {1, 7, 8, 9, 1000, 4095}) {
        // The CRC of the first piece is passed as the start value for the second, with no
        // conversion between the calls.
        const uint32_t head = ZipCrc32(0, bytes, split);
        EXPECT_EQ(ZipCrc32(head, bytes + split, 4096 - split), ZlibCrc(whole)) << split;
    }
    // The well-known check value of CRC-32, so that the test does not rest on zlib alone.
    EXPECT_EQ(ZipCrc32(0, reinterpret_cast<const unsigned char*>("123456789"), 9), 0xCBF43926u);
}

TEST_F(ZipTest, FileThatVanishedIsNotAddedAndTheArchiveStaysValid)
{
    const std::string first = Put("first.utt", TextCorpus(10000, 3));
    const std::string gone = Put("gone.utt", "soon gone");
    const std::string last = Put("last.utt", TextCorpus(9000, 4));
    {
        CUTZipper zipper(U(Archive()));
        EXPECT_TRUE(zipper.AddFile(U(first)));
        // The file existed when its path was built and is gone by the time it is added, as can
        // happen between listing a folder and packing it.
        unlink(gone.c_str());
        EXPECT_FALSE(zipper.AddFile(U(gone)));
        EXPECT_FALSE(zipper.AddFile(U(Folder())));  // a folder is no file to add
        // An add after two failures must still work: a file that cannot be opened does not spoil
        // the archive.
        EXPECT_TRUE(zipper.AddFile(U(last)));
    }
    const auto central = ReadCentralDirectory(ReadFile(Archive()));
    // The failed adds must leave no entry and no partial header behind.
    ASSERT_EQ(central.size(), 2u);
    EXPECT_EQ(central[0].name, std::string("first.utt\0", 10));
    EXPECT_EQ(central[1].name, std::string("last.utt\0", 9));
    ExpectUnzipPasses();
    const ProcessResult r = Python({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("DIFF"), std::string::npos) << r.out;

    // Through the writer: the open fails with 0x200, and that is the most
    // recent result.
    ArchiveHandle* h = CreateArchiveFile(U(mDir.sub("second.zip")).c_str(), nullptr, 6);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(AddArchiveEntry(h, u"gone.utt", U(gone).c_str()), 0x200u);
    EXPECT_EQ(Text(1), "Couldn't create/open file");
    // The handle stays usable after the failed open, unlike after the write failures tested
    // further down.
    EXPECT_EQ(AddArchiveEntry(h, u"first.utt", U(first).c_str()), 0u);
    EXPECT_EQ(CloseArchive(h), 0u);
    EXPECT_EQ(ReadCentralDirectory(ReadFile(mDir.sub("second.zip"))).size(), 1u);
}

// Only the regular file asked for is read: never through a link, never a
// FIFO (which would block the pass for good) or a device, and, when the
// caller names the file its listing found, not another one put in its place.
TEST_F(ZipTest, OnlyTheRegularFileThatWasListedIsRead)
{
    // This is the listed file whose identity the later calls pass along.
    const std::string real = Put("real.utt", "the transcript");
    const std::string other = Put("other.txt", "another file of the user");
    const std::string fifo = mDir.sub("fifo.utt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = mDir.sub("zero.utt");
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    const std::string linked = mDir.sub("link.utt");
    ASSERT_EQ(symlink(other.c_str(), linked.c_str()), 0);
    struct stat st;
    // lstat describes the path itself, so the identity recorded could never be that of a link's
    // target.
    ASSERT_EQ(lstat(real.c_str(), &st), 0);
    // Device and inode together name one file, whatever path leads to it.
    const ArchiveSourceIdentity listed{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};

    ArchiveHandle* h = CreateArchiveFile(U(Archive()).c_str(), nullptr, 6);
    ASSERT_NE(h, nullptr);
    // The link leads to a regular file and is refused all the same. Opening the FIFO must return
    // although nobody writes to it; a plain blocking open would hang the test here.
    for (const std::string& path : {fifo, zero, linked, Folder()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(AddArchiveEntry(h, u"odd.utt", U(path).c_str()), 0x200u);
    }
    // The listed file was replaced by another one under its name.
    const std::string swapped = mDir.sub("swapped.utt");
    // A hard link is a regular file and passes the check on the file type. Only the inode, which
    // belongs to the other file, gives the exchange away.
    ASSERT_EQ(link(other.c_str(), swapped.c_str()), 0);
    EXPECT_EQ(AddArchiveEntry(h, u"swapped.utt", U(swapped).c_str(), listed), 0x200u);
    EXPECT_EQ(AddArchiveEntry(h, u"real.utt", U(real).c_str(), listed), 0u);
    EXPECT_EQ(CloseArchive(h), 0u);
    const auto central = ReadCentralDirectory(ReadFile(Archive()));
    // The five refused adds leave nothing in the directory; only the listed file is there.
    ASSERT_EQ(central.size(), 1u);
    EXPECT_EQ(central[0].name, std::string("real.utt\0", 9));
    EXPECT_EQ(ReadFile(other), "another file of the user");
}

TEST_F(ZipTest, ArchiveThatCannotBeCreatedLeavesTheZipperEmpty)
{
    const std::string path = Put("x.utt", "data");
    // The parent folders do not exist, and the writer is expected not to create them.
    const std::string below = mDir.sub("missing/folder/out.zip");
    EXPECT_EQ(CreateArchiveFile(U(below).c_str(), nullptr, 6), nullptr);
    EXPECT_EQ(Text(1), "Couldn't create/open file");
    {
        CUTZipper zipper(U(below));
        // The constructor cannot report the failure, so the first add has to: it returns false
        // because there is no archive.
        EXPECT_FALSE(zipper.AddFile(U(path)));
    }
    EXPECT_FALSE(PathExists(below));
    // A path below a regular file cannot be created either.
    const std::string underFile = path + "/out.zip";
    {
        CUTZipper zipper(U(underFile));
        EXPECT_FALSE(zipper.AddFile(U(path)));
    }
    EXPECT_FALSE(PathExists(underFile));
}

TEST_F(ZipTest, ResultCodesAndTexts)
{
    EXPECT_EQ(CloseArchive(nullptr), 0x10000u);
    EXPECT_EQ(Text(1), "Caller: faulty arguments");
    EXPECT_EQ(AddArchiveEntry(nullptr, u"a", u"b"), 0x10000u);
    // A handle whose first value marks it as something other than an archive being created. It
    // lives on the stack, so CloseArchive() must turn it away without freeing it.
    ArchiveHandle opened{1, nullptr};
    EXPECT_EQ(AddArchiveEntry(&opened, u"a", u"b"), 0x80000u);
    EXPECT_EQ(CloseArchive(&opened), 0x80000u);

    const std::string path = Put("x.utt", "data");
    ArchiveHandle* h = CreateArchiveFile(U(Archive()).c_str(), nullptr, 6);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Text(1), "Success");
    EXPECT_EQ(AddArchiveEntry(h, u"", U(path).c_str()), 0x10000u);
    EXPECT_EQ(AddArchiveEntry(h, nullptr, U(path).c_str()), 0x10000u);
    // Names are limited to 260 bytes with the terminating zero: 259 letters fit and 260 do not.
    const std::u16string longest(259, u'n');
    EXPECT_EQ(AddArchiveEntry(h, longest.c_str(), U(path).c_str()), 0u);
    EXPECT_EQ(AddArchiveEntry(h, (longest + u"n").c_str(), U(path).c_str()), 0x10000u);
    // 130 two-byte characters and the zero make 261 bytes.
    EXPECT_EQ(AddArchiveEntry(h, std::u16string(130, u'\u00E9').c_str(), U(path).c_str()), 0x10000u);
    // The limit counts UTF-8 bytes, not characters: 129 two-byte characters and the zero make 259.
    EXPECT_EQ(AddArchiveEntry(h, std::u16string(129, u'\u00E9').c_str(), U(path).c_str()), 0u);
    EXPECT_EQ(CloseArchive(h), 0u);
    // Only the two names that fit became entries. The rejected arguments did not put the handle
    // into an error state.
    EXPECT_EQ(ReadCentralDirectory(ReadFile(Archive())).size(), 2u);

    // The texts are compared letter for letter, so a change of wording in the library needs the
    // same change here. A code between two known ones, such as 0x401, gets the fallback text and
    // not that of its neighbour.
    const std::map<uint32_t, std::string> texts = {
        {0, "Success"},
        {0x100, "Culdn't duplicate handle"},
        {0x200, "Couldn't create/open file"},
        {0x300, "Failed to allocate memory"},
        {0x400, "Error writing to file"},
        {0x500, "File not found in the zipfile"},
        {0x600, "Still more data to unzip"},
        {0x700, "Zipfile is corrupt or not a zipfile"},
        {0x800, "Error reading file"},
        {0x10000, "Caller: faulty arguments"},
        {0x20000, "Caller: can only get memory of a memory zipfile"},
        {0x30000, "Caller: not enough space allocated for memory zipfile"},
        {0x40000, "Caller: there was a previous error"},
        {0x50000, "Caller: additions to the zip have already been ended"},
        {0x60000, "Zip-bug: the anticipated size turned out wrong"},
        {0x70000, "Caller: the file had already been partially unzipped"},
        {0x80000, "Caller: mixing creation and opening of zip"},
        {0x1000000, "Zip-bug: internal initialisation not completed"},
        {0x2000000, "Zip-bug: trying to seek the unseekable"},
        {0x4000000, "Zip-bug: tried to change mind, but not allowed"},
        {0x5000000, "Zip-bug: an internal error during flation"},
        {0x401, "unknown zip result code"},
        {0xFFFFFFFF, "unknown zip result code"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(Text(t.first), t.second) << std::hex << t.first;
        // With no buffer the call only reports the length, without the zero, so a caller can size
        // its buffer first.
        EXPECT_EQ(ArchiveResultText(t.first, nullptr, 0), t.second.size());
    }
    // A short buffer gets what fits and a zero; the full length is returned.
    char16_t small[5];
    // Filled with nonzero bytes so that the terminating zero must come from the call itself.
    std::memset(small, 0x55, sizeof small);
    // The full text has 25 characters. Five places hold four of them and the zero.
    EXPECT_EQ(ArchiveResultText(0x200, small, 5), 25u);
    EXPECT_EQ(std::u16string(small), u"Coul");
    // With room for one character, only the zero is written.
    char16_t one[1] = {u'x'};
    EXPECT_EQ(ArchiveResultText(0, one, 1), 7u);
    EXPECT_EQ(one[0], u'\0');
    // A size of 0 forbids any write, even when the pointer is valid.
    char16_t untouched[1] = {u'x'};
    EXPECT_EQ(ArchiveResultText(0, untouched, 0), 7u);
    EXPECT_EQ(untouched[0], u'x');
}

TEST_F(ZipTest, NamesKeepTheirUtf8BytesAndBackslashesBecomeSlashes)
{
    const std::string path = Put("x.log", "content");
    ArchiveHandle* h = CreateArchiveFile(U(Archive()).c_str(), nullptr, 6);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(AddArchiveEntry(h, u"logs\\x.log", U(path).c_str()), 0u);
    EXPECT_EQ(AddArchiveEntry(h, u"\u00DCber.log", U(path).c_str()), 0u);
    EXPECT_EQ(CloseArchive(h), 0u);
    const auto central = ReadCentralDirectory(ReadFile(Archive()));
    ASSERT_EQ(central.size(), 2u);
    EXPECT_EQ(central[0].name, std::string("logs/x.log\0", 11));
    // The literal is split because b and e are hexadecimal digits and would otherwise be read as
    // part of the \x9C escape.
    EXPECT_EQ(central[1].name, std::string("\xC3\x9C" "ber.log\0", 10));
    // Two bytes for the first letter, seven for the rest and one for the zero.
    EXPECT_EQ(central[1].nameLength, 10u);
    EXPECT_EQ(central[1].flags & 0x0800u, 0u) << "the UTF-8 flag is never set";
}

TEST_F(ZipTest, ZipperUsesTheWholePathWithoutASlash)
{
    Put("plain.utt", "relative");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The bare name must resolve against the input folder. The working directory belongs to the
    // whole process, so it is put back before anything else is read.
    ASSERT_EQ(chdir(Folder().c_str()), 0);
    {
        CUTZipper zipper(U(Archive()));
        EXPECT_TRUE(zipper.AddFile(u"plain.utt"));
    }
    ASSERT_EQ(chdir(previous), 0);
    const auto central = ReadCentralDirectory(ReadFile(Archive()));
    ASSERT_EQ(central.size(), 1u);
    // With no slash to cut at, the whole path becomes the entry name.
    EXPECT_EQ(central[0].name, std::string("plain.utt\0", 10));
}

TEST_F(ZipTest, DisposeClosesTheArchive)
{
    const std::string path = Put("x.utt", TextCorpus(5000, 8));
    CUTZipper* zipper = new CUTZipper(U(Archive()));
    EXPECT_TRUE(zipper->AddFile(U(path)));
    // Dispose() must finish the archive on its own: there is no delete here, and unzip would find
    // no central directory if closing were left out.
    zipper->Dispose();
    ExpectUnzipPasses();
}

TEST_F(ZipTest, RealReadersOpenAPayload)
{
    // The map keeps its keys sorted, so the files are added in the same order in which the
    // expected listing is built below. The contents range from empty to 5 MiB and from text to
    // random bytes.
    std::map<std::string, std::string> files = {
        {"{6F1C2B9E-7A44-4C1D-9E0B-3C5A7D2F8E10}.utt", XmlTranscripts(40000, 1)},
        {"{0A9B8C7D-6E5F-4A3B-2C1D-0E9F8A7B6C5D}.utt", XmlTranscripts(300000, 2)},
        {"Quillet.log", TextCorpus(120000, 3)},
        {"binary.dat", RandomBytes(150000, 4)},
        {"empty.utt", ""},
        {"one.utt", "1"},
        {"packed.zip", RandomBytes(40000, 5)},
        {"big.log", MixedCorpus(5 * 1024 * 1024, 6)},
    };
    {
        CUTZipper zipper(U(Archive()));
        for (const auto& f : files) ASSERT_TRUE(zipper.AddFile(U(Put(f.first, f.second)))) << f.first;
    }
    ExpectUnzipPasses();

    const ProcessResult py = Python({});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    std::istringstream lines(py.out);
    std::string name, method, crc, size, verdict;
    size_t seen = 0;
    // Each line has five columns and the names contain no blanks, so reading word by word works.
    // The loop would also end at a malformed line, which is why the entries are counted.
    while (lines >> name >> method >> crc >> size >> verdict) {
        ASSERT_TRUE(files.count(name)) << py.out;
        const std::string& content = files[name];
        char expectedCrc[16];
        snprintf(expectedCrc, sizeof expectedCrc, "%08x", ZlibCrc(content));
        // Only packed.zip is stored. Random data in binary.dat is still deflated, because the
        // extension decides and not the content.
        EXPECT_EQ(method, name == "packed.zip" ? "0" : "8") << name;
        EXPECT_EQ(crc, expectedCrc) << name;
        EXPECT_EQ(size, std::to_string(content.size())) << name;
        EXPECT_EQ(verdict, "same") << name;
        ++seen;
    }
    EXPECT_EQ(seen, files.size()) << py.out;

    const ProcessResult list = RunProcess({"/usr/bin/bsdtar", "-tf", Archive()});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    std::string expectedList;
    for (const auto& f : files) expectedList += f.first + "\n";
    EXPECT_EQ(list.out, expectedList);
    // bsdtar writes the entry to standard output, which is then compared with the input.
    const ProcessResult extract = RunProcess({"/usr/bin/bsdtar", "-xOf", Archive(), "Quillet.log"});
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    // Compared inside EXPECT_TRUE so that a failure does not print both texts of 120000
    // characters.
    EXPECT_TRUE(extract.out == files["Quillet.log"]);
}

TEST_F(ZipTest, LevelBitsInTheFlags)
{
    const std::string text = Put("x.log", TextCorpus(30000, 9));
    const std::string packed = Put("y.gz", RandomBytes(1000, 9));
    // Levels 1 and 2 set the value 4, level 8 sets 2, and the levels from 3 to 7 tried here set
    // nothing.
    const std::map<int, uint32_t> flags = {{1, 4}, {2, 4}, {3, 0}, {6, 0}, {7, 0}, {8, 2}};
    for (const auto& f : flags) {
        // Each round writes to the same path, so creating an archive must replace the earlier one;
        // otherwise the entry count below would be wrong.
        ArchiveHandle* h = CreateArchiveFile(U(Archive()).c_str(), nullptr, f.first);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(AddArchiveEntry(h, u"x.log", U(text).c_str()), 0u);
        ASSERT_EQ(AddArchiveEntry(h, u"y.gz", U(packed).c_str()), 0u);
        ASSERT_EQ(CloseArchive(h), 0u);
        const std::string z = ReadFile(Archive());
        const auto central = ReadCentralDirectory(z);
        ASSERT_EQ(central.size(), 2u);
        EXPECT_EQ(central[0].flags, f.second) << "level " << f.first;
        EXPECT_EQ(ReadLocalHeader(z, 0).flags, f.second) << "level " << f.first;
        EXPECT_EQ(central[1].flags, 0u) << "stored entries carry no level bits";
        ExpectUnzipPasses();
    }
}

TEST_F(ZipTest, BadLevelFailsDeflatedEntriesOnly)
{
    const std::string text = Put("x.log", TextCorpus(30000, 10));
    const std::string packed = Put("y.zip", RandomBytes(1000, 10));
    // Levels 0 and 9 lie outside the range that works. Creating the archive still succeeds, and
    // the level matters only once an entry has to be deflated.
    for (int level : {0, 9}) {
        ArchiveHandle* h = CreateArchiveFile(U(Archive()).c_str(), nullptr, level);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(AddArchiveEntry(h, u"x.log", U(text).c_str()), 0x400u) << level;
        // A stored entry never reaches the compressor, so it must succeed right after the failure.
        // The 0x400 here does not stick to the handle.
        EXPECT_EQ(AddArchiveEntry(h, u"y.zip", U(packed).c_str()), 0u) << level;
        EXPECT_EQ(CloseArchive(h), 0u);
        const auto central = ReadCentralDirectory(ReadFile(Archive()));
        // The failed entry must not appear in the directory, and unzip must find no damage where
        // it was started.
        ASSERT_EQ(central.size(), 1u);
        EXPECT_EQ(central[0].name, std::string("y.zip\0", 6));
        ExpectUnzipPasses();
    }
}

TEST_F(ZipTest, EncryptedArchiveOpensWithItsPassword)
{
    const std::map<std::string, std::string> files = {
        {"secret.utt", XmlTranscripts(50000, 11)},
        {"secret.zip", RandomBytes(20000, 12)},
        {"empty.log", ""},
    };
    ArchiveHandle* h = CreateArchiveFile(U(Archive()).c_str(), "s3cret", 6);
    ASSERT_NE(h, nullptr);
    // The password belongs to the archive, so each of the three entries is encrypted, whether
    // deflated, stored or empty.
    for (const auto& f : files) ASSERT_EQ(AddArchiveEntry(h, U(f.first).c_str(), U(Put(f.first, f.second)).c_str()), 0u);
    ASSERT_EQ(CloseArchive(h), 0u);

    const std::string z = ReadFile(Archive());
    const auto central = ReadCentralDirectory(z);
    ASSERT_EQ(central.size(), files.size());
    for (const auto& c : central) {
        const std::string name = c.name.substr(0, c.name.size() - 1);
        const std::string& content = files.at(name);
        const ZipLocalHeader local = ReadLocalHeader(z, c.localOffset);
        // Bit 0 marks the entry as encrypted and bit 3 announces a data descriptor after the data.
        EXPECT_EQ(local.flags, 0x0009u) << name;
        EXPECT_EQ(c.flags, 0x0009u) << name;
        // The local header leaves the CRC at zero; the real one follows in the descriptor and in
        // the central directory.
        EXPECT_EQ(local.crc, 0u) << name;
        // Encryption puts 12 bytes before the data. For a stored entry the final size is known
        // from the start: 20000 bytes of input give 20012. For a deflated entry the local field
        // stays 0.
        EXPECT_EQ(local.compressedSize, c.method == 0 ? content.size() + 12 : 0u) << name;
        EXPECT_EQ(c.crc, ZlibCrc(content)) << name;
        if (c.method == 0) {
            EXPECT_EQ(c.compressedSize, content.size() + 12) << name;
        }
        // The data descriptor follows the data.
        const size_t descriptor = local.dataOffset + c.compressedSize;
        EXPECT_EQ(Le32(z, descriptor), 0x08074B50u) << name;
        EXPECT_EQ(Le32(z, descriptor + 4), c.crc) << name;
        EXPECT_EQ(Le32(z, descriptor + 8), c.compressedSize) << name;
        EXPECT_EQ(Le32(z, descriptor + 12), c.uncompressedSize) << name;
        // Searching for an empty string finds it at position 0, so the empty file expects 0 and
        // the others expect no match.
        EXPECT_EQ(z.find(content.substr(0, 64)), content.empty() ? 0 : std::string::npos)
            << name << ": plain text in the archive";
    }

    ExpectUnzipPasses({"-P", "s3cret"});
    // The archive must also be refused with another password, or the passing test above would not
    // show that encryption took place.
    const ProcessResult wrong = RunProcess({"/usr/bin/unzip", "-P", "wrong", "-t", Archive()});
    EXPECT_NE(wrong.exitCode, 0);
    const ProcessResult py = Python({"s3cret"});
    EXPECT_EQ(py.exitCode, 0) << py.err;
    EXPECT_EQ(py.out.find("DIFF"), std::string::npos) << py.out;
    // One line for each entry, so none was skipped.
    EXPECT_EQ(std::count(py.out.begin(), py.out.end(), '\n'), 3) << py.out;
}

TEST_F(ZipTest, WriteFailuresAreReported)
{
    // /dev/full takes buffered bytes and fails when they are written out.
    const std::string small = Put("small.log", "a small file");
    const std::string large = Put("large.dat", RandomBytes(300000, 13));
    ArchiveHandle* h = CreateArchiveFile(u"/dev/full", nullptr, 6);
    ASSERT_NE(h, nullptr);
    // 300000 random bytes do not shrink and overflow the output buffer, so the write error appears
    // during the add itself.
    EXPECT_EQ(AddArchiveEntry(h, u"large.dat", U(large).c_str()), 0x400u);
    EXPECT_EQ(CloseArchive(h), 0x400u);

    h = CreateArchiveFile(u"/dev/full", nullptr, 6);
    ASSERT_NE(h, nullptr);
    // Rewriting the local header needs the buffer flushed first.
    EXPECT_EQ(AddArchiveEntry(h, u"small.log", U(small).c_str()), 0x2000000u);
    // After a failed rewrite the handle keeps its error state, and each later add is turned down
    // with "previous error" before it starts.
    EXPECT_EQ(AddArchiveEntry(h, u"small.log", U(small).c_str()), 0x40000u);
    EXPECT_EQ(Text(1), "Caller: there was a previous error");
    // Closing still has to release the handle and reports the write error, not the code of the
    // last add.
    EXPECT_EQ(CloseArchive(h), 0x400u);
}

TEST_F(ZipTest, ArchivesOnTwoThreads)
{
    const std::string a = Put("a.utt", XmlTranscripts(400000, 14));
    const std::string b = Put("b.log", TextCorpus(400000, 15));
    // The archives keep each input's access time, and the first read of a new
    // file moves it (relatime): an access time ahead of the change time stays,
    // so both threads see the same one whenever they read.
    for (const std::string& input : {a, b}) {
        // UTIME_OMIT leaves the modification time as it is; only the access time moves, one hour
        // ahead.
        const struct timespec times[2] = {{time(nullptr) + 3600, 0}, {0, UTIME_OMIT}};
        ASSERT_EQ(utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
    }
    // Each thread has its own zipper and archive and shares only the input files. Three rounds
    // over both inputs keep the two compressors busy side by side, with six entries in each
    // archive.
    auto write = [&](const std::string& archive) {
        CUTZipper zipper(U(archive));
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(zipper.AddFile(U(a)));
            EXPECT_TRUE(zipper.AddFile(U(b)));
        }
    };
    std::thread one(write, mDir.sub("one.zip"));
    std::thread two(write, mDir.sub("two.zip"));
    // Both threads must have ended before the archives are read, because the lambda's zipper
    // finishes its archive on the way out.
    one.join();
    two.join();
    // State shared between the two compressors would most likely show up as a difference between
    // the files. EXPECT_TRUE keeps the binary content out of the failure message.
    EXPECT_TRUE(ReadFile(mDir.sub("one.zip")) == ReadFile(mDir.sub("two.zip")));
    for (const char* zip : {"one.zip", "two.zip"}) {
        const ProcessResult r = RunProcess({"/usr/bin/unzip", "-t", mDir.sub(zip)});
        EXPECT_EQ(r.exitCode, 0) << r.out;
    }
}

// Offsets between 2 and 4 GB are valid in an archive without zip64 records, and
// must work where long has 32 bits. The large entry is a sparse file of zeros,
// stored by its extension; Python's zipfile checks its CRC as it streams it.
TEST_F(ZipTest, EntriesPastTwoGigabytes)
{
    // 2147484648 bytes, just past the largest signed 32-bit value, so the offset of the next entry
    // no longer fits into one.
    const uint64_t bigSize = (uint64_t{1} << 31) + 1000;
    // The extension makes the entry stored. Deflated zeros would shrink to almost nothing, and the
    // second entry would then start at a small offset.
    const std::string big = Folder() + "/big.gz";
    {
        const int fd = open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Extending the file without writing leaves a hole that reads as zeros and takes hardly
        // any disk space.
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bigSize)), 0);
        close(fd);
    }
    const std::string after = Put("after.log", TextCorpus(5000, 16));
    {
        CUTZipper zipper(U(Archive()));
        ASSERT_TRUE(zipper.AddFile(U(big)));
        // The small entry exists for its position: its header lies past 2 GB, and so does the
        // central directory that follows.
        ASSERT_TRUE(zipper.AddFile(U(after)));
    }
    unlink(big.c_str());
    const std::string script = mDir.sub("big.py");
    // The large entry is read in chunks of 16 MiB, so Python never holds it whole. Reading to the
    // end is what makes zipfile compare the CRC.
    WriteFile(script, R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(i.filename, i.compress_type, i.file_size, i.header_offset)
    total = 0
    with z.open("big.gz") as f:
        while True:
            chunk = f.read(1 << 24)
            if not chunk:
                break
            total += len(chunk)
    print("read", total)
    print("after.log", "same" if z.read("after.log") == open(sys.argv[2], "rb").read() else "DIFF")
)PY");
    const ProcessResult r = RunProcess({QUILLET_TEST_PYTHON, script, Archive(), after});
    // Removed before the assertion, which would leave the test at once on a failure and keep the
    // large file around longer.
    unlink(Archive().c_str());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The sum is 2147484702, and zipfile must report exactly this as the header offset of
    // after.log.
    const uint64_t afterOffset = 30 + 7 + 17 + bigSize;  // header, "big.gz\0", time extra, data
    EXPECT_EQ(r.out, "big.gz 0 " + std::to_string(bigSize) + " 0\n" +
                         "after.log 8 5000 " + std::to_string(afterOffset) + "\n" +
                         "read " + std::to_string(bigSize) + "\n" + "after.log same\n");
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
