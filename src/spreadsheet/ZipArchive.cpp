/*
 * Reads and writes the zip container of a workbook through libzip, with ISA-L doing deflate and
 * inflate. ZipReader opens the archive, from memory when the file is at most 1 MiB, and records
 * each entry's name, sizes and CRC, refusing duplicate names or too many entries. Reads go through
 * pump, which checks each part's cap, the reader's running total and the compression ratio, and
 * inflates raw deflate itself. Small deflated parts are cached process-wide by their stored bytes,
 * and big ones can be streamed through a helper thread. PartDeflater compresses a part, off the
 * caller's thread once it passes 256 KiB, into blocks that ZipWriter hands to libzip as
 * already-deflated sources; finish closes the in-memory archive and reads its bytes back.
 */
#include "spreadsheet/ZipArchive.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <exception>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "spreadsheet/EngineError.h"
#include "spreadsheet/SameBytesCache.h"
#include "base/HugePages.h"
#include "base/Utf8.h"

namespace lorvane::sheet {

namespace {

// Largest output buffer of an Inflater and largest read buffer of pump; also the inflated size
// from which streamStoredEntry uses a helper thread, and a quarter of the piece ZipWriter::finish
// reads back.
constexpr std::size_t kChunk = 256 * 1024;
using Sink = std::function<void(const char*, std::size_t)>;

// Turns a libzip error code into the message shown to the user; codes that mean the same thing to
// a user share one message, and any code not listed gets the generic damaged-archive text.
std::string zipErrorText(int code) {
    switch (code) {
    case ZIP_ER_NOZIP: return "不是有效的压缩包";
    case ZIP_ER_INCONS: return "压缩包结构不一致";
    case ZIP_ER_CRC: return "数据校验失败";
    case ZIP_ER_EOF: case ZIP_ER_READ: case ZIP_ER_SEEK: return "文件被截断或无法读取";
    case ZIP_ER_ENCRNOTSUPP: case ZIP_ER_NOPASSWD: case ZIP_ER_WRONGPASSWD: return "压缩包已加密";
    case ZIP_ER_COMPNOTSUPP: return "使用了不支持的压缩方式";
    case ZIP_ER_MEMORY: return "内存不足";
    default: return "压缩包已损坏";
    }
}

// Raw deflate through ISA-L, about three times as fast as zlib on sheet XML; the CRC is
// computed on the way and checked at the end, as libzip would.
class Inflater {
public:
    // `expected`: the inflated size the directory gives, so that a small part gets a small buffer.
    // isal_inflate_init sets every field the inflater reads: the 40 KB state is not zeroed first.
    explicit Inflater(std::uint64_t expected)
        : state_(std::make_unique_for_overwrite<inflate_state>()),
          outSize_(static_cast<std::size_t>(std::clamp<std::uint64_t>(expected, 4096, kChunk))),
          out_(std::make_unique_for_overwrite<std::uint8_t[]>(outSize_)) {
        // The clamp above keeps the output buffer between 4096 bytes and 256 KiB: a directory size
        // of 500 gives 4096 bytes, one of 10 MB gives 256 KiB. Init runs before crc_flag is set,
        // since it resets the state.
        isal_inflate_init(state_.get());
        // Raw deflate as a zip entry stores it, with the gzip CRC-32, which zip also uses, kept in
        // state_->crc as output is produced.
        state_->crc_flag = ISAL_GZIP_NO_HDR;
    }

