#include "core/filelock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace pelzo {

namespace {

using Clock = std::chrono::steady_clock;

// Whether `fd` is still the file that `path` names.
bool StillNamed(int fd, const QByteArray& path)
{
    struct stat open {}, named {};
    if (::fstat(fd, &open) != 0 || ::stat(path.constData(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

void FileLock::release()
{
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the flock
    fd_ = -1;
}

FileLock::Taken FileLock::take(const QString& path, std::chrono::milliseconds wait)
{
    release();
    error_ = 0;
    const QByteArray native = QFile::encodeName(path);
    const Clock::time_point until = Clock::now() + wait;
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        // O_NONBLOCK: a pipe put where the file was must not hold the writer up.
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            error_ = errno;
            return error_ == ENOENT ? Taken::Missing : Taken::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (StillNamed(fd, native)) {
                fd_ = fd;
                return Taken::Yes;
            }
            // Replaced while we waited: the lock belongs on the new file.
            ::close(fd);
            continue;
        }
        error_ = errno;
        ::close(fd);
        if (error_ != EWOULDBLOCK && error_ != EINTR) return Taken::Failed;
        if (Clock::now() >= until) return Taken::Busy;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace pelzo
