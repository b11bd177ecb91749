/*
 * Writes zip archives to disk, one entry at a time, behind a handle that CreateArchiveFile makes
 * and CloseArchive frees. For each entry AddEntry writes a local header, then streams the source
 * through ReadInput, the compressor if the name calls for it, WriteOutput and Output, which
 * encrypts when a password was given. The header written first holds provisional values: without a
 * password it is rewritten in place once the CRC and sizes are known, with one a data descriptor
 * follows the data. Finished entries wait in a list until Close writes them out as the central
 * directory, so an archive that is never closed has none. The handle functions also record their
 * result process-wide, for ArchiveResultText to look up.
 */
#include "CUTZipWriter.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "CUTStringConverter.h"
#include "CompressorState.h"
#include "UTUtilities.h"
#include "tsplatform/FileTimes.h"

namespace {

constexpr unsigned kBufferSize = 16384;
constexpr uint16_t kVersionMadeBy = 0x0B17;
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr size_t kMaxNameCharacters = 259;
constexpr size_t kMaxNameBytes = 260;  // with the terminating zero
// The end record stores the entry count in 16 bits, so 65535 is the most it can state.
constexpr size_t kMaxEntries = 65535;
constexpr unsigned kLocalHeaderSize = 30;
constexpr unsigned kCentralHeaderSize = 46;
constexpr unsigned kEndRecordSize = 22;
// Two tag bytes, a 2-byte length, one flag byte and three 4-byte times: 2 + 2 + 1 + 12 = 17.
// AddEntry copies exactly this many bytes into localExtra, so a change to the field's layout must
// change this too.
constexpr unsigned kLocalExtraSize = 17;
constexpr unsigned kCentralExtraSize = 9;
// Eleven random bytes and one check byte, written encrypted ahead of the entry's data and counted
// in its compressed size.
constexpr unsigned kEncryptionHeaderSize = 12;
constexpr unsigned kDataDescriptorSize = 16;

// Process-wide most recent result; atomic so that archives written on two
// threads at once stay well defined.
std::atomic<uint32_t> gMostRecentResult{kArchiveOk};

// Stores the result and hands it back, so a return statement can record it on the way out. Relaxed
// order is enough because no other data is published through this value.
uint32_t Remember(uint32_t result)
{
    gMostRecentResult.store(result, std::memory_order_relaxed);
    return result;
}

// CRC-32 tables: value[0] is the byte-at-a-time table; value[k] advances a
// byte k positions further, so eight input bytes take one step.
struct CrcTables {
    uint32_t value[8][256];
    // Being constexpr, the constructor lets kCrc be built at compile time, so no code can run
    // before the tables are filled.
    constexpr CrcTables() : value()
    {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Divides one byte by the reflected CRC-32 polynomial, lowest bit first. For n = 128
            // seven shifts bring c to 1, and the eighth round then gives 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            value[0][n] = c;
        }
        // Each table takes the one before it through one more zero byte, so table k must be
        // complete before table k + 1 is begun.
        for (int k = 1; k < 8; ++k)
            for (uint32_t n = 0; n < 256; ++n)
                value[k][n] = (value[k - 1][n] >> 8) ^ value[0][value[k - 1][n] & 0xFF];
    }
};

constexpr CrcTables kCrc;

// The bare CRC step, without the inversions that ZipCrc32 makes at both ends; the encryption keys
// need it in this form.
inline uint32_t CrcByte(uint32_t crc, unsigned char b) { return kCrc.value[0][(crc ^ b) & 0xFF] ^ (crc >> 8); }