    // Inflates one piece of input; false when the data is damaged.
    template <typename Emit>
    bool feed(const std::uint8_t* data, std::size_t size, Emit&& emit) {
        // Stops at the end of the deflate stream even if input is left, so trailing bytes are
        // ignored and a later call does nothing and returns true; inflatedIntact is what notices a
        // short or long result.
        while (size > 0 && !finished()) {
            const std::size_t slice = std::min<std::size_t>(size, 1u << 30);  // ISA-L counts in 32 bits
            state_->next_in = const_cast<std::uint8_t*>(data);
            state_->avail_in = static_cast<std::uint32_t>(slice);
            data += slice;
            size -= slice;
            // Each pass offers the whole output buffer; it repeats while input remains or the
            // buffer came back full, since a full buffer can mean more output is pending from
            // input already consumed.
            do {
                state_->next_out = out_.get();
                state_->avail_out = static_cast<std::uint32_t>(outSize_);
                // A negative status means a damaged stream; bytes already emitted stay delivered.
                if (isal_inflate(state_.get()) < 0) return false;
                const std::size_t got = outSize_ - state_->avail_out;
                noteBytesRead(got);
                // emit may throw, as the limit checks of pump and inflateStoredEntry do, and the
                // exception passes straight out of feed.
                if (got) emit(reinterpret_cast<const char*>(out_.get()), got);
            } while (!finished() && (state_->avail_in > 0 || state_->avail_out == 0));
        }
        return true;
    }
    // Reached only once the final deflate block has been decoded; a stream cut short never gets
    // here.
    bool finished() const { return state_->block_state == ISAL_BLOCK_FINISH; }
    std::uint32_t crc() const { return state_->crc; }
    std::uint64_t produced() const { return state_->total_out; }

private:
    std::unique_ptr<inflate_state> state_;
    std::size_t outSize_;
    std::unique_ptr<std::uint8_t[]> out_;
};

// Checks what an inflater produced against the directory's size and CRC.
bool inflatedIntact(const Inflater& in, std::uint64_t size, std::uint32_t crc) {
    // All three must hold: a truncated stream fails finished(), a stream of the wrong length fails
    // the size, and altered bytes that still inflate fail the CRC.
    return in.finished() && in.produced() == size && in.crc() == crc;
}

// Runs `produce` on a helper thread and hands its chunks to `sink` here: inflating and
// parsing take about the time of the slower one instead of the sum. A few chunks in flight
// bound the memory.
void pipeThroughHelperThread(const std::function<void(const Sink&)>& produce, const Sink& sink) {
    // Thrown inside the producer only to unwind produce once the consumer has stopped; caught
    // below and not reported.
    struct Stopped {};
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> ready;
    bool done = false, stop = false;
    std::exception_ptr failure;
    // Each chunk is copied before the lock is taken, so the producer's buffer can be reused at
    // once; it then waits while four chunks are queued, e.g. four 256 KiB chunks from an Inflater,
    // about 1 MiB.
    std::thread producer([&] {
        try {
            produce([&](const char* p, std::size_t n) {
                std::string chunk(p, n);
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return ready.size() < 4 || stop; });
                // Set when sink threw on this thread: throwing unwinds produce instead of leaving
                // it blocked, which would hang the join below.
                if (stop) throw Stopped{};
                ready.push_back(std::move(chunk));
                changed.notify_all();
            });
        } catch (const Stopped&) {
        } catch (...) {
            // Written without the lock, but read only after join, which orders it.
            failure = std::current_exception();
        }
        // done is set on every path out of produce, so the consumer's wait below always ends.
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    });
    try {
        for (;;) {
            std::string chunk;
            {
                std::unique_lock lock(mutex);
                // Once done, chunks still queued are delivered before the loop breaks, so output
                // made before a producer failure reaches sink first.
                changed.wait(lock, [&] { return !ready.empty() || done; });
                if (ready.empty()) break;
                chunk = std::move(ready.front());
                ready.pop_front();
                // Wakes a producer waiting for room in the queue.
                changed.notify_all();
            }
            // sink runs on the calling thread, outside the lock, so the producer can queue the
            // next chunk meanwhile.
            sink(chunk.data(), chunk.size());
        }
    } catch (...) {
        {
            // sink threw: tell the producer to stop, wait for it, then rethrow the sink's
            // exception; a producer failure recorded meanwhile is dropped on this path.
            std::lock_guard lock(mutex);
            stop = true;
            changed.notify_all();
        }
        producer.join();
        throw;
    }
    producer.join();
    // Only after join, so a producer failure is reported after every chunk it made has gone to
    // sink.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void inflateStoredEntry(const StoredEntry& entry, std::uint64_t cap, const std::string& name, const std::string& display,
                        const std::function<void(const char*, std::size_t)>& sink) {
    // Every failure is a BadFile error naming both the file and the part.
    auto fail = [&](const std::string& what) {
        throw EngineError(Failure::BadFile, "文件“" + display + "”已损坏或不是正常的工作簿：部件“" + name + "”" + what);
    };
    // The directory's size is checked before any work; the lambda below also stops as soon as
    // output passes that size, so a stream larger than its directory says is caught without
    // inflating the rest.
    if (entry.size > cap) fail("解压后的大小异常（疑似压缩炸弹）。");
    // A stored entry's bytes are the content itself: no size or CRC check happens on this path.
    if (!entry.deflated) {
        sink(entry.bytes.data(), entry.bytes.size());
        return;
    }
    // The whole stored stream is fed in one call; Inflater slices it for ISA-L.
    Inflater in(entry.size);
    std::uint64_t inflated = 0;
    bool ok = in.feed(reinterpret_cast<const std::uint8_t*>(entry.bytes.data()), entry.bytes.size(), [&](const char* p, std::size_t n) {
        inflated += n;
        if (inflated > entry.size) fail("的数据无法解压（数据校验失败）。");
        sink(p, n);
    });
    // Covers both a deflate error and a stream that ended short, long or with the wrong CRC.
    if (!ok || !inflatedIntact(in, entry.size, entry.crc)) fail("的数据无法解压（数据校验失败）。");
}

