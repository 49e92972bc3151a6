/*
 * Recognises packed files by their first bytes and unpacks one member through libarchive, whose
 * functions are looked up at run time. PackerOf only compares marks and needs no library.
 * UnpackFile gets the bound functions from ArchiveApi, walks the entries to the first regular file
 * that is not a note, and copies its data block by block into a nameless file. That descriptor
 * goes to the caller's `unpacked` only on success; TArchiveRead frees the libarchive handle on the
 * way out.
 */
#include "packedfile.h"

#include <archive.h>
#include <archive_entry.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "namelessfile.h"
#include "sharedlib.h"

namespace {

std::string librarySoname = "libarchive.so.13";

// A mark at a place in the first bytes.
struct TMark {
    std::size_t at;
    const char* bytes;
    // Stored rather than measured, since some marks contain a zero byte at which strlen would
    // stop.
    std::size_t size;
    TPacker packer;
};

// The marks of each packer's files. LHA's method name ("-lh5-", "-lz4-")
// stands after two bytes of header size and checksum.
constexpr TMark kMarks[] = {
    {0, "\x1F\x8B", 2, {"gzip", true}},
    {0, "BZh", 3, {"bzip2", true}},
    {0,
     "\xFD"
     "7zXZ\0",
     6,
     {"xz", true}},
    {0, "\x1F\x9D", 2, {"compress", true}},
    {0, "PK\x03\x04", 4, {"zip", true}},
    {0, "7z\xBC\xAF\x27\x1C", 6, {"7-Zip", true}},
    {0, "Rar!\x1A\x07", 6, {"RAR", true}},
    {2, "-lh", 3, {"LHA", true}},
    {2, "-lz", 3, {"LHA", true}},
    {0, "PP20", 4, {"PowerPacker", false}},
    {0, "XPKF", 4, {"XPK", false}},
    {0, "ziRCONia", 8, {"MMCMP", false}},
    {0, "S404", 4, {"S404", false}},
    {0, "Archive\0", 8, {"ArcFS", false}},
    {0, "MO3", 3, {"MO3", false}},
    {0, "LZX", 3, {"LZX", false}},
};

// The few entry points used, bound once from the library opened on demand.
struct TArchiveApi {
    // decltype takes just the type from libarchive's header, so these members make no link-time
    // reference to the library.
    decltype(&archive_read_new) readNew = nullptr;
    decltype(&archive_read_free) readFree = nullptr;
    decltype(&archive_read_support_filter_gzip) gzip = nullptr;
    decltype(&archive_read_support_filter_bzip2) bzip2 = nullptr;
    decltype(&archive_read_support_filter_xz) xz = nullptr;
    decltype(&archive_read_support_filter_compress) compress = nullptr;
    decltype(&archive_read_support_format_zip) zip = nullptr;
    decltype(&archive_read_support_format_lha) lha = nullptr;
    decltype(&archive_read_support_format_7zip) sevenZip = nullptr;
    decltype(&archive_read_support_format_rar) rar = nullptr;
    decltype(&archive_read_support_format_rar5) rar5 = nullptr;
    decltype(&archive_read_support_format_raw) raw = nullptr;
    decltype(&archive_read_open_fd) openFd = nullptr;
    decltype(&archive_read_next_header) nextHeader = nullptr;
    decltype(&archive_read_data) readData = nullptr;
    decltype(&archive_error_string) errorString = nullptr;
    decltype(&archive_entry_pathname) pathname = nullptr;
    decltype(&archive_entry_filetype) filetype = nullptr;
};

// Null when the library or one of its symbols is missing, with the reason.
const TArchiveApi* ArchiveApi(std::string& reason) {
    static TSharedLibrary library{librarySoname.c_str()};
    static TArchiveApi api;
    // Evaluated once, on the first call, and the chain stops at the first symbol not found. A
    // failure is remembered too: later calls do not try again, but each still gets the reason.
    static const bool bound = library.Bind(api.readNew, "archive_read_new") &&
                              library.Bind(api.readFree, "archive_read_free") &&
                              library.Bind(api.gzip, "archive_read_support_filter_gzip") &&
                              library.Bind(api.bzip2, "archive_read_support_filter_bzip2") &&
                              library.Bind(api.xz, "archive_read_support_filter_xz") &&
                              library.Bind(api.compress, "archive_read_support_filter_compress") &&
                              library.Bind(api.zip, "archive_read_support_format_zip") &&
                              library.Bind(api.lha, "archive_read_support_format_lha") &&
                              library.Bind(api.sevenZip, "archive_read_support_format_7zip") &&
                              library.Bind(api.rar, "archive_read_support_format_rar") &&
                              library.Bind(api.rar5, "archive_read_support_format_rar5") &&
                              library.Bind(api.raw, "archive_read_support_format_raw") &&
                              library.Bind(api.openFd, "archive_read_open_fd") &&
                              library.Bind(api.nextHeader, "archive_read_next_header") &&
                              library.Bind(api.readData, "archive_read_data") &&
                              library.Bind(api.errorString, "archive_error_string") &&
                              library.Bind(api.pathname, "archive_entry_pathname") &&
                              library.Bind(api.filetype, "archive_entry_filetype");
    if (!bound) reason = "libarchive, which unpacks it, cannot be loaded: " + library.Error();
    return bound ? &api : nullptr;
}

// Archives hold notes beside a module; as libxmp does, these are not it.
bool IsNote(const char* path) {
    // An entry without a name cannot be matched, so it counts as a possible module.
    if (path == nullptr) return false;
    // Only the last component is compared, in any case: "docs/README.1st" is a note,
    // "readme/song.mod" is not.
    const char* name = std::strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    for (const char* pattern :
         {"readme*", "*.txt", "*.nfo", "*.diz", "*.doc", "*.info", "*.exe", "*.com", "file_id*"})
        if (::fnmatch(pattern, name, FNM_CASEFOLD) == 0) return true;
    return false;
}

// Writes all `count` bytes to `fd`; 0 or the error number.
int WriteAll(int fd, const void* bytes, std::size_t count) {
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t put = ::write(fd, from, count);
        if (put < 0 && errno == EINTR) continue;
        // A write that takes nothing and reports no error would otherwise repeat for ever, so it
        // is treated as a full disk. A short write just moves `from` on, and the loop sends the
        // rest.
        if (put <= 0) return put < 0 ? errno : ENOSPC;
        from += put;
        count -= static_cast<std::size_t>(put);
    }
    return 0;
}