// Appends the low 16 bits in little-endian order, as zip fields are stored, whatever the host's
// byte order: 0x1234 becomes 34 12. Higher bits are dropped without notice, so callers must keep
// counts and lengths in range.
void Put16(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void Put32(std::vector<unsigned char>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by 24
// would not fit.
uint32_t Get32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// A PE, NE, LE or MZ image: "MZ", and a header of one of those kinds at the
// offset stored at byte 60. Reads from the start of the file.
bool LooksExecutable(std::FILE* file, uint64_t size)
{
    if (size <= 40) return false;
    unsigned char head[64];
    // Files shorter than 64 bytes end here as not executable. The position is left moved on every
    // path past this read, so the caller has to rewind.
    if (std::fread(head, 1, sizeof head, file) != sizeof head) return false;
    if (head[0] != 'M' || head[1] != 'Z') return false;
    const uint64_t v = Get32(head + 60);
    // The offset is held in 64 bits, so adding 52 to even the largest stored value cannot wrap
    // round and pass the test.
    if (v + 52 >= size) return false;
    if (fseeko(file, static_cast<off_t>(v), SEEK_SET) != 0) return false;
    unsigned char sig[4];
    if (std::fread(sig, 1, sizeof sig, file) != sizeof sig) return false;
    const uint32_t s = Get32(sig);
    // All four bytes are compared as one little-endian number; 0x00004550, for instance, is 'P',
    // 'E' and two zero bytes.
    return s == 0x00005A4D || s == 0x0000454E || s == 0x0000454C || s == 0x00004550;
}

// Traditional PKWARE encryption keys.
struct CryptKeys {
    uint32_t k0 = 0x12345678;
    uint32_t k1 = 0x23456789;
    uint32_t k2 = 0x34567890;

    // The three keys form a chain: k1 uses the new k0 and k2 the new k1, so the order of these
    // lines is part of the cipher.
    void Update(unsigned char c)
    {
        k0 = CrcByte(k0, c);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = CrcByte(k2, static_cast<unsigned char>(k1 >> 24));
    }
    unsigned char Stream() const
    {
        // Cutting to 16 bits keeps the product below within 32 bits: at most 65535 * 65534.
        const uint32_t t = (k2 | 2) & 0xFFFF;
        return static_cast<unsigned char>(((t * (t ^ 1)) >> 8) & 0xFF);
    }
    unsigned char Encrypt(unsigned char c)
    {
        const unsigned char out = static_cast<unsigned char>(c ^ Stream());
        // The keys advance by the plain byte, not the encrypted one, and only after the stream
        // byte was taken. A reader recovers the plain byte first and can then advance its own keys
        // the same way.
        Update(c);
        return out;
    }
};

}  // namespace

// ---- the archive record ----

class CUTZipWriter final : private CompressorStream {
public:
    CUTZipWriter(const char* password, int32_t level);
    ~CUTZipWriter();
    CUTZipWriter(const CUTZipWriter&) = delete;
    CUTZipWriter& operator=(const CUTZipWriter&) = delete;

    uint32_t CreateOutput(const char16_t* path);
    uint32_t AddEntry(const char16_t* entryName, const char16_t* sourcePath,
                      const ArchiveSourceIdentity* expected);
    uint32_t Close();

private:
    // What must be remembered of an entry until Close writes the directory. The same record fills
    // the local header, so both headers agree on whatever PutEntryFields writes, apart from the
    // flags, which are passed separately.
    struct Entry {
        uint16_t versionMadeBy = kVersionMadeBy;
        uint16_t versionNeeded = kVersionNeeded;
        uint16_t flags = 0;
        uint16_t method = 0;
        uint32_t dosTimestamp = 0;
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t uncompressedSize = 0;
        uint16_t internalAttributes = 0;
        // The flags that the local header on disk carries. They are kept apart from flags because
        // that member is assigned again after compression, when an encrypted entry's header can no
        // longer be changed.
        uint16_t localFlags = 0;
        uint32_t externalAttributes = 0;
        uint32_t localHeaderOffset = 0;
        std::string name;  // UTF-8 with its terminating zero
        unsigned char localExtra[kLocalExtraSize];
        std::vector<unsigned char> centralExtra;
    };

    unsigned Output(const unsigned char* data, unsigned size);
    bool Reposition(uint64_t offset);
    static void PutEntryFields(std::vector<unsigned char>& header, const Entry& entry, uint16_t flags);
    uint32_t WriteCounted(const std::vector<unsigned char>& bytes);
    uint32_t WriteLocalHeader(const Entry& entry);
    uint32_t WriteCentralHeader(const Entry& entry);
    void CloseSource();

    unsigned ReadInput(unsigned char* buffer, unsigned size) override;
    unsigned WriteOutput(const unsigned char* buffer, unsigned size) override;

    std::string mPassword;
    bool mHasPassword = false;
    std::FILE* mOutput = nullptr;
    bool mOwnsOutput = false;
    // Where the archive begins within the output. mWritten counts from here, while the offsets
    // stored in the archive include it.
    uint64_t mStartOffset = 0;
    // Set when a seek around the header rewrite fails. The file position is then unknown, so each
    // later AddEntry is refused with kArchivePreviousError.
    uint32_t mStickyError = kArchiveOk;
    // Bytes of archive so far, and the source of every offset stored in it. It must count each
    // byte that Output accepts once, and must not count the rewriting of a header.
    uint64_t mWritten = 0;
    bool mCanSeek = false;
    bool mFinished = false;
    // True only from an entry's encryption header to the end of its data. Local headers,
    // descriptors and the directory go through Output too and must stay readable.
    bool mEncrypting = false;
    CryptKeys mKeys;
    std::unique_ptr<unsigned char[]> mCryptBuffer;
    unsigned mCryptBufferSize = 0;
    int32_t mLevel = 0;
    std::list<Entry> mEntries;
    std::unique_ptr<CompressorState> mCompressor;
    std::unique_ptr<unsigned char[]> mBuffer;

    // current input
    std::FILE* mSource = nullptr;
    bool mOwnsSource = false;
    bool mSourceFailed = false;
    int64_t mSizeAtOpen = -1;
    uint64_t mBytesRead = 0;
    uint32_t mCrc = 0;
    // Data bytes of the current entry as WriteOutput passed them on, without the 12-byte
    // encryption header.
    uint64_t mCompressedProduced = 0;
};

CUTZipWriter::CUTZipWriter(const char* password, int32_t level) : mLevel(level)
{
    // A null and an empty password both mean an archive without encryption.
    if (password != nullptr && *password != '\0') {
        mPassword = password;
        mHasPassword = true;
    }
}

CUTZipWriter::~CUTZipWriter()
{
    CloseSource();
    // Reached with an open file only when Close was not called, since Close sets mOutput to null.
    if (mOutput != nullptr && mOwnsOutput) std::fclose(mOutput);
    // Leave no copy of the password behind in freed memory.
    if (!mPassword.empty()) std::memset(&mPassword[0], 0, mPassword.size());
}

uint32_t CUTZipWriter::CreateOutput(const char16_t* path)
{
    const std::string native = UTPathToNative(path);
    // The converted path is used for this test alone; the file is created from the original path.
    if (native.empty()) return kArchiveCannotOpen;
    // The payload lies in the user's own folder: the user's alone.
    mOutput = CreateUserOnlyFile(path);
    if (mOutput == nullptr) return kArchiveCannotOpen;
    mOwnsOutput = true;
    mStartOffset = 0;
    mCanSeek = true;
    // One working buffer serves all entries: the stored copy loop reads into it, and the
    // compressor is given it for its own use.
    mBuffer.reset(new unsigned char[kBufferSize]);
    return kArchiveOk;
}

unsigned CUTZipWriter::Output(const unsigned char* data, unsigned size)
{
    if (size == 0) return 0;
    if (mEncrypting) {
        // The encrypted bytes go to a separate buffer, so the caller's data stays as it was. The
        // buffer grows to the largest block seen and is kept between calls.
        if (mCryptBufferSize < size) {
            mCryptBuffer.reset(new unsigned char[size]);
            mCryptBufferSize = size;
        }
        for (unsigned i = 0; i < size; ++i) mCryptBuffer[i] = mKeys.Encrypt(data[i]);
        data = mCryptBuffer.get();
    }
    return static_cast<unsigned>(std::fwrite(data, 1, size, mOutput));
}

bool CUTZipWriter::Reposition(uint64_t offset)
{
    // Offsets here are relative to mStartOffset, so a caller that holds an offset stored in the
    // archive must subtract it first.
    if (!mCanSeek) return false;
    const uint64_t target = mStartOffset + offset;
    // off_t, not long: a 32-bit long ends at 2 GB, the archive's offsets at 4 GB.
    if (target > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return fseeko(mOutput, static_cast<off_t>(target), SEEK_SET) == 0;
}

// The fields that both headers share, from the flags to the name length.
void CUTZipWriter::PutEntryFields(std::vector<unsigned char>& h, const Entry& e, uint16_t flags)
{
    Put16(h, flags);
    Put16(h, e.method);
    // ZipDosTimestamp packs the time into the low half and the date into the high half; the header
    // wants the time first.
    Put16(h, e.dosTimestamp & 0xFFFF);
    Put16(h, e.dosTimestamp >> 16);
    Put32(h, e.crc);
    Put32(h, e.compressedSize);
    Put32(h, e.uncompressedSize);
    // The length includes the terminating zero that AddEntry appends, matching the bytes the
    // headers copy: "a.txt" is stored as 6.
    Put16(h, static_cast<uint32_t>(e.name.size()));
}

uint32_t CUTZipWriter::WriteCounted(const std::vector<unsigned char>& bytes)
{
    const unsigned n = Output(bytes.data(), static_cast<unsigned>(bytes.size()));
    // Counts what was really written, even when the write fell short.
    mWritten += n;
    return n == bytes.size() ? kArchiveOk : kArchiveWriteError;
}

// Called twice for an entry without a password, the second time over the first header. The two
// must be equally long, 30 + name + 17 bytes, or the rewrite would run into the data; name and
// extra field must therefore not change between the calls.
uint32_t CUTZipWriter::WriteLocalHeader(const Entry& e)
{
    std::vector<unsigned char> h;
    h.reserve(kLocalHeaderSize + e.name.size() + kLocalExtraSize);
    Put32(h, 0x04034B50);
    Put16(h, e.versionNeeded);
    PutEntryFields(h, e, e.localFlags);
    Put16(h, kLocalExtraSize);
    h.insert(h.end(), e.name.begin(), e.name.end());
    h.insert(h.end(), e.localExtra, e.localExtra + kLocalExtraSize);
    return WriteCounted(h);
}

uint32_t CUTZipWriter::WriteCentralHeader(const Entry& e)
{
    std::vector<unsigned char> h;
    h.reserve(kCentralHeaderSize + e.name.size() + e.centralExtra.size());
    Put32(h, 0x02014B50);
    Put16(h, e.versionMadeBy);
    Put16(h, e.versionNeeded);
    PutEntryFields(h, e, e.flags);
    Put16(h, static_cast<uint32_t>(e.centralExtra.size()));
    Put16(h, 0);  // comment length
    Put16(h, 0);  // disk number start
    Put16(h, e.internalAttributes);
    Put32(h, e.externalAttributes);
    Put32(h, e.localHeaderOffset);
    h.insert(h.end(), e.name.begin(), e.name.end());
    h.insert(h.end(), e.centralExtra.begin(), e.centralExtra.end());
    return WriteCounted(h);
}

// May be called at any time, also twice. Closing the stream also closes the descriptor that fdopen
// took over.
void CUTZipWriter::CloseSource()
{
    if (mSource != nullptr && mOwnsSource) std::fclose(mSource);
    mSource = nullptr;
    mOwnsSource = false;
}

unsigned CUTZipWriter::ReadInput(unsigned char* buffer, unsigned size)
{
    if (mSource == nullptr || mSourceFailed || size == 0) return 0;
    const size_t n = std::fread(buffer, 1, size, mSource);
    // A failed read ends the entry's data with what arrived so far.
    if (n < size && std::ferror(mSource)) mSourceFailed = true;
    // The CRC covers the bytes as read, before compression and encryption, because a reader checks
    // it against the unpacked data.
    mCrc = ZipCrc32(mCrc, buffer, n);
    mBytesRead += n;
    return static_cast<unsigned>(n);
}

unsigned CUTZipWriter::WriteOutput(const unsigned char* buffer, unsigned size)
{
    const unsigned n = Output(buffer, size);
    // Only mCompressedProduced grows here; AddEntry adds the total to mWritten after the data has
    // ended.
    mCompressedProduced += n;
    return n;
}

uint32_t CUTZipWriter::AddEntry(const char16_t* entryName, const char16_t* sourcePath,
                                const ArchiveSourceIdentity* expected)
{
    // 1.
    if (mStickyError != kArchiveOk) return kArchivePreviousError;
    if (mFinished) return kArchiveEnded;

    // 2. Names beyond the limits are refused rather than cut, which could
    // make two entries of one name.
    std::u16string name(entryName != nullptr ? entryName : u"");
    // The limit counts UTF-16 units, so a character above U+FFFF counts as two.
    if (name.empty() || name.size() > kMaxNameCharacters) return kArchiveBadArguments;
    for (char16_t& c : name)
        if (c == u'\\') c = u'/';
    const std::string utf8 = UTToUtf8(name);
    // A second limit, in UTF-8 bytes, is reached sooner by names outside ASCII: 130 two-byte
    // letters need 260 bytes and the zero, 261 in all, and are refused, though 130 characters pass
    // the first test.
    if (utf8.empty() || utf8.size() + 1 > kMaxNameBytes) return kArchiveBadArguments;
    if (mEntries.size() >= kMaxEntries) return kArchiveBadArguments;
    // Offsets are 32-bit; an archive that has reached 4 GB takes no more.
    if (mStartOffset + mWritten > 0xFFFFFFFFu) return kArchiveBadArguments;

    // 3.
    const uint16_t method = ZipIsStoredName(name) ? kMethodStored : kMethodDeflated;

    // 4.
    const std::string native = UTPathToNative(sourcePath);
    if (native.empty()) return kArchiveCannotOpen;
    // Not through a link, and without waiting for a FIFO's writer: only the
    // regular file that was asked for is read.
    const int fd = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kArchiveCannotOpen;
    struct stat st;
    // The descriptor is examined, not the path, so the file that passes the test is the one that
    // is read, even if the path is renamed in between. When an identity is expected, device and
    // inode must both match.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (expected != nullptr && (static_cast<uint64_t>(st.st_dev) != expected->device ||
                                 static_cast<uint64_t>(st.st_ino) != expected->inode))) {
        close(fd);
        return kArchiveCannotOpen;
    }
    mSource = fdopen(fd, "rb");
    if (mSource == nullptr) {
        close(fd);
        return kArchiveCannotOpen;
    }
    // From here the stream owns the descriptor, and each early return must go through CloseSource
    // instead of close.
    mOwnsSource = true;
    tsplatform::FileFacts facts;
    if (!tsplatform::GetOpenFileFacts(fd, native, facts)) {
        CloseSource();
        return kArchiveCannotOpen;
    }
    // Both size fields are 32-bit, so the size must fit; 0xFFFFFFFF itself is refused as well.
    if (facts.size >= 0xFFFFFFFFu) {
        CloseSource();
        return kArchiveBadArguments;
    }
    ZipSourceAttributes attributes;
    attributes.readOnly = facts.readOnly;
    attributes.hidden = facts.hidden;
    attributes.executable = LooksExecutable(mSource, facts.size);
    // LooksExecutable has moved the position; without the rewind the entry would lack its first
    // bytes. The seek also clears the end-of-file mark that a short file leaves.
    if (std::fseek(mSource, 0, SEEK_SET) != 0) {
        CloseSource();
        return kArchiveCannotOpen;
    }
    mSizeAtOpen = static_cast<int64_t>(facts.size);
    // The counters belong to one entry and must be cleared before its first ReadInput, or the CRC
    // and sizes of the previous entry would run on.
    mSourceFailed = false;
    mCrc = 0;
    mBytesRead = 0;
    mCompressedProduced = 0;

    // 5.
    Entry entry;
    entry.flags = mHasPassword ? (kFlagDataDescriptor | kFlagEncrypted) : kFlagDataDescriptor;
    entry.localFlags = entry.flags;
    entry.method = method;
    entry.dosTimestamp = ZipDosTimestamp(facts.modifiedUtc);
    entry.crc = 0;
    entry.uncompressedSize = static_cast<uint32_t>(mSizeAtOpen);
    // A stored entry's size is known in advance: a 100-byte file gives 100, or 112 with the
    // encryption header. A deflated entry's size is not yet known and stands as 0.
    entry.compressedSize =
        method == kMethodStored ? entry.uncompressedSize + (mHasPassword ? kEncryptionHeaderSize : 0) : 0;
    // Kept because an encrypted entry's local header is not rewritten; step 11 compares the real
    // size with this promise.
    const uint32_t firstCompressedSize = entry.compressedSize;
    entry.name = utf8;
    entry.name.push_back('\0');
    const uint32_t mtime = static_cast<uint32_t>(facts.modifiedUtc);
    const uint32_t atime = static_cast<uint32_t>(facts.accessedUtc);
    const uint32_t ctime = static_cast<uint32_t>(facts.createdUtc);
    {
        std::vector<unsigned char> x;
        x.push_back('U');
        x.push_back('T');
        // Length of what follows: one flag byte and three 4-byte times, 13 bytes. The directory's
        // copy carries only the modification time, hence 1 + 4 = 5 there.
        Put16(x, 13);
        x.push_back(0x07);
        Put32(x, mtime);
        Put32(x, atime);
        Put32(x, ctime);
        std::memcpy(entry.localExtra, x.data(), kLocalExtraSize);
        entry.centralExtra.assign({'U', 'T'});
        Put16(entry.centralExtra, 5);
        entry.centralExtra.push_back(0x07);  // still naming all three times
        Put32(entry.centralExtra, mtime);
    }
    entry.internalAttributes = 0;  // binary
    entry.externalAttributes = ZipExternalAttributes(attributes);
    // Taken before the header is written, as that advances mWritten. The 4 GB test in step 2
    // ensures that the value fits.
    entry.localHeaderOffset = static_cast<uint32_t>(mWritten + mStartOffset);

    // 6.
    if (WriteLocalHeader(entry) != kArchiveOk) {
        CloseSource();
        return kArchiveWriteError;
    }
    if (mStickyError != kArchiveOk) {
        CloseSource();
        return mStickyError;
    }

    // 7.
    if (mHasPassword) {
        // Each entry starts from fresh keys run through the password, so a reader can decrypt any
        // entry without the ones before it.
        mKeys = CryptKeys();
        for (char c : mPassword) mKeys.Update(static_cast<unsigned char>(c));
        unsigned char header[kEncryptionHeaderSize];
        try {
            std::random_device random;
            for (unsigned i = 0; i + 1 < kEncryptionHeaderSize; ++i)
                header[i] = static_cast<unsigned char>(random() & 0xFF);
        } catch (...) {
            // Reached when the system's random source throws; the clock then seeds a generator, so
            // that the entry can still be written.
            std::mt19937 fallback(static_cast<uint32_t>(
                std::chrono::steady_clock::now().time_since_epoch().count()));
            for (unsigned i = 0; i + 1 < kEncryptionHeaderSize; ++i)
                header[i] = static_cast<unsigned char>(fallback() & 0xFF);
        }
        // With sizes in a data descriptor the check byte is the time's high byte.
        header[kEncryptionHeaderSize - 1] = static_cast<unsigned char>((entry.dosTimestamp >> 8) & 0xFF);
        // Switched on before the header is written, because the 12 bytes are themselves encrypted
        // and advance the keys for the data.
        mEncrypting = true;
        const unsigned n = Output(header, kEncryptionHeaderSize);
        mWritten += n;
        if (n != kEncryptionHeaderSize) {
            mEncrypting = false;
            CloseSource();
            return kArchiveWriteError;
        }
    }

    // 8.
    bool dataFailed = false;
    if (method == kMethodDeflated) {
        // Created with the first deflated entry and reused until Close.
        if (!mCompressor) mCompressor.reset(new CompressorState());
        uint16_t flags = entry.flags;
        mCompressor->CompressEntry(mLevel, flags, entry.internalAttributes, *this, mBuffer.get(), kBufferSize);
        entry.flags = flags;
        dataFailed = mCompressor->ErrorText() != nullptr || mCompressor->WriteFailed();
    } else {
        for (;;) {
            const unsigned n = ReadInput(mBuffer.get(), kBufferSize);
            // Zero means the end of the file or a failed read; ReadInput returns the same for
            // both.
            if (n == 0) break;
            if (WriteOutput(mBuffer.get(), n) != n) {
                dataFailed = true;
                break;
            }
        }
    }
    // Must come before any return below, and before the data descriptor, which has to be written
    // unencrypted.
    mEncrypting = false;
    CloseSource();
    mWritten += mCompressedProduced;

    // 9.
    if (mStickyError != kArchiveOk) return mStickyError;
    if (dataFailed) return kArchiveWriteError;

    // 10. Sizes that no longer fit 32 bits (a file that grew) would
    // corrupt the archive.
    const uint64_t finalCompressed = mCompressedProduced + (mHasPassword ? kEncryptionHeaderSize : 0);
    if (mBytesRead > 0xFFFFFFFFu || finalCompressed > 0xFFFFFFFFu) return kArchiveWriteError;
    entry.crc = mCrc;
    entry.compressedSize = static_cast<uint32_t>(finalCompressed);
    entry.uncompressedSize = static_cast<uint32_t>(mBytesRead);

    // 11.
    if (!mHasPassword) {
        // The sizes are about to go into the header itself, so no descriptor follows the data and
        // the flag must say so in both headers.
        entry.flags = static_cast<uint16_t>(entry.flags & ~kFlagDataDescriptor);
        entry.localFlags = entry.flags;
        // WriteLocalHeader will count the header a second time; the saved value undoes that and is
        // also the place where writing resumes.
        const uint64_t end = mWritten;
        if (!Reposition(entry.localHeaderOffset - mStartOffset)) {
            mStickyError = kArchiveCannotSeek;
            return kArchiveCannotSeek;
        }
        const uint32_t rewrite = WriteLocalHeader(entry);
        mWritten = end;  // the header was rewritten in place
        if (!Reposition(end)) {
            mStickyError = kArchiveCannotSeek;
            return kArchiveCannotSeek;
        }
        if (rewrite != kArchiveOk) return kArchiveWriteError;
    } else {
        // The local header is final, so a stored file whose size changed while it was read fails:
        // 100 bytes at opening promised 112, but 110 bytes read make 122.
        if (entry.method != method ||
            (method == kMethodStored && firstCompressedSize != entry.compressedSize))
            return kArchiveNoChange;
        std::vector<unsigned char> d;
        d.reserve(kDataDescriptorSize);
        Put32(d, 0x08074B50);
        Put32(d, entry.crc);
        Put32(d, entry.compressedSize);
        Put32(d, entry.uncompressedSize);
        if (WriteCounted(d) != kArchiveOk) return kArchiveWriteError;
        // The directory must repeat the flags of the local header already on disk, so whatever the
        // compression step left in flags is dropped.
        entry.flags = entry.localFlags;
    }

    // 12.
    if (mStickyError != kArchiveOk) return mStickyError;
    // An entry that returned early is not listed, although bytes of it may already lie in the
    // file; the directory will not point to them.
    mEntries.push_back(std::move(entry));
    return kArchiveOk;
}