// Caps the limits by the memory this process can use: the smaller of physical memory and the
// address-space and data rlimits, or no cap when none is known. With 8 GiB and no rlimit, a whole
// entry is held to at most 512 MiB, and any streamed entry and the total to at most 4 GiB;
// defaults already lower stay as they are.
InflateLimits InflateLimits::forThisProcess() {
    std::uint64_t memory = ~0ull;
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit rl{};
        if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
            memory = std::min<std::uint64_t>(memory, rl.rlim_cur);
    }
    InflateLimits limits;
    // A whole entry is kept in memory, so it gets the smallest share.
    limits.perWholeEntry = std::min(limits.perWholeEntry, memory / 16);
    limits.perEntry = std::min(limits.perEntry, memory / 2);
    limits.total = std::min(limits.total, memory / 2);
    return limits;
}

namespace {

// Files up to 1 MiB are read whole by readSmallFile.
constexpr std::uint64_t kReadWhole = 1u << 20;

// A small file whole into `bytes` (not zeroed first), its size returned; 0 when it is bigger,
// empty or not readable here (libzip then opens it itself and names what is wrong).
std::size_t readSmallFile(const std::string& path, std::unique_ptr<char[]>& bytes) {
    // Any failure here returns 0 and leaves the open, and its error message, to libzip.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t at = 0;
    struct stat st {};
    // Only a regular file of 1 byte to 1 MiB is read; a pipe, an empty file or a larger one
    // returns 0.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) <= kReadWhole) {
        const auto size = static_cast<std::size_t>(st.st_size);
        bytes = std::make_unique_for_overwrite<char[]>(size);
        while (at < size) {
            const ssize_t got = ::pread(fd, bytes.get() + at, size - at, static_cast<off_t>(at));
            // A read interrupted by a signal is retried; an error or an early end stops the loop,
            // and the bytes read so far are what is returned.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            at += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    return at;
}

}  // namespace

// Builds names_ and entries_ in directory order, so an entry's position in both is its libzip
// index; each failure discards the archive itself before throwing, as the destructor does not run
// for a constructor that throws.
ZipReader::ZipReader(const std::string& path, const std::string& displayName, InflateLimits limits)
    : display_(displayName), limits_(limits) {
    int err = 0;
    // A small workbook is read in one go and opened from memory: libzip would read its last 64 KB
    // for the directory and then each part again, through small buffered reads.
    if (const std::size_t size = readSmallFile(path, bytes_)) {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 keeps libzip from freeing the buffer, so bytes_ keeps owning it and has to outlive
        // archive_.
        zip_source_t* src = zip_source_buffer_create(bytes_.get(), size, 0, &error);
        archive_ = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
        if (!archive_) {
            // A failed open does not take the source, so it is freed here.
            if (src) zip_source_free(src);
            err = zip_error_code_zip(&error);
        }
        zip_error_fini(&error);
    } else {
        archive_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
    }
    if (!archive_) {
        // An open or read error is reported as no permission; every other code as a bad file, with
        // zipErrorText's reason.
        if (err == ZIP_ER_OPEN || err == ZIP_ER_READ)
            throw EngineError(Failure::NoPermission, "无法读取文件“" + display_ + "”。");
        throw EngineError(Failure::BadFile,
                              "文件“" + display_ + "”不是有效的工作簿或已损坏（" + zipErrorText(err) + "）。");
    }
    zip_int64_t n = zip_get_num_entries(archive_, 0);
    // A negative count is a libzip error; too many entries are refused before any is indexed.
    if (n < 0 || static_cast<std::uint64_t>(n) > limits_.maxEntries) {
        zip_discard(archive_);
        archive_ = nullptr;
        throw EngineError(Failure::BadFile, "文件“" + display_ + "”包含的条目过多，不是正常的工作簿。");
    }
    std::unordered_set<std::string> seen;
    names_.reserve(static_cast<std::size_t>(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Names are taken as stored bytes, with no conversion, so lookups and rewritten names
        // match the archive byte for byte.
        const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name || zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            zip_discard(archive_);
            archive_ = nullptr;
            throw EngineError(Failure::BadFile, "文件“" + display_ + "”已损坏（压缩包目录无法读取）。");
        }
        // Two entries of one name could be read differently by different programs: refuse.
        if (!seen.insert(name).second) {
            std::string duplicate = name;  // the archive owns `name`
            zip_discard(archive_);
            archive_ = nullptr;
            throw EngineError(Failure::BadFile, "文件“" + display_ + "”已损坏：压缩包中有重复的条目“" + duplicate + "”。");
        }
        names_.emplace_back(name);
        EntryInfo info;
        // Fields libzip could not fill are 0.
        info.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        info.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        info.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        const zip_uint64_t needed = ZIP_STAT_COMP_SIZE | ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        // Only such an entry is read still compressed and inflated here; every other entry is left
        // to libzip to decompress in pump.
        info.rawDeflate = (st.valid & needed) == needed && st.comp_method == ZIP_CM_DEFLATE && st.encryption_method == ZIP_EM_NONE;
        entries_.push_back(info);
    }
}

ZipReader::~ZipReader() {
    if (archive_) zip_discard(archive_);
}

// Always throws; callers rely on that to skip the rest of their code after a failure.
void ZipReader::fail(const std::string& what) const {
    throw EngineError(Failure::BadFile, "文件“" + display_ + "”已损坏或不是正常的工作簿：" + what);
}

// An exact match wins; otherwise the first name equal ignoring case byte by byte, e.g.
// "xl/Workbook.xml" finds "xl/workbook.xml". Both passes are linear in the entry count; -1 when
// none matches.
std::int64_t ZipReader::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<std::int64_t>(i);
    // Package part names compare without regard to case.
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string& n = names_[i];
        if (n.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < n.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(n[k])) == std::tolower(static_cast<unsigned char>(name[k]));
        if (same) return static_cast<std::int64_t>(i);
    }
    return -1;
}

