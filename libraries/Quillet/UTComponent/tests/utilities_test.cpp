#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <locale>
#include <regex>

#include "CUTStringConverter.h"
#include "QuilletSettings.h"
#include "TestSupport.h"
#include "UTUtilities.h"

using uttest::PathExists;
using uttest::ReadFile;
using uttest::TempDir;
using uttest::WriteFile;

namespace {

std::u16string W(const std::string& utf8) { return UTFromUtf8(utf8); }
std::string N(const std::u16string& wide) { return UTToUtf8(wide); }

std::tm MakeTm(int year, int month, int day, int hour, int minute, int second, int wday)
{
    std::tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_wday = wday;
    return t;
}

uint32_t Mode(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A numpunct that groups by threes with '.', to catch use of the global locale.
struct GroupingPunct : std::numpunct<wchar_t> {
    wchar_t do_thousands_sep() const override { return L'.'; }
    std::string do_grouping() const override { return "\3"; }
};
struct NarrowGroupingPunct : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

// ---- time texts ----

TEST(TimeTexts, LocalTimeFormat)
{
    EXPECT_EQ(FormatLocalTimeText(MakeTm(2019, 3, 5, 9, 7, 2, 2), 250), u"Tue Mar  5 2019 09:07:02.250000");
    EXPECT_EQ(FormatLocalTimeText(MakeTm(2020, 1, 31, 23, 59, 59, 5), 999), u"Fri Jan 31 2020 23:59:59.999000");
    EXPECT_EQ(FormatLocalTimeText(MakeTm(1999, 12, 1, 0, 0, 0, 3), 0), u"Wed Dec  1 1999 00:00:00.000000");

    std::u16string now;
    GetLocalTimeText(now);
    std::regex form("^(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                    "[ 1-3][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}000$");
    EXPECT_TRUE(std::regex_match(N(now), form)) << N(now);
}

TEST(TimeTexts, LocalTimeUsesTheLocalZone)
{
    uttest::ScopedEnv tz("TZ", "XYZ-14");  // UTC+14 moves the date on for most of the day
    tzset();
    std::time_t t = std::time(nullptr);
    std::tm local = {};
    localtime_r(&t, &local);
    std::u16string now;
    GetLocalTimeText(now);
    char day[3];
    std::snprintf(day, sizeof day, "%2d", local.tm_mday);
    EXPECT_EQ(N(now).substr(8, 2), day) << N(now);
    tzset();
}

TEST(TimeTexts, UtcStampHasNoPadding)
{
    EXPECT_EQ(FormatUtcStampText(1551776822), u"2019_3_5_9_7_2");  // 2019-03-05 09:07:02 UTC
    EXPECT_EQ(FormatUtcStampText(0), u"1970_1_1_0_0_0");
    EXPECT_EQ(FormatUtcStampText(1735689599), u"2024_12_31_23_59_59");
    // Past the end of a 32-bit time_t.
    EXPECT_EQ(FormatUtcStampText(2147483648LL), u"2038_1_19_3_14_8");
    EXPECT_EQ(FormatUtcStampText(4107542399LL), u"2100_2_28_23_59_59");
    EXPECT_EQ(FormatUtcStampText(4107542400LL), u"2100_3_1_0_0_0");
    EXPECT_EQ(FormatUtcStampText(253402300799LL), u"9999_12_31_23_59_59");
    EXPECT_EQ(FormatUtcStampText(-1), u"1969_12_31_23_59_59");
    EXPECT_EQ(FormatUtcStampText(-2208988800LL), u"1900_1_1_0_0_0");

    std::time_t before = std::time(nullptr);
    std::u16string stamp;
    GetUtcStampText(stamp);
    std::time_t after = std::time(nullptr);
    EXPECT_TRUE(stamp == FormatUtcStampText(before) || stamp == FormatUtcStampText(after)) << N(stamp);
}

// ---- numbers and texts ----

TEST(NumberTexts, FormatIgnoresTheGlobalLocale)
{
    std::locale old = std::locale::global(
        std::locale(std::locale(std::locale::classic(), new GroupingPunct), new NarrowGroupingPunct));
    EXPECT_EQ(FormatIntText(1234567), u"1234567");
    EXPECT_EQ(FormatIntText(INT32_MIN), u"-2147483648");
    EXPECT_EQ(FormatInt64Text(INT64_MAX), u"9223372036854775807");
    EXPECT_EQ(FormatInt64Text(-1), u"-1");
    EXPECT_EQ(FormatBoolText(true), u"1");
    EXPECT_EQ(FormatBoolText(false), u"0");
    int32_t v = 0;
    EXPECT_TRUE(ParseIntText(u"1234567", v));
    EXPECT_EQ(v, 1234567);
    std::locale::global(old);
}

TEST(NumberTexts, ParseTable)
{
    struct Case {
        const char16_t* text;
        bool ok;
        int32_t value;
    };
    const Case ints[] = {
        {u" 42abc", true, 42},  {u"42", true, 42},          {u"-17", true, -17},
        {u"\t 7 8", true, 7},   {u"2147483647", true, INT32_MAX}, {u"-2147483648", true, INT32_MIN},
        {u"abc", false, 0},     {u"", false, 0},            {u"   ", false, 0},
        {u"-", false, 0},       {u"2147483648", false, 0},  {u"\u0661", false, 0},
    };
    for (const auto& c : ints) {
        int32_t out = -99;
        EXPECT_EQ(ParseIntText(c.text, out), c.ok) << N(c.text);
        EXPECT_EQ(out, c.ok ? c.value : -99) << N(c.text);
    }

    int64_t big = 0;
    EXPECT_TRUE(ParseInt64Text(u"9223372036854775807", big));
    EXPECT_EQ(big, INT64_MAX);
    EXPECT_TRUE(ParseInt64Text(u" -5000000000x", big));
    EXPECT_EQ(big, -5000000000LL);
    EXPECT_FALSE(ParseInt64Text(u"9223372036854775808", big));
    EXPECT_FALSE(ParseInt64Text(u"z1", big));

    const std::pair<const char16_t*, int> bools[] = {
        {u"1", 1}, {u"0", 0}, {u" 1", 1}, {u"1x", 1}, {u"2", -1}, {u"-1", -1}, {u"true", -1}, {u"", -1}};
    for (const auto& c : bools) {
        bool out = false;
        bool ok = ParseBoolText(c.first, out);
        EXPECT_EQ(ok, c.second >= 0) << N(c.first);
        if (ok) {
            EXPECT_EQ(out, c.second == 1) << N(c.first);
        }
    }
}

// ---- GUIDs, modules, key ----

TEST(GuidText, BracedUpperCase38)
{
    std::regex form("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    std::u16string a, b;
    ASSERT_TRUE(NewGuidText(a));
    ASSERT_TRUE(NewGuidText(b));
    EXPECT_EQ(a.size(), 38u);
    EXPECT_TRUE(std::regex_match(N(a), form)) << N(a);
    EXPECT_NE(a, b);
}

TEST(ModuleTexts, PathAndVersion)
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    ASSERT_GT(n, 0);
    std::u16string path = u"unchanged";
    GetModulePath(nullptr, path);
    EXPECT_EQ(N(path), std::string(buf, static_cast<size_t>(n)));

    std::u16string version = u"old";
    GetFileVersionText(reinterpret_cast<const void*>(&FormatIntText), version);
    EXPECT_EQ(N(version), QUILLET_SETTING_VERSION_TEXT);
    EXPECT_TRUE(std::regex_match(N(version), std::regex("^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")));
    SetCurrentThreadName("ignored");
}

TEST(FileKey, SeventeenNonZeroBytes)
{
    const char* key = UTFileKey();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(std::strlen(key), 17u);
    EXPECT_STREQ(key, QUILLET_SETTING_FILE_KEY);
}

// ---- text converter ----

TEST(StringConverter, FormsFromEachSource)
{
    const std::u16string wide = u"Gr\u00fc\u00dfe \u4e16\U0001F600";
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\x96\xF0\x9F\x98\x80";
    {
        CUTStringConverter c(wide);
        EXPECT_EQ(c.ToWide(), wide.c_str());  // the source itself, not a copy
        ASSERT_NE(c.ToUtf8(), nullptr);
        EXPECT_STREQ(c.ToUtf8(), utf8.c_str());
        EXPECT_EQ(c.ToUtf8(), c.ToUtf8());  // cached
    }
    {
        CUTStringConverter c(utf8.c_str(), false);
        EXPECT_EQ(c.ToUtf8(), utf8.c_str());
        ASSERT_NE(c.ToWide(), nullptr);
        EXPECT_EQ(std::u16string(c.ToWide()), wide);
    }
    {
        uttest::ScopedEnv all("LC_ALL", "C");  // ASCII stands in for an OEM code page
        CUTStringConverter fromWide(u"caf\u00e9");
        ASSERT_NE(fromWide.ToOem(), nullptr);
        EXPECT_STREQ(fromWide.ToOem(), "caf?");
        CUTStringConverter fromOem("plain", true);
        ASSERT_NE(fromOem.ToUtf8(), nullptr);
        EXPECT_STREQ(fromOem.ToUtf8(), "plain");
        EXPECT_EQ(std::u16string(fromOem.ToWide()), u"plain");
    }
    {
        CUTStringConverter none(static_cast<const char16_t*>(nullptr));
        EXPECT_EQ(none.ToWide(), nullptr);
        EXPECT_EQ(none.ToUtf8(), nullptr);
        EXPECT_EQ(none.ToOem(), nullptr);
        CUTStringConverter noneNarrow(nullptr, false);
        EXPECT_EQ(noneNarrow.ToWide(), nullptr);
        EXPECT_EQ(noneNarrow.ToUtf8(), nullptr);
    }
}

TEST(StringConverter, ExportedRecordLengths)
{
    const char16_t* text = u"abcdef";
    {
        CUTStringConverter c(vorqSTRING{text, -1});
        EXPECT_EQ(c.ToWide(), text);
        EXPECT_STREQ(c.ToUtf8(), "abcdef");
    }
    {
        CUTStringConverter c(vorqSTRING{text, 3});
        ASSERT_NE(c.ToWide(), nullptr);
        EXPECT_EQ(std::u16string(c.ToWide()), u"abc");
        EXPECT_STREQ(c.ToUtf8(), "abc");
    }
    for (int32_t length : {0, -2, -100}) {
        CUTStringConverter c(vorqSTRING{text, length});
        EXPECT_EQ(c.ToWide(), nullptr) << length;
        EXPECT_EQ(c.ToUtf8(), nullptr) << length;
    }
    CUTStringConverter nullRecord(vorqSTRING{nullptr, 5});
    EXPECT_EQ(nullRecord.ToWide(), nullptr);
}

// ---- scrambling ----

TEST(Scramble, BytesLimitedByTheShorterLength)
{
    const char* key = UTFileKey();
    const unsigned char in[5] = {1, 2, 3, 4, 5};
    unsigned char out[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(ScrambleBytes(in, 5, out, 3, key), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], in[i] ^ static_cast<unsigned char>(key[i]));
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 0);

    // The key repeats after its 17 bytes.
    std::vector<unsigned char> zeros(40, 0), mixed(40, 0);
    ASSERT_EQ(ScrambleBytes(zeros.data(), 40, mixed.data(), 40, key), 40u);
    for (size_t i = 0; i < 40; ++i) EXPECT_EQ(mixed[i], static_cast<unsigned char>(key[i % 17]));

    EXPECT_EQ(ScrambleBytes(in, 5, out, 5, ""), 0u);
    EXPECT_EQ(ScrambleBytes(in, 5, out, 5, nullptr), 0u);
}

TEST(Scramble, FileInPlaceIsItsOwnInverse)
{
    TempDir dir;
    std::string path = dir.sub("data.utt");
    std::string original = "<?xml version=\"1.0\"?>\n<a>\x01\xFF text</a>";
    original += std::string(1000, 'z');
    WriteFile(path, original);
    std::u16string wpath = W(path);

    EXPECT_TRUE(ScrambleFileInPlace(wpath.c_str(), UTFileKey(), false));
    EXPECT_EQ(ReadFile(path), original);

    ASSERT_TRUE(ScrambleFileInPlace(wpath.c_str(), UTFileKey(), true));
    std::string scrambled = ReadFile(path);
    EXPECT_EQ(scrambled.size(), original.size());
    EXPECT_NE(scrambled, original);
    EXPECT_EQ(uttest::Unscramble(scrambled), original);
    ASSERT_TRUE(ScrambleFileInPlace(wpath.c_str(), UTFileKey(), true));
    EXPECT_EQ(ReadFile(path), original);

    std::string empty = dir.sub("empty.utt");
    WriteFile(empty, "");
    EXPECT_FALSE(ScrambleFileInPlace(W(empty).c_str(), UTFileKey(), true));
    EXPECT_EQ(ReadFile(empty), "");
    EXPECT_FALSE(ScrambleFileInPlace(W(dir.sub("missing.utt")).c_str(), UTFileKey(), true));
    EXPECT_FALSE(PathExists(dir.sub("missing.utt")));
    EXPECT_FALSE(ScrambleFileInPlace(wpath.c_str(), "", true));
    EXPECT_EQ(ReadFile(path), original);
}

// ---- files and folders ----

TEST(Files, ExistenceSizeAndNames)
{
    TempDir dir;
    std::string file = dir.sub("f\xC3\xBCr.txt");
    WriteFile(file, "12345");
    std::u16string wfile = W(file), wdir = W(dir.path()), missing = W(dir.sub("nope/x.log"));

    EXPECT_TRUE(FileExists(wfile.c_str()));
    EXPECT_TRUE(FileExists(wdir.c_str()));
    EXPECT_FALSE(FileExists(missing.c_str()));
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_FALSE(IsDirectory(wfile.c_str()));
    EXPECT_TRUE(IsDirectory(wdir.c_str()));
    EXPECT_FALSE(IsDirectory(nullptr));

    EXPECT_EQ(GetFileSize(wfile.c_str()), 5u);
    EXPECT_EQ(GetFileSize(wdir.c_str()), 0u);
    EXPECT_EQ(GetFileSize(missing.c_str()), 0u);
    EXPECT_EQ(GetFileSize(nullptr), 0u);

    EXPECT_EQ(GetFileName(wfile.c_str(), true), u"f\u00fcr.txt");
    EXPECT_EQ(GetFileName(missing.c_str(), true), u"");
    EXPECT_EQ(GetFileName(missing.c_str(), false), u"x.log");
    EXPECT_EQ(GetFileName(nullptr, false), u"");
}

TEST(Files, LastWriteTime)
{
    TempDir dir;
    std::string file = dir.sub("t.log");
    WriteFile(file, "x");
    boost::filesystem::last_write_time(file, 1551776822);
    EXPECT_EQ(GetLastWriteTime(W(file).c_str()), 1551776822);
    EXPECT_EQ(GetLastWriteTime(W(dir.sub("missing")).c_str()), -1);
    EXPECT_EQ(GetLastWriteTime(nullptr), -1);
    std::u16string tooLong = W(dir.path() + "/" + std::string(300, 'n'));
    EXPECT_THROW(GetLastWriteTime(tooLong.c_str()), boost::filesystem::filesystem_error);
}

TEST(Files, DeleteMoveAndCopy)
{
    TempDir dir;
    std::string a = dir.sub("a"), b = dir.sub("b"), c = dir.sub("c");
    WriteFile(a, "alpha");
    WriteFile(b, "old");

    ASSERT_TRUE(CopyFileReplacing(W(a).c_str(), W(b).c_str()));
    EXPECT_EQ(ReadFile(b), "alpha");
    EXPECT_EQ(ReadFile(a), "alpha");
    EXPECT_FALSE(CopyFileReplacing(W(dir.sub("missing")).c_str(), W(c).c_str()));

    WriteFile(a, "second");
    ASSERT_TRUE(MoveFileReplacing(W(a).c_str(), W(b).c_str()));
    EXPECT_FALSE(PathExists(a));
    EXPECT_EQ(ReadFile(b), "second");
    EXPECT_FALSE(MoveFileReplacing(W(a).c_str(), W(c).c_str()));
    EXPECT_FALSE(PathExists(c));

    // Onto itself: the only copy must survive.
    EXPECT_TRUE(MoveFileReplacing(W(b).c_str(), W(b).c_str()));
    EXPECT_TRUE(CopyFileReplacing(W(b).c_str(), W(dir.path() + "/./b").c_str()));
    EXPECT_EQ(ReadFile(b), "second");

    std::string sub = dir.sub("sub");
    mkdir(sub.c_str(), 0700);
    WriteFile(sub + "/inner", "i");
    EXPECT_FALSE(DeleteFileIfExists(W(sub).c_str()));  // not empty
    EXPECT_TRUE(DeleteFileIfExists(W(sub + "/inner").c_str()));
    EXPECT_TRUE(DeleteFileIfExists(W(sub).c_str()));
    EXPECT_FALSE(PathExists(sub));
    EXPECT_FALSE(DeleteFileIfExists(W(sub).c_str()));
    EXPECT_FALSE(DeleteFileIfExists(nullptr));
}

TEST(Files, ListRotatedLogFiles)
{
    TempDir dir;
    std::string plain = dir.sub("logs");
    std::string marked = dir.sub("QUILLET_folder");
    mkdir(plain.c_str(), 0700);
    mkdir(marked.c_str(), 0700);
    WriteFile(plain + "/QUILLET_2019_3_5_9_7_2.log", "a");
    WriteFile(plain + "/QUILLETLog.log", "live");
    WriteFile(plain + "/other.log", "b");
    mkdir((plain + "/QUILLET_subfolder").c_str(), 0700);
    WriteFile(marked + "/anything.txt", "c");

    std::list<std::u16string> list;
    ListRotatedLogFiles(W(plain).c_str(), list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(N(list.front()), plain + "/QUILLET_2019_3_5_9_7_2.log");

    std::list<std::u16string> byFolder{u"kept"};
    ListRotatedLogFiles(W(marked).c_str(), byFolder);
    ASSERT_EQ(byFolder.size(), 2u);
    EXPECT_EQ(byFolder.front(), u"kept");  // appended, not replaced
    EXPECT_EQ(N(byFolder.back()), marked + "/anything.txt");

    std::list<std::u16string> none;
    ListRotatedLogFiles(W(dir.sub("missing")).c_str(), none);
    ListRotatedLogFiles(W(plain + "/other.log").c_str(), none);
    ListRotatedLogFiles(nullptr, none);
    EXPECT_TRUE(none.empty());

    std::u16string tooLong = W(dir.path() + "/" + std::string(300, 'n'));
    EXPECT_THROW(ListRotatedLogFiles(tooLong.c_str(), none), boost::filesystem::filesystem_error);
}

TEST(Folders, CreateDirectoryTree)
{
    TempDir dir;
    std::string deep = dir.sub("a/b/c");
    ASSERT_TRUE(CreateDirectoryTree(W(deep).c_str()));
    struct stat st;
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(CreateDirectoryTree(W(deep).c_str()));        // already there
    EXPECT_TRUE(CreateDirectoryTree(W(dir.sub("t/")).c_str()));  // trailing separator
    EXPECT_TRUE(PathExists(dir.sub("t")));

    std::string file = dir.sub("file");
    WriteFile(file, "x");
    EXPECT_FALSE(CreateDirectoryTree(W(file).c_str()));
    EXPECT_EQ(ReadFile(file), "x");
    EXPECT_FALSE(CreateDirectoryTree(W(file + "/below").c_str()));
    EXPECT_FALSE(CreateDirectoryTree(nullptr));
    EXPECT_FALSE(CreateDirectoryTree(u""));
}

TEST(Folders, CanCreateFolderInLeavesNothing)
{
    TempDir dir;
    std::string parent = dir.sub("probe");
    mkdir(parent.c_str(), 0700);
    EXPECT_TRUE(CanCreateFolderIn(W(parent + "/").c_str()));
    EXPECT_TRUE(uttest::ListDir(parent).empty());
    // Without a separator the name is glued to the text.
    EXPECT_TRUE(CanCreateFolderIn(W(parent + "/x").c_str()));
    EXPECT_TRUE(uttest::ListDir(parent).empty());

    std::string file = dir.sub("file");
    WriteFile(file, "x");
    EXPECT_FALSE(CanCreateFolderIn(W(file + "/").c_str()));
    EXPECT_FALSE(CanCreateFolderIn(W(dir.sub("missing/")).c_str()));
    EXPECT_FALSE(CanCreateFolderIn(nullptr));
}

TEST(Files, WritableAndReadOnly)
{
    TempDir dir;
    std::string file = dir.sub("w.txt");
    WriteFile(file, "keep");
    EXPECT_TRUE(IsFileWritable(W(file).c_str()));
    EXPECT_EQ(ReadFile(file), "keep");
    EXPECT_FALSE(IsFileWritable(W(dir.sub("missing")).c_str()));
    EXPECT_FALSE(PathExists(dir.sub("missing")));
    EXPECT_FALSE(IsFileWritable(W(file + "/below").c_str()));
    EXPECT_FALSE(IsFileWritable(nullptr));

    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_EQ(ClearReadOnlyAttribute(W(file).c_str()), 0);
    EXPECT_EQ(Mode(file), 0644u);

    std::string folder = dir.sub("ro");
    mkdir(folder.c_str(), 0555);
    chmod(folder.c_str(), 0555);
    EXPECT_EQ(ClearReadOnlyAttribute(W(folder).c_str()), 0);
    EXPECT_EQ(Mode(folder), 0755u);  // still searchable

    EXPECT_EQ(ClearReadOnlyAttribute(nullptr), 22);
    EXPECT_NE(ClearReadOnlyAttribute(W(dir.sub("missing")).c_str()), 0);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