uint32_t CUTZipWriter::Close()
{
    uint32_t result = kArchiveOk;
    if (!mFinished) {
        const uint64_t directoryOffset = mWritten;
        const size_t entryCount = mEntries.size();
        bool shortWrite = false;
        while (!mEntries.empty()) {
            // After one short write the remaining entries are dropped unwritten, and the end
            // record is left out as well.
            if (!shortWrite && WriteCentralHeader(mEntries.front()) != kArchiveOk) shortWrite = true;
            mEntries.pop_front();
        }
        if (!shortWrite) {
            std::vector<unsigned char> end;
            end.reserve(kEndRecordSize);
            const uint64_t directorySize = mWritten - directoryOffset;
            Put32(end, 0x06054B50);
            Put16(end, 0);
            Put16(end, 0);
            // Written twice: the entries on this disk and the entries in all, which are equal in
            // an archive of one part.
            Put16(end, static_cast<uint32_t>(entryCount));
            Put16(end, static_cast<uint32_t>(entryCount));
            Put32(end, static_cast<uint32_t>(directorySize));
            Put32(end, static_cast<uint32_t>(directoryOffset + mStartOffset));
            Put16(end, 0);
            if (WriteCounted(end) != kArchiveOk) shortWrite = true;
        }
        if (shortWrite) result = kArchiveWriteError;
        // Set after a failure too, so the directory is tried once and AddEntry answers
        // kArchiveEnded from now on.
        mFinished = true;
    }
    // Buffered bytes reach the file only now; losing them is a write error.
    if (mOutput != nullptr && mOwnsOutput) {
        // The stream is gone even when fclose fails, so mOutput is cleared in both cases. An
        // earlier error is kept rather than replaced.
        if (std::fclose(mOutput) != 0 && result == kArchiveOk) result = kArchiveWriteError;
        mOutput = nullptr;
    }
    mCompressor.reset();
    mCryptBuffer.reset();
    return result;
}