// One archive read, freed however it ends.
class TArchiveRead {
public:
    // Keeps a reference to `api`, which must outlive the object; the handle is null when
    // libarchive cannot allocate it, so callers check Get().
    explicit TArchiveRead(const TArchiveApi& api) : api(api), handle(api.readNew()) {}
    ~TArchiveRead() {
        if (handle != nullptr) api.readFree(handle);
    }
    TArchiveRead(const TArchiveRead&) = delete;
    TArchiveRead& operator=(const TArchiveRead&) = delete;

    archive* Get() const { return handle; }
    // Copies the text, because libarchive's string belongs to the handle and is gone once that is
    // freed.
    std::string Error() const {
        const char* text = handle != nullptr ? api.errorString(handle) : nullptr;
        return text != nullptr ? text : "libarchive could not read it";
    }

private:
    const TArchiveApi& api;
    archive* handle;
};

}  // namespace

const TPacker* PackerOf(const std::uint8_t* head, std::size_t size) {
    // The size test comes first, so a short head is never read past its end: LHA's mark, 3 bytes
    // at offset 2, needs 5 bytes. The result points into the static table and is not to be freed.
    for (const TMark& mark : kMarks)
        if (size >= mark.at + mark.size && std::memcmp(head + mark.at, mark.bytes, mark.size) == 0)
            return &mark.packer;
    return nullptr;
}

