/*
 * Owns a descriptor and writes one little-endian 32-bit word per slot at a fixed offset, then
 * syncs the data to disk.
 */
#include "core/recordslot.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pelzo {

RecordFileHandle::~RecordFileHandle()
{
    if (fd_ >= 0) ::close(fd_);
}

bool RecordFileHandle::writeSlot(uint32_t slot, uint32_t word)
{
    // The bytes are little-endian whatever the host, and slot 3 lands at byte offset 12.
    const unsigned char bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    const off_t at = off_t(slot) * 4;
    size_t done = 0;
    while (done < sizeof bytes) {
        const ssize_t n = ::pwrite(fd_, bytes + done, sizeof bytes - done, at + off_t(done));
        // An interrupted write is retried; a write that fails or writes zero bytes gives up.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    // Sync errors that only mean this file cannot be synced (EINVAL, EROFS) still count as
    // success.
    return ::fdatasync(fd_) == 0 || errno == EINVAL || errno == EROFS;
}

}  // namespace pelzo