bool ZipReader::has(std::string_view name) const { return indexOf(name) >= 0; }

// Hands a part's content to sink in pieces, checking three limits on every piece: the part's own
// cap, the reader's running total across all parts, and the ratio of output to compressed size.
void ZipReader::pump(std::string_view name, std::uint64_t cap, const std::function<void(const char*, std::size_t)>& sink) {
    std::int64_t index = indexOf(name);
    if (index < 0) fail("缺少部件“" + std::string(name) + "”。");
    const EntryInfo& info = entries_[static_cast<std::size_t>(index)];
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), info.rawDeflate ? ZIP_FL_COMPRESSED : 0);
    if (!file) fail("部件“" + std::string(name) + "”无法打开（" + zipErrorText(zip_error_code_zip(zip_get_error(archive_))) + "）。");
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer{file};
    // At least 1, so a directory compressed size of 0 cannot divide by zero below.
    std::uint64_t compressed = std::max<std::uint64_t>(info.compressedSize, 1);
    std::uint64_t inflated = 0;
    auto deliver = [&](const char* p, std::size_t n) {
        inflated += n;
        inflatedSoFar_ += n;
        // The ratio applies only past ratioFloor, so small parts that compress very well pass;
        // e.g. 1,000 compressed bytes that have produced 5,000,000 give a ratio of 5,000, compared
        // with maxRatio.
        if (inflated > cap || inflatedSoFar_ > limits_.total ||
            (inflated > limits_.ratioFloor && inflated / compressed > limits_.maxRatio))
            fail("部件“" + std::string(name) + "”解压后的大小异常（疑似压缩炸弹）。");
        sink(p, n);
    };
    auto damaged = [&](int code) { fail("部件“" + std::string(name) + "”的数据无法解压（" + zipErrorText(code) + "）。"); };
    // Sized from the directory (one more byte, so that the end is seen in one read); not zeroed:
    // a workbook's small parts would otherwise cost a 256 KB memset each.
    const std::uint64_t toRead = info.rawDeflate ? info.compressedSize : info.size;
    // E.g. a 3,000-byte entry gets a 3,001-byte buffer: the first read returns 3,000 and the
    // second 0; anything of 256 KiB or more is read 256 KiB at a time.
    const auto bufferSize = static_cast<std::size_t>(std::min<std::uint64_t>(toRead + 1, kChunk));
    auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    std::optional<Inflater> inflater;
    // Only raw-deflate entries arrive compressed; libzip has decompressed the rest.
    if (info.rawDeflate) inflater.emplace(info.size);
    for (;;) {
        zip_int64_t got = zip_fread(file, buffer.get(), bufferSize);
        // A negative count carries libzip's own error code into the message.
        if (got < 0) damaged(zip_error_code_zip(zip_file_get_error(file)));
        if (got == 0) break;
        if (!inflater) {
            deliver(buffer.get(), static_cast<std::size_t>(got));
        } else if (!inflater->feed(reinterpret_cast<const std::uint8_t*>(buffer.get()), static_cast<std::size_t>(got), deliver)) {
            // Deflate errors are reported as an inconsistent archive.
            damaged(ZIP_ER_INCONS);
        }
    }
    // Checked after the loop, since size and CRC are known only once the stream has ended.
    if (inflater && !inflatedIntact(*inflater, info.size, info.crc)) damaged(ZIP_ER_CRC);
}

