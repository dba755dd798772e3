// One writer at a time for a file that is changed by loading it, changing it and putting a new
// file in its place: an advisory lock (flock) on the file itself, held from the load to the
// rename. Because the rename gives the name a new file, a lock taken on the old one while it was
// being replaced is dropped and taken again on the file the name holds now.
#pragma once

#include <QString>

#include <chrono>

namespace pelzo {

class FileLock {
public:
    enum class Taken {
        Yes,      // held: the file is ours to load, change and replace until the lock goes
        Missing,  // there is no file of that name
        Busy,     // another writer held it for the whole wait
        Failed,   // it cannot be opened or locked (see error())
    };

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks the file at `path` (where its symbolic links lead), waiting up to `wait` for another
    // writer to finish.
    Taken take(const QString& path, std::chrono::milliseconds wait);
    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }
    // Lets go of the file.
    void release();

private:
    int fd_ = -1;
    int error_ = 0;
};

// How long a writer waits for another before it gives up.
inline constexpr std::chrono::milliseconds WriterWait{5000};

}  // namespace pelzo