// ---- operations ----

ArchiveHandle* CreateArchiveFile(const char16_t* archivePath, const char* password, int32_t level)
{
    std::unique_ptr<CUTZipWriter> archive(new CUTZipWriter(password, level));
    const uint32_t result = archive->CreateOutput(archivePath);
    // The caller only gets a null handle on failure; the reason can be asked for with
    // kArchiveRecent.
    Remember(result);
    if (result != kArchiveOk) return nullptr;
    // The handle now owns the writer, and CloseArchive deletes both.
    return new ArchiveHandle{kArchiveKindCreating, archive.release()};
}

namespace {

uint32_t AddEntryTo(ArchiveHandle* handle, const char16_t* entryName, const char16_t* sourcePath,
                    const ArchiveSourceIdentity* expected)
{
    if (handle == nullptr) return Remember(kArchiveBadArguments);
    if (handle->kind != kArchiveKindCreating || handle->archive == nullptr) return Remember(kArchiveMixedUse);
    return Remember(handle->archive->AddEntry(entryName, sourcePath, expected));
}

}  // namespace

uint32_t AddArchiveEntry(ArchiveHandle* handle, const char16_t* entryName, const char16_t* sourcePath)
{
    return AddEntryTo(handle, entryName, sourcePath, nullptr);
}