// Returns a raw-deflate entry still compressed, with its directory size and CRC, for
// inflateStoredEntry or streamStoredEntry to inflate later; any other entry is read whole, already
// decompressed, with deflated false.
StoredEntry ZipReader::readStored(std::string_view name) {
    std::int64_t index = indexOf(name);
    if (index < 0) fail("缺少部件“" + std::string(name) + "”。");
    const EntryInfo& info = entries_[static_cast<std::size_t>(index)];
    if (!info.rawDeflate) {
        StoredEntry whole;
        // read takes pump's path here, since readSmall is used only for raw-deflate entries, so
        // the usual limits apply.
        whole.bytes = read(name);
        whole.size = whole.bytes.size();
        return whole;
    }
    // Checked on the directory's figures, as nothing is inflated yet; inflating later ensures the
    // real output matches them.
    if (info.size > limits_.perEntry || (info.size > limits_.ratioFloor && info.size / std::max<std::uint64_t>(info.compressedSize, 1) > limits_.maxRatio))
        fail("部件“" + std::string(name) + "”解压后的大小异常（疑似压缩炸弹）。");
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
    if (!file) fail("部件“" + std::string(name) + "”无法打开（" + zipErrorText(zip_error_code_zip(zip_get_error(archive_))) + "）。");
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer{file};
    StoredEntry out;
    out.deflated = true;
    out.crc = info.crc;
    out.size = info.size;
    // The directory's compressed size sets exactly how much is read; a read that fails or ends
    // early is a failure, not a short entry.
    out.bytes.resize(info.compressedSize);
    std::size_t at = 0;
    while (at < out.bytes.size()) {
        zip_int64_t got = zip_fread(file, out.bytes.data() + at, out.bytes.size() - at);
        if (got <= 0) fail("部件“" + std::string(name) + "”的数据无法读取（" + zipErrorText(ZIP_ER_READ) + "）。");
        at += static_cast<std::size_t>(got);
    }
    return out;
}

namespace {

// Both sizes of a raw-deflate part must be at most this for read to use the cache.
constexpr std::uint64_t kSmallPart = 256 * 1024;

// A small part inflated, looked up by its bytes as stored.
struct InflatedPart {
    std::string text;
    std::uint32_t crc = 0;
};

// One cache for the whole process, shared by every ZipReader and built on first use.
SameBytesCache<InflatedPart>& inflatedSmallParts() {
    static SameBytesCache<InflatedPart> cache(4u << 20);
    return cache;
}

}  // namespace

// The inflated size counts toward the reader's total even when the text comes from the cache.
std::string ZipReader::readSmall(std::string_view name) {
    StoredEntry stored = readStored(name);
    inflatedSoFar_ += stored.size;
    if (inflatedSoFar_ > limits_.total) fail("部件“" + std::string(name) + "”解压后的大小异常（疑似压缩炸弹）。");
    // Inflates with the per-whole-entry cap and returns the text with its length as the second
    // value.
    auto inflate = [&] {
        auto part = std::make_shared<InflatedPart>();
        part->text.reserve(static_cast<std::size_t>(stored.size));
        part->crc = stored.crc;
        inflateStoredEntry(stored, limits_.perWholeEntry, std::string(name), display_,
                           [&](const char* p, std::size_t n) { part->text.append(p, n); });
        return std::pair{std::shared_ptr<const InflatedPart>(part), part->text.size()};
    };
    // The same stored bytes inflate to the same text; the directory's size and CRC must agree too.
    auto part = inflatedSmallParts().findOrMake(stored.bytes, inflate);
    // A hit is used only if the directory's CRC and size match what was cached; otherwise this
    // entry is inflated itself, so a directory that disagrees with the data fails
    // inflateStoredEntry's checks instead of getting another entry's text.
    if (part->crc != stored.crc || part->text.size() != stored.size) part = inflate().first;
    // Returns a copy, since the cached text is shared.
    return part->text;
}

// A raw-deflate part with both sizes at most 256 KiB goes through the cache; everything else
// through pump with the per-whole-entry cap, and a missing name fails inside pump.
std::string ZipReader::read(std::string_view name) {
    if (std::int64_t index = indexOf(name); index >= 0) {
        const EntryInfo& info = entries_[static_cast<std::size_t>(index)];
        if (info.rawDeflate && info.size <= kSmallPart && info.compressedSize <= kSmallPart) return readSmall(name);
    }
    std::string out;
    pump(name, limits_.perWholeEntry, [&](const char* p, std::size_t n) { out.append(p, n); });
    return out;
}

// Inflates on a helper thread while sink runs on this one; the cap is perEntry rather than
// perWholeEntry, since pump does not keep the content.
void ZipReader::stream(std::string_view name, const std::function<void(const char*, std::size_t)>& sink) {
    pipeThroughHelperThread([&](const Sink& out) { pump(name, limits_.perEntry, out); }, sink);
}

// A helper thread is started only for a deflated part of 256 KiB or more; stored parts and smaller
// ones are inflated inline.
void streamStoredEntry(const StoredEntry& entry, std::uint64_t cap, const std::string& name, const std::string& display,
                       const std::function<void(const char*, std::size_t)>& sink) {
    if (!entry.deflated || entry.size < kChunk) {
        inflateStoredEntry(entry, cap, name, display, sink);
        return;
    }
    pipeThroughHelperThread([&](const Sink& out) { inflateStoredEntry(entry, cap, name, display, out); }, sink);
}

// Sum of the used bytes of every block, i.e. the length of the deflate stream.
std::uint64_t DeflatedPart::compressedSize() const {
    std::uint64_t n = 0;
    for (const Block& b : blocks) n += b.size;
    return n;
}