TUnpackOutcome UnpackFile(TInputFile& packed, std::uint64_t mostBytes, TInputFile& unpacked,
                          std::string& reason, TUnpackBound bound) {
    // Closed before anything can fail, so that no early return leaves an older file open in it.
    unpacked.Close();
    const TArchiveApi* api = ArchiveApi(reason);
    if (api == nullptr) return TUnpackOutcome::kFailed;
    TArchiveRead read(*api);
    archive* a = read.Get();
    if (a == nullptr) {
        reason = SystemReason(ENOMEM);
        return TUnpackOutcome::kFailed;
    }
    // Only the filters and formats below, each built into libarchive; the
    // raw format takes the one stream of a file that a filter unpacks.
    api->gzip(a);
    api->bzip2(a);
    api->xz(a);
    api->compress(a);
    api->zip(a);
    api->lha(a);
    api->sevenZip(a);
    // RAR 5 has a reader of its own in libarchive, while the one RAR mark above fits both
    // generations, so both are enabled.
    api->rar(a);
    api->rar5(a);
    api->raw(a);
    // libarchive reads from the descriptor's current position, hence the seek to the start. If the
    // seek itself fails, libarchive has no error to tell and Error() gives its general text.
    if (!packed.Seek(0) || api->openFd(a, packed.Descriptor(), 64 * 1024) != ARCHIVE_OK) {
        reason = read.Error();
        return TUnpackOutcome::kFailed;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int next = api->nextHeader(a, &entry);
        // Also reached when the archive has entries but all of them are folders, other special
        // entries or notes.
        if (next == ARCHIVE_EOF) {
            reason = "it holds no file";
            return TUnpackOutcome::kFailed;
        }
        // After a warning the entry is still usable; any other result ends the search.
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
            reason = read.Error();
            return TUnpackOutcome::kFailed;
        }
        // An entry passed over needs no reading: the next header call skips its data.
        if (api->filetype(entry) == AE_IFREG && !IsNote(api->pathname(entry))) break;
    }
    // Made only once there is an entry to unpack. From here until Adopt, each failing return has
    // to close `copy` itself.
    const int copy = CreateNamelessFile(reason);
    if (copy < 0) return TUnpackOutcome::kFailed;
    std::vector<std::uint8_t> block(64 * 1024);
    std::uint64_t written = 0;
    for (;;) {
        const la_ssize_t got = api->readData(a, block.data(), block.size());
        if (got == 0) break;
        if (got < 0) {
            reason = read.Error();
            ::close(copy);
            return TUnpackOutcome::kFailed;
        }
        auto count = static_cast<std::uint64_t>(got);
        // Exactly `mostBytes` is not past the bound, so a file of that size is accepted whole
        // under either setting.
        const bool past = written + count > mostBytes;
        if (past && bound == TUnpackBound::kRefuseMore) {
            ::close(copy);
            return TUnpackOutcome::kTooLarge;
        }
        // With a bound of 100000 and two blocks of 65536, the first is written whole and the
        // second is cut to 100000 - 65536 = 34464 bytes. If the bound was already reached, the
        // count is 0 and WriteAll does nothing.
        if (past) count = mostBytes - written;
        if (const int error = WriteAll(copy, block.data(), static_cast<std::size_t>(count));
            error != 0) {
            reason = SystemReason(error);
            ::close(copy);
            return TUnpackOutcome::kFailed;
        }
        written += count;
        // Leaves after the cut block without reading on, so a stream without end stops here too.
        if (past) break;
    }
    // `unpacked` has the descriptor from now on, so it is not closed here.
    unpacked.Adopt(copy);
    return TUnpackOutcome::kUnpacked;
}

// ArchiveApi reads this name only when its static library object is built, on the first call. The
// assignment takes no lock, so it must not run while another thread may be making that call.
void UseArchiveLibrary(const std::string& soname) { librarySoname = soname; }
