/*
 * Mounts a tmpfs of the asked size over a temporary directory, and fills and frees its space
 * through one file. The mount is tried only as root. The destructor's detached unmount runs before
 * the QTemporaryDir member is destroyed and removes the directory.
 */
#include "tests/support/smalldisk.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace pelzo::test {

namespace {
const QString Filler = QStringLiteral(".filler");
}

// dir_ is declared before path_, so it already exists when its path is copied here.
SmallDisk::SmallDisk(int kib) : path_(dir_.path())
{
    if (::geteuid() != 0 || !dir_.isValid()) return;
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
    mounted_ = ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}

void SmallDisk::fill()
{
    const int fd = ::open(QFile::encodeName(filePath(Filler)).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const QByteArray block(4096, 'x');
    // Whole blocks, then single bytes, until nothing more goes in.
    for (qsizetype size : {qsizetype(4096), qsizetype(1)})
        while (::write(fd, block.constData(), size_t(size)) == size) {
        }
    ::close(fd);
}

void SmallDisk::free() { QFile::remove(filePath(Filler)); }

}  // namespace pelzo::test