// Holds the ISA-L stream, the output blocks and the helper-thread machinery; run is called on the
// caller's thread only when no helper was started or after it has been joined, so the stream never
// sees two threads at once.
struct PartDeflater::State {
    static constexpr std::size_t kBlock = 256 * 1024;
    isal_zstream stream;
    std::unique_ptr<std::uint8_t[]> levelBuffer;
    std::size_t firstBlock;
    DeflatedPart part;
    bool finished = false;

    // A small part gets small buffers: a workbook has a dozen parts, most of a few hundred
    // bytes, and a split may write hundreds of workbooks.
    explicit State(std::size_t sizeHint) {
        // A hint of 0 means unknown and takes the default sizes; a hint of 500 gives the small
        // level buffer and a first block of 1,524 bytes, room for data that does not compress plus
        // deflate's overhead.
        const bool small = sizeHint > 0 && sizeHint < kBlock;
        const std::size_t levelSize = small ? ISAL_DEF_LVL1_SMALL : ISAL_DEF_LVL1_DEFAULT;
        levelBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(levelSize);
        firstBlock = small ? sizeHint + 1024 : kBlock;
        // Level 1 with raw deflate output (IGZIP_DEFLATE: no gzip or zlib wrapper), as zip entries
        // store it.
        isal_deflate_init(&stream);
        stream.level = 1;
        stream.level_buf = levelBuffer.get();
        stream.level_buf_size = static_cast<std::uint32_t>(levelSize);
        stream.gzip_flag = IGZIP_DEFLATE;
        stream.flush = NO_FLUSH;
    }

    // Deflates one piece of input; last ends the stream, after which any further call throws.
    void run(const char* data, std::size_t size, bool last) {
        if (finished) throw EngineError(Failure::Failed, "压缩数据时出错（数据流已结束）。");
        // CRC and size are taken over the uncompressed input, as the zip directory records them.
        part.crc = crc32_gzip_refl(part.crc, reinterpret_cast<const std::uint8_t*>(data), size);
        part.size += size;
        // ISA-L counts in 32 bits: hand big pieces over in slices.
        constexpr std::size_t kSlice = 1u << 30;
        // A do-while, so a last call with no input still runs once and writes the stream's end.
        do {
            std::size_t slice = std::min(size, kSlice);
            stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data));
            stream.avail_in = static_cast<std::uint32_t>(slice);
            data += slice;
            size -= slice;
            // Only the final slice of the last call ends the stream.
            stream.end_of_stream = last && size == 0;
            // Loops while input is left and, at the end, until ISA-L reaches ZSTATE_END, since the
            // final output may need more calls and blocks than the input did.
            do {
                // A new block when there is none or the current one is full; every block after the
                // first has 256 KiB.
                if (part.blocks.empty() || part.blocks.back().size == part.blocks.back().capacity) {
                    std::size_t room = part.blocks.empty() ? firstBlock : kBlock;
                    part.blocks.push_back({std::make_unique_for_overwrite<char[]>(room), 0, room});
                }
                DeflatedPart::Block& block = part.blocks.back();
                stream.next_out = reinterpret_cast<std::uint8_t*>(block.bytes.get() + block.size);
                stream.avail_out = static_cast<std::uint32_t>(block.capacity - block.size);
                int rc = isal_deflate(&stream);
                // The used size is recorded before rc is checked, so the block stays consistent
                // even on the error path.
                block.size = block.capacity - stream.avail_out;
                if (rc != COMP_OK) throw EngineError(Failure::Failed, "压缩数据时出错（代码 " + std::to_string(rc) + "）。");
            } while (stream.avail_in > 0 || (stream.end_of_stream && stream.internal_state.state != ZSTATE_END));
        } while (size > 0);
        finished = last;
    }

    // A big part is deflated on a helper thread, a buffer at a time, while the caller produces
    // the next bytes; a part smaller than one buffer never starts it.
    static constexpr std::size_t kHandOver = 256 * 1024;
    static constexpr std::size_t kMaxWaiting = 3;  // buffers queued: bounds the memory
    // Bytes written but not yet handed over; whatever is left is deflated by end on the caller's
    // thread.
    std::string pending;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> queue;
    bool closing = false;  // no more buffers come
    std::exception_ptr failure;
    bool ended = false;  // the caller's own view of `finished`, which the helper may be writing

    // Joins the helper on every path out, including a throw from the caller's code.
    ~State() { stopWorker(); }

    void add(std::string_view bytes) {
        if (ended) throw EngineError(Failure::Failed, "压缩数据时出错（数据流已结束）。");
        pending.append(bytes);
        // Hands over in pieces of at least 256 KiB; a part that never reaches that stays in
        // pending and never starts a thread.
        if (pending.size() >= kHandOver) handOver();
    }

    void handOver() {
        // The helper starts on the first hand-over.
        if (!worker.joinable()) {
            try {
                worker = std::thread([this] { work(); });
            } catch (const std::system_error&) {
                // Order is kept: nothing has been queued, as no helper ever ran.
                run(pending.data(), pending.size(), false);  // no thread to be had: deflate here
                pending.clear();
                return;
            }
        }
        std::unique_lock lock(mutex);
        // Blocks the caller while three buffers wait, so about 1 MiB of input is queued at most; a
        // helper failure wakes it and is rethrown here.
        changed.wait(lock, [&] { return queue.size() < kMaxWaiting || failure; });
        if (failure) std::rethrow_exception(failure);
        // std::exchange moves the buffer out and leaves pending empty, to be reserved again below.
        queue.push_back(std::exchange(pending, {}));
        changed.notify_all();
        lock.unlock();
        pending.reserve(kHandOver);
    }

    // Takes buffers in queue order and deflates each outside the lock, so the caller can queue the
    // next meanwhile; returns once closing is set and the queue is empty, or after a failure.
    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !queue.empty() || closing; });
            if (queue.empty()) return;
            std::string piece = std::move(queue.front());
            queue.pop_front();
            changed.notify_all();
            lock.unlock();
            try {
                // Never the last piece: the stream's end is always written by end after drain.
                run(piece.data(), piece.size(), false);
            } catch (...) {
                lock.lock();
                // The queue is dropped so waiting buffers are not deflated onto a broken stream; a
                // caller in handOver wakes and rethrows.
                failure = std::current_exception();
                queue.clear();
                changed.notify_all();
                return;
            }
            lock.lock();
        }
    }

    // Waits until the helper has deflated everything handed over; rethrows its failure.
    void drain() {
        if (!worker.joinable()) return;
        // Joining is also what makes the helper's writes to part visible here.
        stopWorker();
        if (failure) std::rethrow_exception(failure);
    }

    // Setting closing lets the helper finish every queued buffer before it returns; does nothing
    // if no helper was started or it was already joined.
    void stopWorker() {
        if (!worker.joinable()) return;
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        changed.notify_all();
        worker.join();
    }

    // A second call throws; otherwise waits for the helper, then deflates what is pending as the
    // last piece on this thread, even when pending is empty.
    void end() {
        if (ended) throw EngineError(Failure::Failed, "压缩数据时出错（数据流已结束）。");
        ended = true;
        drain();
        run(pending.data(), pending.size(), true);
        pending = {};
    }
};