uint32_t AddArchiveEntry(ArchiveHandle* handle, const char16_t* entryName, const char16_t* sourcePath,
                         const ArchiveSourceIdentity& expected)
{
    return AddEntryTo(handle, entryName, sourcePath, &expected);
}

uint32_t CloseArchive(ArchiveHandle* handle)
{
    if (handle == nullptr) return Remember(kArchiveBadArguments);
    if (handle->kind != kArchiveKindCreating || handle->archive == nullptr) return Remember(kArchiveMixedUse);
    const uint32_t result = handle->archive->Close();
    // Both objects are freed whatever Close returned, so the handle must not be used again, even
    // after a write error. The two refusals above free nothing.
    delete handle->archive;
    delete handle;
    return Remember(result);
}

uint32_t ArchiveResultText(uint32_t code, char16_t* buffer, uint32_t size)
{
    if (code == kArchiveRecent) code = gMostRecentResult.load(std::memory_order_relaxed);
    const char* text;
    switch (code) {
    case kArchiveOk: text = "Success"; break;
    case kArchiveDuplicateHandle: text = "Culdn't duplicate handle"; break;
    case kArchiveCannotOpen: text = "Couldn't create/open file"; break;
    case kArchiveNoMemory: text = "Failed to allocate memory"; break;
    case kArchiveWriteError: text = "Error writing to file"; break;
    case kArchiveNotFound: text = "File not found in the zipfile"; break;
    case kArchiveMoreData: text = "Still more data to unzip"; break;
    case kArchiveCorrupt: text = "Zipfile is corrupt or not a zipfile"; break;
    case kArchiveReadError: text = "Error reading file"; break;
    case kArchiveBadArguments: text = "Caller: faulty arguments"; break;
    case kArchiveNotMemoryArchive: text = "Caller: can only get memory of a memory zipfile"; break;
    case kArchiveMemorySize: text = "Caller: not enough space allocated for memory zipfile"; break;
    case kArchivePreviousError: text = "Caller: there was a previous error"; break;
    case kArchiveEnded: text = "Caller: additions to the zip have already been ended"; break;
    case kArchiveWrongSize: text = "Zip-bug: the anticipated size turned out wrong"; break;
    case kArchivePartlyUnzipped: text = "Caller: the file had already been partially unzipped"; break;
    case kArchiveMixedUse: text = "Caller: mixing creation and opening of zip"; break;
    case kArchiveNotInitialised: text = "Zip-bug: internal initialisation not completed"; break;
    case kArchiveCannotSeek: text = "Zip-bug: trying to seek the unseekable"; break;
    case kArchiveNoChange: text = "Zip-bug: tried to change mind, but not allowed"; break;
    case kArchiveFlateError: text = "Zip-bug: an internal error during flation"; break;
    default: text = "unknown zip result code"; break;
    }
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    if (buffer == nullptr || size == 0) return length;
    // Cuts the text to leave room for the zero, but still returns the full length, so a caller can
    // tell that it was cut. "Success" with a size of 5 gives "Succ" and returns 7. With no buffer,
    // only the length is returned.
    const uint32_t n = length + 1 > size ? size - 1 : length;
    for (uint32_t i = 0; i < n; ++i) buffer[i] = static_cast<char16_t>(text[i]);
    buffer[n] = u'\0';
    return length;
}

