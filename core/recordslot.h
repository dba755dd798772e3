// The live record file: an open file descriptor that takes sample words by slot, closed on
// destruction. The state owns it; files/record makes it.
#pragma once

#include <cstdint>

namespace pelzo {

// An open file descriptor, closed on destruction.
class RecordFileHandle {
public:
    explicit RecordFileHandle(int fd) : fd_(fd) {}
    ~RecordFileHandle();
    RecordFileHandle(const RecordFileHandle&) = delete;
    RecordFileHandle& operator=(const RecordFileHandle&) = delete;
    int fd() const { return fd_; }
    // Writes the 4 bytes of `word` at byte offset `slot` * 4 and makes them reach the disk.
    bool writeSlot(uint32_t slot, uint32_t word);

private:
    int fd_;
};

}  // namespace pelzo