PartDeflater::PartDeflater(std::size_t sizeHint) : state_(std::make_unique<State>(sizeHint)) {}

// A moved-from PartDeflater has no state. Clearing the queue makes the helper, joined by ~State,
// stop after its current buffer.
PartDeflater::~PartDeflater() {
    if (state_) {
        std::lock_guard lock(state_->mutex);
        state_->queue.clear();  // abandoned part way: what waits is not wanted
    }
}

// Empty writes are skipped, so they do not throw even after finish.
void PartDeflater::write(std::string_view bytes) {
    if (!bytes.empty()) state_->add(bytes);
}

// A second call throws from end.
DeflatedPart PartDeflater::finish() {
    state_->end();
    // A small part should not hold a whole block.
    if (!state_->part.blocks.empty()) {
        DeflatedPart::Block& last = state_->part.blocks.back();
        // E.g. a 1,524-byte first block holding 300 bytes is copied into a 300-byte one; a block
        // at least half full is kept as it is.
        if (last.size < last.capacity / 2) {
            auto fitted = std::make_unique_for_overwrite<char[]>(last.size);
            std::memcpy(fitted.get(), last.bytes.get(), last.size);
            last.bytes = std::move(fitted);
            last.capacity = last.size;
        }
    }
    // Moves the blocks out; the deflater has nothing left afterwards.
    return std::move(state_->part);
}

// The data's size is the hint, so small data gets small buffers; empty data gives a hint of 0,
// default buffers and an empty finished stream, its block then trimmed to its used size.
DeflatedPart deflatePart(std::string_view bytes) {
    PartDeflater deflater(bytes.size());
    deflater.write(bytes);
    return deflater.finish();
}

namespace {

// A zip source that hands libzip a stream already deflated: its stat names the method, sizes
// and CRC, so libzip copies the bytes instead of compressing again.
struct DeflatedSource {
    DeflatedPart part;
    std::size_t block = 0, pos = 0;  // the read position: block and offset in it
    // Kept apart from part, so STAT still reports it after the blocks are released.
    std::uint64_t compressedSize = 0;
    bool released = false;  // the bytes are gone once libzip has copied them
    zip_error_t error;
};

// libzip's callback for the source; the state belongs to the source from zip_source_function on
// and is deleted on ZIP_SOURCE_FREE.
zip_int64_t readDeflatedSource(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<DeflatedSource*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        // The bytes can be read to the end only once; opening again after release is an error, not
        // an empty entry.
        if (s->released) {
            zip_error_set(&s->error, ZIP_ER_INTERNAL, 0);
            return -1;
        }
        s->block = s->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        auto* out = static_cast<char*>(data);
        std::size_t n = 0;
        // Copies across block boundaries until len bytes or the end; returns 0 once every block
        // has been read.
        while (n < len && s->block < s->part.blocks.size()) {
            const DeflatedPart::Block& b = s->part.blocks[s->block];
            std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(len) - n, b.size - s->pos);
            std::memcpy(out + n, b.bytes.get() + s->pos, take);
            n += take;
            s->pos += take;
            if (s->pos == b.size) ++s->block, s->pos = 0;
        }
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        // Copied into the archive once read to the end: free it now, not when the archive closes.
        if (s->block == s->part.blocks.size()) {
            std::vector<DeflatedPart::Block>().swap(s->part.blocks);
            s->block = s->pos = 0;
            s->released = true;
        }
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
        if (!st) return -1;
        zip_stat_init(st);
        // Sizes, method and CRC describe data already compressed, which libzip then copies as it
        // is.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        st->size = s->part.size;
        st->comp_size = s->compressedSize;
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = s->part.crc;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Only these commands are claimed; any other gets ZIP_ER_OPNOTSUPP below.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

}  // namespace