// ---- layout rules ----

uint32_t ZipExternalAttributes(const ZipSourceAttributes& a)
{
    uint32_t value = 0;
    if (a.readOnly) value |= 0x01;
    if (a.hidden) value |= 0x02;
    if (a.system) value |= 0x04;
    if (a.directory) value |= 0x10;
    if (a.archive) value |= 0x20;
    // The low byte holds DOS attributes, the high half a Unix mode: file type, then the owner's
    // read, write and execute bits. A plain writable file gives 0x81800000, a read-only one
    // 0x81000001.
    value |= a.directory ? 0x40000000u : 0x80000000u;
    value |= 0x01000000u;
    if (!a.readOnly) value |= 0x00800000u;
    if (a.executable) value |= 0x00400000u;
    return value;
}

uint32_t ZipDosTimestamp(int64_t unixSeconds)
{
    const UtcFields f = UtcFieldsOf(unixSeconds);
    // Five bits of hours, six of minutes and five of half seconds: 12:34:56 gives 24576 + 1088 +
    // 28 = 0x645C. Odd seconds round down.
    const uint32_t time = static_cast<uint32_t>(f.hour * 2048 + f.minute * 32 + f.second / 2) & 0xFFFF;
    // The year has seven bits counted from 1980, which covers 1980 to 2107.
    const uint32_t date = static_cast<uint32_t>((f.year - 1980) * 512 + f.month * 32 + f.day) & 0xFFFF;
    return (date << 16) | time;
}

