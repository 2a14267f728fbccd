// SPDX-License-Identifier: MIT
// Preloaded into the tools by the kill test (LD_PRELOAD): numbers the steps of writing files and
// ends the process with SIGKILL right before a chosen one, so that each kill lands at a known
// point however loaded the machine is.
//
// A step is one piece of at most kPiece bytes written to a regular file (larger writes are
// split, so that a kill can fall in the middle of one) or the start of putting a file in place
// (linkat or rename). The rename that follows a linkat to a temporary name is part of the same
// step: between those two calls a temporary name exists for an instant that no writer can avoid.
//
// KORVATA_KILL_AT=N    kill before step N (1 is the first step)
// KORVATA_KILL_STEPS=F write the number of steps taken to the file F at exit
//
// Built without sanitizers: it runs before the sanitizer runtime of the tools it is loaded into.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr size_t kPiece = 256 * 1024;

std::atomic<long> steps{0};
thread_local bool linkedForRename = false;

long killAt()
{
    static const long at = [] {
        const char *text = std::getenv("KORVATA_KILL_AT");
        return text ? std::atol(text) : 0L;
    }();
    return at;
}

void step()
{
    const long n = steps.fetch_add(1) + 1;
    if (n == killAt())
        ::kill(::getpid(), SIGKILL);
}

bool isRegularFile(int fd)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

template<typename Fn> Fn next(const char *name)
{
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void *, size_t);
using PwriteFn = ssize_t (*)(int, const void *, size_t, off_t);
using WritevFn = ssize_t (*)(int, const struct iovec *, int);
using RenameFn = int (*)(const char *, const char *);
using RenameatFn = int (*)(int, const char *, int, const char *);
using Renameat2Fn = int (*)(int, const char *, int, const char *, unsigned);
using LinkatFn = int (*)(int, const char *, int, const char *, int);

// Writes in pieces with a step before each; returns what the pieces wrote in all.
template<typename Piece> ssize_t inPieces(int fd, size_t count, Piece piece)
{
    linkedForRename = false;
    if (!isRegularFile(fd)) {
        return piece(0, count);
    }
    size_t done = 0;
    do {
        step();
        const size_t n = count - done < kPiece ? count - done : kPiece;
        const ssize_t written = piece(done, n);
        if (written < 0)
            return done > 0 ? ssize_t(done) : written;
        done += size_t(written);
        if (size_t(written) < n)
            break;
    } while (done < count);
    return ssize_t(done);
}

// A step unless this rename completes a linkat to a temporary name.
void renameStep()
{
    if (!linkedForRename)
        step();
    linkedForRename = false;
}

struct StepsAtExit
{
    ~StepsAtExit()
    {
        if (const char *file = std::getenv("KORVATA_KILL_STEPS")) {
            if (FILE *f = std::fopen(file, "w")) {
                std::fprintf(f, "%ld\n", steps.load());
                std::fclose(f);
            }
        }
    }
} stepsAtExit;

} // namespace

extern "C" {

ssize_t write(int fd, const void *buffer, size_t count)
{
    static const WriteFn real = next<WriteFn>("write");
    return inPieces(fd, count, [&](size_t offset, size_t n) {
        return real(fd, static_cast<const char *>(buffer) + offset, n);
    });
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t position)
{
    static const PwriteFn real = next<PwriteFn>("pwrite");
    return inPieces(fd, count, [&](size_t offset, size_t n) {
        return real(fd, static_cast<const char *>(buffer) + offset, n, position + off_t(offset));
    });
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off_t position)
{
    return pwrite(fd, buffer, count, position);
}

ssize_t writev(int fd, const struct iovec *vector, int count)
{
    static const WritevFn real = next<WritevFn>("writev");
    linkedForRename = false;
    if (isRegularFile(fd))
        step();
    return real(fd, vector, count);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    static const LinkatFn real = next<LinkatFn>("linkat");
    step();
    const int result = real(fromDir, from, toDir, to, flags);
    linkedForRename = result == 0;
    return result;
}

int rename(const char *from, const char *to)
{
    static const RenameFn real = next<RenameFn>("rename");
    renameStep();
    return real(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    static const RenameatFn real = next<RenameatFn>("renameat");
    renameStep();
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags)
{
    static const Renameat2Fn real = next<Renameat2Fn>("renameat2");
    renameStep();
    return real(fromDir, from, toDir, to, flags);
}

} // extern "C"
