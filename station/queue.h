// The station's queue on disk for the messages that must reach the broker: each stays until the
// broker has acknowledged it, across restarts and a kill at any moment (SQLite in WAL mode with
// full sync: a message is on disk before push() returns).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace pelzo::station {

enum class QueuedKind : int { Interval = 1, Event = 2 };

struct Queued {
    int64_t id = 0;  // in the order pushed
    QueuedKind kind = QueuedKind::Interval;
    QByteArray topic, payload;
};

// Why a queue could not be opened. `damaged`: the file is not a queue (not a database, corrupt,
// or tables of another shape), as opposed to a file that cannot be reached (no permission, no
// room, locked by another process).
struct QueueOpenError {
    QString text;
    bool damaged = false;
};

// Everything a queue holds, to be carried into a new file.
struct QueueContents {
    std::vector<Queued> messages;
    std::vector<std::pair<QByteArray, int64_t>> values;
    int64_t lastId = 0;  // the highest id ever given, so that ids keep growing
};

class MessageQueue {
public:
    // At least 30 days of one-minute intervals, with room for events.
    static constexpr int64_t DefaultCapacity = 50000;

    // Opens or makes the queue file at `path`; nothing (and `error`) when it cannot be used.
    static std::unique_ptr<MessageQueue> open(const QString& path, QString& error,
                                              int64_t capacity = DefaultCapacity);
    static std::unique_ptr<MessageQueue> open(const QString& path, QueueOpenError& error,
                                              int64_t capacity = DefaultCapacity);
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Adds a message at the end. When the queue is full, the oldest intervals make room (then
    // the oldest events); `dropped` counts them. False when it could not be written.
    bool push(QueuedKind kind, const QByteArray& topic, const QByteArray& payload, int64_t& dropped);
    // Up to `limit` messages after id `after`, in order.
    std::vector<Queued> after(int64_t after, int limit);
    // Takes acknowledged messages off, in one transaction.
    bool remove(const std::vector<int64_t>& ids);
    int64_t count();

    // A small value kept with the queue (what the station has already handed in).
    std::optional<int64_t> value(const char* key);
    bool setValue(const char* key, int64_t v);

    // All it holds; nothing when it cannot be read.
    std::optional<QueueContents> contents();
    // Puts `c` into this queue, which is empty, keeping the ids, in one transaction.
    bool restore(const QueueContents& c);

    const QString& path() const { return path_; }
    int64_t capacity() const { return capacity_; }
    // Whether the file at the path is still the one this queue has open (not deleted, moved or
    // replaced since).
    bool stillAtPath() const;

private:
    MessageQueue(sqlite3* db, QString path, int64_t capacity) : db_(db), path_(std::move(path)), capacity_(capacity) {}
    bool exec(const char* sql);
    bool shapeIsRight();
    sqlite3* db_;
    QString path_;
    int64_t capacity_;
    uint64_t device_ = 0, inode_ = 0;  // of the file opened
};

// The journal files SQLite keeps beside a queue file.
inline const char* const QueueSidecars[] = {"-wal", "-journal", "-shm"};

// Moves the queue file at `path` and its journal aside, as "<name>.<tag>-<stamp>" (and
// "...-wal"), so that a new queue made at `path` starts clean and the old one can still be opened
// by hand; its shared-memory index, which only caches the journal, is removed. The name it was
// moved to (without the folder), or nothing and `error`.
std::optional<QString> MoveQueueAside(const QString& path, const QString& tag, const QString& stamp, QString& error);

// How many damaged queues were moved aside in the folder of `path` and are still kept there.
int DamagedQueuesBeside(const QString& path);

// Makes the queue at old->path() anew when its file was deleted or replaced while open: what the
// open queue still holds is carried into the new file, ids kept; its journal left at the path
// goes, and a file put in its place is moved aside (`movedAside`: its new name, tagged
// "replaced" with `stamp`).
// `old` is closed on success. On failure, `error` says why; `old` is still open when the new
// file could not even be made, and closed when it failed later.
std::unique_ptr<MessageQueue> RemakeQueue(std::unique_ptr<MessageQueue>& old, const QString& stamp, QString& error,
                                          QString& movedAside);

}  // namespace pelzo::station