bool ZipIsStoredName(const std::u16string& name)
{
    static const char* const kCompressed[] = {"Z", "zip", "zoo", "arc", "lzh", "arj", "gz", "tgz"};
    // Only the text after the last dot counts, so "a.tar.gz" is stored for its "gz". A dot in a
    // folder name does no harm: "x.zip/readme" yields "zip/readme", which matches nothing.
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos) return false;
    const std::u16string ext = name.substr(dot + 1);
    for (const char* candidate : kCompressed) {
        const size_t n = std::strlen(candidate);
        if (ext.size() != n) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            char16_t c = ext[i];
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            char k = candidate[i];
            // The list itself holds a capital "Z", so both sides are folded to lower case.
            if (k >= 'A' && k <= 'Z') k = static_cast<char>(k - 'A' + 'a');
            same = c == static_cast<char16_t>(k);
        }
        if (same) return true;
    }
    return false;
}

uint32_t ZipCrc32(uint32_t crc, const unsigned char* data, size_t length)
{
    const auto& t = kCrc.value;
    // Undoes the inversion of the previous result, so a CRC can be continued block by block,
    // starting from 0, as ReadInput does.
    uint32_t c = ~crc;
    // Eight bytes a step (slicing by eight), the rest one at a time.
    for (; length >= 8; data += 8, length -= 8) {
        const uint32_t low = Get32(data) ^ c;
        const uint32_t high = Get32(data + 4);
        // The first of the eight bytes has seven more behind it and so uses table 7, the last uses
        // table 0. A length of 19 takes two such steps and three single bytes.
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
            t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; length != 0; ++data, --length) c = t[0][(c ^ *data) & 0xFF] ^ (c >> 8);
    return ~c;
}
