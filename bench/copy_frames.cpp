// Copies frame files, in the order given, into one file by one of the ways
// a program can copy a file, so the benchmark can time each and time the
// fastest beside tavisk: the copy limit.
//
//   copy_frames [--cold] [--report] WAY OUT FRAME...
//
// WAY is one of
//   copy_file_range, sendfile, mmap (mmap + write);
//   read:SIZE, read + write through one buffer of SIZE bytes;
//   read-ramp:SIZE, the same, the first piece of a frame of more than
//     256 KiB only 128 KiB: what tavisk does;
//   splice:SIZE, through a pipe of SIZE bytes;
//   gather:SIZE, frames read back to back into one buffer of SIZE bytes,
//     written when it is full;
//   gather-small:SIZE, only the frames that fit in what is left of the
//     buffer gathered, larger ones read and written piece by piece;
//   limit, the fastest of these on this machine in every run:
//     gather-small:1M (gather is as fast on small frames, but on frames
//     larger than its buffer two to three times slower in some runs).
// SIZE may end in K or M. --cold first drops the frames, and only them,
// from the page cache; --report prints the seconds the copy took (after
// the drop) on standard output.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <Kw/writeall>

namespace {

const size_t kLimitBuffer = 1 << 20;

// Calls step(length) until `length` bytes are moved; step returns how many
// it moved, 0 or less on failure (EINTR retried).
template <typename Step>
bool moveAll(size_t length, Step step) {
    while (length > 0) {
        ssize_t n = step(length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Each way copies `length` bytes of `source` (from its start) to the end of
// `target`; false on any error.
struct Way {
    virtual ~Way() = default;
    virtual bool copy(int source, int target, size_t length) = 0;
    virtual bool finish(int) { return true; }
};

struct CopyFileRange : Way {
    bool copy(int source, int target, size_t length) override {
        return moveAll(length, [&](size_t left) { return copy_file_range(source, nullptr, target, nullptr, left, 0); });
    }
};

struct SendFile : Way {
    bool copy(int source, int target, size_t length) override {
        return moveAll(length, [&](size_t left) { return sendfile(target, source, nullptr, left); });
    }
};

struct MapAndWrite : Way {
    bool copy(int source, int target, size_t length) override {
        if (length == 0) return true;
        void* map = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, source, 0);
        if (map == MAP_FAILED) return false;
        bool written = kwWriteAll(target, static_cast<const char*>(map), length);
        munmap(map, length);
        return written;
    }
};

// Piece by piece through one buffer, pieces of at most `piece` bytes.
bool readAndWrite(std::vector<char>& buffer, int source, int target, size_t length, size_t piece = SIZE_MAX) {
    return moveAll(length, [&](size_t left) {
        ssize_t got = read(source, buffer.data(), std::min({left, buffer.size(), piece}));
        return got > 0 && !kwWriteAll(target, buffer.data(), static_cast<size_t>(got)) ? -1 : got;
    });
}

struct ReadAndWrite : Way {
    explicit ReadAndWrite(size_t size) : buffer(size) {}
    bool copy(int source, int target, size_t length) override { return readAndWrite(buffer, source, target, length); }
    std::vector<char> buffer;
};

// The first piece of a frame of more than twice 128 KiB is 128 KiB, the
// others of the buffer's size: what tavisk does.
struct ReadRamp : Way {
    explicit ReadRamp(size_t size) : buffer(size) {}
    bool copy(int source, int target, size_t length) override {
        const size_t first = 128 << 10;
        size_t head = length > 2 * first ? first : 0;
        return readAndWrite(buffer, source, target, head, head) && readAndWrite(buffer, source, target, length - head);
    }
    std::vector<char> buffer;
};

struct Splice : Way {
    explicit Splice(size_t size) : size(size) {
        if (pipe(pipeEnds) != 0 || fcntl(pipeEnds[1], F_SETPIPE_SZ, static_cast<int>(size)) < 0) {
            perror("copy_frames: pipe");
            exit(2);
        }
    }
    bool copy(int source, int target, size_t length) override {
        return moveAll(length, [&](size_t left) {
            ssize_t in = splice(source, nullptr, pipeEnds[1], nullptr, std::min(left, size), SPLICE_F_MOVE);
            bool drained = in <= 0 || moveAll(static_cast<size_t>(in), [&](size_t rest) {
                return splice(pipeEnds[0], nullptr, target, nullptr, rest, SPLICE_F_MOVE);
            });
            return drained ? in : -1;
        });
    }
    size_t size;
    int pipeEnds[2];
};

// Frames gathered back to back in one buffer, written when it is full.
struct Gather : Way {
    explicit Gather(size_t size) : buffer(size) {}
    bool copy(int source, int target, size_t length) override {
        return moveAll(length, [&](size_t left) {
            if (filled == buffer.size() && !finish(target)) return ssize_t(-1);
            ssize_t got = read(source, buffer.data() + filled, std::min(left, buffer.size() - filled));
            if (got > 0) filled += static_cast<size_t>(got);
            return got;
        });
    }
    bool finish(int target) override {
        bool written = kwWriteAll(target, buffer.data(), filled);
        filled = 0;
        return written;
    }
    std::vector<char> buffer;
    size_t filled = 0;
};

// Frames that fit in what is left of the buffer are gathered there; a
// frame that does not goes through it piece by piece once the buffer is
// written.
struct GatherSmall : Gather {
    explicit GatherSmall(size_t size) : Gather(size) {}
    bool copy(int source, int target, size_t length) override {
        if (length <= buffer.size() - filled) return Gather::copy(source, target, length);
        return finish(target) && readAndWrite(buffer, source, target, length);
    }
};

size_t parseSize(const std::string& text) {
    char* end = nullptr;
    size_t size = std::strtoul(text.c_str(), &end, 10);
    if (*end == 'K') size <<= 10;
    if (*end == 'M') size <<= 20;
    return size;
}

Way* makeWay(const std::string& name) {
    size_t colon = name.find(':');
    std::string kind = name.substr(0, colon);
    size_t size = colon == std::string::npos ? 0 : parseSize(name.substr(colon + 1));
    if (kind == "copy_file_range") return new CopyFileRange;
    if (kind == "sendfile") return new SendFile;
    if (kind == "mmap") return new MapAndWrite;
    if (kind == "read" && size > 0) return new ReadAndWrite(size);
    if (kind == "read-ramp" && size > 0) return new ReadRamp(size);
    if (kind == "splice" && size > 0) return new Splice(size);
    if (kind == "gather" && size > 0) return new Gather(size);
    if (kind == "gather-small" && size > 0) return new GatherSmall(size);
    if (kind == "limit") return new GatherSmall(kLimitBuffer);
    return nullptr;
}

void dropFromCache(const std::vector<const char*>& frames) {
    for (const char* path : frames) {
        int fd = open(path, O_RDONLY);
        if (fd < 0) continue;
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

bool copyFrame(Way& way, const char* path, int target) {
    int source = open(path, O_RDONLY | O_CLOEXEC);
    struct stat facts;
    bool copied = source >= 0 && fstat(source, &facts) == 0 &&
                  way.copy(source, target, static_cast<size_t>(facts.st_size));
    if (source >= 0) close(source);
    if (!copied) fprintf(stderr, "copy_frames: %s: %s\n", path, strerror(errno));
    return copied;
}

}  // namespace

int main(int argc, char** argv) {
    bool cold = false, report = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (!strcmp(argv[i], "--cold")) cold = true;
        else if (!strcmp(argv[i], "--report")) report = true;
    }
    Way* way = i + 2 < argc ? makeWay(argv[i]) : nullptr;
    if (!way) {
        fprintf(stderr, "usage: copy_frames [--cold] [--report] WAY OUT FRAME...\n");
        return 2;
    }
    std::vector<const char*> frames(argv + i + 2, argv + argc);
    if (cold) dropFromCache(frames);
    auto start = std::chrono::steady_clock::now();
    int target = open(argv[i + 1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (target < 0) {
        perror(argv[i + 1]);
        return 1;
    }
    for (const char* frame : frames)
        if (!copyFrame(*way, frame, target)) return 1;
    if (!way->finish(target) || close(target) != 0) return 1;
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (report) printf("%.4f\n", took.count());
    delete way;
    return 0;
}