// The archive is built in a growing memory buffer; zip_close writes into it and finish reads it
// back.
ZipWriter::ZipWriter() {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!src) throw EngineError(Failure::Failed, "无法创建压缩包（内存不足）。");
    zip_source_keep(src);  // the bytes are read back after zip_close
    archive_ = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    if (!archive_) {
        // zip_source_keep raised the source's reference count to two and the failed open did not
        // take it, so both references are dropped.
        zip_source_free(src);
        zip_source_free(src);
        zip_error_fini(&error);
        throw EngineError(Failure::Failed, "无法创建压缩包。");
    }
    // Stored only once the archive exists; the destructor drops this extra reference.
    source_ = src;
    zip_error_fini(&error);
}

ZipWriter::~ZipWriter() {
    // finish nulls archive_ on both its paths, so only an unfinished writer discards here.
    if (archive_) zip_discard(archive_);
    if (source_) zip_source_free(static_cast<zip_source_t*>(source_));
}

// Deflated whole on this thread before it is added.
void ZipWriter::add(const std::string& name, std::string_view data) { add(name, deflatePart(data)); }

void ZipWriter::add(const std::string& name, DeflatedPart part) {
    // Owned here until zip_source_function succeeds, by the source after that.
    auto* state = new DeflatedSource{};
    state->compressedSize = part.compressedSize();
    state->part = std::move(part);
    zip_error_init(&state->error);
    zip_source_t* src = zip_source_function(archive_, readDeflatedSource, state);
    if (!src) {
        zip_error_fini(&state->error);
        delete state;
        throw EngineError(Failure::Failed, "无法写入部件“" + name + "”。");
    }
    // A name read in another encoding (some zip tools write GBK names) goes back as the same bytes;
    // so does one with control characters, which libzip refuses to take as UTF-8.
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        // Tab, newline and carriage return are allowed; any other byte below 0x20 forces the raw
        // encoding.
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    const zip_flags_t encoding = isValidUtf8(name) && !control ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
    // ZIP_FL_OVERWRITE makes a second add of one name replace the first entry.
    if (zip_file_add(archive_, name.c_str(), src, encoding | ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(src);  // frees `state` too
        throw EngineError(Failure::Failed, "无法写入部件“" + name + "”。");
    }
}

// Collects the whole archive into one string.
std::string ZipWriter::finish() {
    std::string out;
    finish([&](std::string_view piece) { out.append(piece); });
    return out;
}

void ZipWriter::finish(const std::function<void(std::string_view)>& sink) {
    // zip_close writes every entry and the directory into the buffer; on failure the message is
    // copied before zip_discard frees the archive that owns it.
    if (zip_close(archive_) != 0) {
        std::string why = zip_strerror(archive_);
        zip_discard(archive_);
        archive_ = nullptr;
        throw EngineError(Failure::Failed, "无法生成工作簿压缩包：" + why);
    }
    // After a successful close the archive is gone; only the kept source remains.
    archive_ = nullptr;
    auto* src = static_cast<zip_source_t*>(source_);
    // Reads through the extra reference taken by zip_source_keep.
    if (zip_source_open(src) < 0) throw EngineError(Failure::Failed, "无法读取生成的压缩包。");
    // Not zeroed: a small workbook fills a few pages of it, not a megabyte.
    constexpr std::size_t kPiece = kChunk * 4;
    auto chunk = std::make_unique_for_overwrite<char[]>(kPiece);
    for (;;) {
        zip_int64_t got = zip_source_read(src, chunk.get(), kPiece);
        if (got < 0) {
            zip_source_close(src);
            throw EngineError(Failure::Failed, "无法读取生成的压缩包。");
        }
        if (got == 0) break;
        try {
            // A throw from sink closes the source before it passes on.
            sink(std::string_view(chunk.get(), static_cast<std::size_t>(got)));
        } catch (...) {
            zip_source_close(src);
            throw;
        }
    }
    zip_source_close(src);
}

}  // namespace lorvane::sheet
