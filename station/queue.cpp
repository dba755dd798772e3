#include "station/queue.h"

#include <QFile>

#include <sqlite3.h>

namespace pelzo::station {

namespace {

// One prepared statement, finalized on every way out.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return s_ != nullptr; }
    sqlite3_stmt* get() const { return s_; }
    void bind(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    void bind(int i, const QByteArray& b) { sqlite3_bind_blob(s_, i, b.constData(), int(b.size()), SQLITE_TRANSIENT); }
    int step() { return sqlite3_step(s_); }
    void reset() { sqlite3_reset(s_); }
    QByteArray blob(int i) const
    {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(s_, i)), sqlite3_column_bytes(s_, i));
    }

private:
    sqlite3_stmt* s_ = nullptr;
};

}  // namespace

std::unique_ptr<MessageQueue> MessageQueue::open(const QString& path, QString& error, int64_t capacity)
{
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<MessageQueue> q(new MessageQueue(db, capacity));
    sqlite3_busy_timeout(db, 5000);
    // WAL with a sync at every commit: a message pushed is on disk, whatever kills the process.
    if (!q->exec("PRAGMA journal_mode=WAL") || !q->exec("PRAGMA synchronous=FULL") ||
        !q->exec("CREATE TABLE IF NOT EXISTS message (id INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT NULL, "
                 "topic BLOB NOT NULL, payload BLOB NOT NULL)") ||
        !q->exec("CREATE INDEX IF NOT EXISTS message_kind ON message (kind, id)") ||
        !q->exec("CREATE TABLE IF NOT EXISTS state (key TEXT PRIMARY KEY, value INTEGER NOT NULL)")) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
        return nullptr;
    }
    return q;
}

MessageQueue::~MessageQueue() { sqlite3_close(db_); }

bool MessageQueue::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool MessageQueue::push(QueuedKind kind, const QByteArray& topic, const QByteArray& payload, int64_t& dropped)
{
    dropped = 0;
    if (!exec("BEGIN IMMEDIATE")) return false;
    const int64_t over = count() + 1 - capacity_;
    if (over > 0) {
        // Intervals first: the oldest of them are the least missed.
        Statement drop(db_,
                       "DELETE FROM message WHERE id IN (SELECT id FROM message ORDER BY kind = ?1 DESC, id LIMIT ?2)");
        drop.bind(1, int64_t(QueuedKind::Interval));
        drop.bind(2, over);
        if (!drop || drop.step() != SQLITE_DONE) {
            exec("ROLLBACK");
            return false;
        }
        dropped = sqlite3_changes(db_);
    }
    Statement insert(db_, "INSERT INTO message (kind, topic, payload) VALUES (?1, ?2, ?3)");
    insert.bind(1, int64_t(kind));
    insert.bind(2, topic);
    insert.bind(3, payload);
    if (!insert || insert.step() != SQLITE_DONE) {
        exec("ROLLBACK");
        dropped = 0;
        return false;
    }
    return exec("COMMIT");
}

std::vector<Queued> MessageQueue::after(int64_t after, int limit)
{
    std::vector<Queued> out;
    Statement s(db_, "SELECT id, kind, topic, payload FROM message WHERE id > ?1 ORDER BY id LIMIT ?2");
    if (!s) return out;
    s.bind(1, after);
    s.bind(2, int64_t(limit));
    while (s.step() == SQLITE_ROW)
        out.push_back(Queued{sqlite3_column_int64(s.get(), 0), QueuedKind(sqlite3_column_int(s.get(), 1)), s.blob(2), s.blob(3)});
    return out;
}

bool MessageQueue::remove(const std::vector<int64_t>& ids)
{
    if (ids.empty()) return true;
    if (!exec("BEGIN IMMEDIATE")) return false;
    Statement s(db_, "DELETE FROM message WHERE id = ?1");
    for (const int64_t id : ids) {
        s.bind(1, id);
        if (s.step() != SQLITE_DONE) {
            exec("ROLLBACK");
            return false;
        }
        s.reset();
    }
    return exec("COMMIT");
}

int64_t MessageQueue::count()
{
    Statement s(db_, "SELECT COUNT(*) FROM message");
    return s && s.step() == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : 0;
}

std::optional<int64_t> MessageQueue::value(const char* key)
{
    Statement s(db_, "SELECT value FROM state WHERE key = ?1");
    sqlite3_bind_text(s.get(), 1, key, -1, SQLITE_STATIC);
    if (!s || s.step() != SQLITE_ROW) return std::nullopt;
    return sqlite3_column_int64(s.get(), 0);
}

bool MessageQueue::setValue(const char* key, int64_t v)
{
    Statement s(db_, "INSERT OR REPLACE INTO state (key, value) VALUES (?1, ?2)");
    sqlite3_bind_text(s.get(), 1, key, -1, SQLITE_STATIC);
    s.bind(2, v);
    return s && s.step() == SQLITE_DONE;
}

}  // namespace pelzo::station
