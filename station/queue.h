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

class MessageQueue {
public:
    // At least 30 days of one-minute intervals, with room for events.
    static constexpr int64_t DefaultCapacity = 50000;

    // Opens or makes the queue file at `path`; nothing (and `error`) when it cannot be used.
    static std::unique_ptr<MessageQueue> open(const QString& path, QString& error,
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

private:
    explicit MessageQueue(sqlite3* db, int64_t capacity) : db_(db), capacity_(capacity) {}
    bool exec(const char* sql);
    sqlite3* db_;
    int64_t capacity_;
};

}  // namespace pelzo::station
