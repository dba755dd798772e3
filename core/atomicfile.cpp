#include "core/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelzo {

namespace {

// A file descriptor closed when it goes; close() tells whether the last of the data made it.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // 0, or the errno of a failed close.
    int close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int fd_;
};

WriteStatus Failed(int error) { return WriteStatus{error != 0 ? error : EIO}; }

// Writes all of `bytes`, going on after a short write; 0 or the errno of the write that failed.
int WriteAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        p += n;
        left -= size_t(n);
    }
    return 0;
}

int Sync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Syncs the folder so that a rename in it lasts. Filesystems that cannot sync a folder say EINVAL.
int SyncFolder(const QByteArray& dir)
{
    Fd fd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return errno;
    const int error = Sync(fd.get());
    return error == EINVAL || error == EROFS ? 0 : error;
}

// What is at the target now.
struct Existing {
    bool exists = false;
    struct stat st {};
};

Existing Look(const QByteArray& path)
{
    Existing e;
    e.exists = ::stat(path.constData(), &e.st) == 0;
    return e;
}

// Why an existing target must stay as it is: 0 when it may be replaced.
int Refusal(const QByteArray& path, const Existing& e)
{
    if (!e.exists) return 0;
    if (S_ISDIR(e.st.st_mode)) return EISDIR;
    // No write bit at all: the user made it read-only, and root keeps to that as well.
    if ((e.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
    if (::access(path.constData(), W_OK) != 0) return errno;
    return 0;
}

// The new file takes the owner (where allowed) and the mode of the one it replaces.
int TakeOver(int fd, const Existing& e)
{
    if (!e.exists) return 0;
    if (::geteuid() == 0 && ::fchown(fd, e.st.st_uid, e.st.st_gid) != 0) return errno;
    return ::fchmod(fd, e.st.st_mode & 07777) == 0 ? 0 : errno;
}

// A new empty file beside `path`, hidden, with a name nobody else uses; the mode a plain new file
// gets (0666 less the umask).
struct Temporary {
    Fd fd;
    QByteArray path;
};

int MakeTemporary(const QByteArray& path, Temporary& t)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray() : path.left(slash + 1);
    const QByteArray name = slash < 0 ? path : path.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = dir + '.' + name + '-' +
                                     QByteArray::number(QRandomGenerator::global()->generate(), 36) + QByteArrayLiteral("~");
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            t.path = candidate;
            t.fd.reset(fd);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Renames `from` over `to`, or only where `to` does not exist when `onlyNew`.
int Rename(const QByteArray& from, const QByteArray& to, bool onlyNew)
{
    if (!onlyNew) return std::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A filesystem without the flag: a hard link is made only where no name is.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return errno;
    // Neither (FAT): the check and the rename are two steps.
    if (::access(to.constData(), F_OK) == 0) return EEXIST;
    return std::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Syncs the finished temporary file, closes it and renames it over the target.
int Finish(Temporary& t, const QByteArray& target, const Existing& e, bool onlyNew)
{
    if (const int error = TakeOver(t.fd.get(), e)) return error;
    if (const int error = Sync(t.fd.get())) return error;
    if (const int error = t.fd.close()) return error;
    if (const int error = Rename(t.path, target, onlyNew)) return error;
    t.path.clear();
    return SyncFolder(FolderOf(target));
}

// A device or pipe is written as it is.
WriteStatus WriteSpecial(const QByteArray& path, const QByteArray& bytes)
{
    Fd fd(::open(path.constData(), O_WRONLY | O_CLOEXEC));
    if (!fd.valid()) return Failed(errno);
    if (const int error = WriteAll(fd.get(), bytes)) return Failed(error);
    return WriteStatus{fd.close()};
}

// The target itself is written, where no file can be made beside it.
WriteStatus WriteInPlace(const QByteArray& path, const QByteArray& bytes)
{
    Fd fd(::open(path.constData(), O_WRONLY | O_CLOEXEC));
    if (!fd.valid()) return Failed(errno);
    if (const int error = WriteAll(fd.get(), bytes)) return Failed(error);
    if (::ftruncate(fd.get(), off_t(bytes.size())) != 0) return Failed(errno);
    if (const int error = Sync(fd.get())) return Failed(error);
    return WriteStatus{fd.close()};
}

}  // namespace

QString WriteErrorText(const WriteStatus& s) { return s.ok() ? QString() : QString::fromLocal8Bit(std::strerror(s.error)); }

QString WriteTarget(const QString& path)
{
    QString at = path;
    // A loop of links ends somewhere: the write then fails there as it would on the loop.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(at);
        if (!info.isSymLink()) break;
        at = info.symLinkTarget();
    }
    return at;
}

WriteStatus WriteWholeFile(const QString& given, const QByteArray& bytes, const ReplaceRules& rules)
{
    if (given.isEmpty()) return Failed(ENOENT);
    const QByteArray path = QFile::encodeName(WriteTarget(given));
    const Existing old = Look(path);
    if (old.exists && rules.onlyNew) return Failed(EEXIST);
    if (old.exists && !S_ISREG(old.st.st_mode) && !S_ISDIR(old.st.st_mode))
        return rules.writeIntoSpecialFiles ? WriteSpecial(path, bytes) : Failed(EINVAL);
    if (const int error = Refusal(path, old)) return Failed(error);
    Temporary t;
    if (const int error = MakeTemporary(path, t)) {
        const bool noRoom = error == EACCES || error == EPERM;
        if (noRoom && old.exists && rules.writeInPlaceWithoutRoom) return WriteInPlace(path, bytes);
        return Failed(error);
    }
    int error = WriteAll(t.fd.get(), bytes);
    if (error == 0) error = Finish(t, path, old, rules.onlyNew);
    // A file that did not make it into place goes.
    if (!t.path.isEmpty()) ::unlink(t.path.constData());
    return WriteStatus{error};
}

WriteStatus MoveIntoPlace(const QString& written, const QString& target)
{
    const QByteArray from = QFile::encodeName(written);
    Temporary t;
    t.path = from;
    const QByteArray path = QFile::encodeName(WriteTarget(target));
    const Existing old = Look(path);
    int error = old.exists && !S_ISREG(old.st.st_mode) ? EINVAL : Refusal(path, old);
    if (error == 0) {
        t.fd.reset(::open(from.constData(), O_RDONLY | O_CLOEXEC));
        error = t.fd.valid() ? Finish(t, path, old, false) : errno;
    }
    if (!t.path.isEmpty()) ::unlink(t.path.constData());
    return WriteStatus{error};
}

}  // namespace pelzo
