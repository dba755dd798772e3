/*
 * Keeps the station's outgoing messages in an SQLite file so they survive restarts. push() appends
 * within a capacity, dropping the oldest interval messages first; after() reads in id order from a
 * given id; remove() deletes what was handed over. A state table holds named integer values beside
 * them. open() refuses files that are not such a queue and says whether the cause is damage.
 * MoveQueueAside renames a file with its journal out of the way, and RemakeQueue copies what an
 * open queue still holds into a new file built aside, then swaps it in. Ids only grow, and
 * restore() carries sqlite_sequence over.
 */
#include "station/queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pelzo::station {

namespace {

// One prepared statement, finalized on every way out.
class Statement {
public:
    // A failed prepare leaves s_ null, which operator bool reports; callers test it before
    // trusting step().
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return s_ != nullptr; }
    sqlite3_stmt* get() const { return s_; }
    void bind(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `b` may go away right after the bind.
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

bool IsDamage(int code)
{
    // Extended codes keep the primary code in the low byte, so variants of SQLITE_CORRUPT count as
    // damage too.
    code &= 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

QString Text(const char* s) { return QString::fromUtf8(s); }

// Whether something (a file, a link, anything) has this name.
bool Present(const QString& path)
{
    struct stat st {};
    // lstat does not follow links, so a dangling symlink still counts as present.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool Identity(const QString& path, uint64_t& device, uint64_t& inode)
{
    struct stat st {};
    // stat follows links, so the identity is that of the file finally reached.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    device = uint64_t(st.st_dev);
    inode = uint64_t(st.st_ino);
    return true;
}

void RemoveWithSidecars(const QString& path)
{
    ::unlink(QFile::encodeName(path).constData());
    for (const char* s : QueueSidecars) ::unlink(QFile::encodeName(path + QLatin1String(s)).constData());
}

}  // namespace

std::unique_ptr<MessageQueue> MessageQueue::open(const QString& path, QString& error, int64_t capacity)
{
    // The same as the overload below, keeping only the reason's text.
    QueueOpenError e;
    auto q = open(path, e, capacity);
    if (!q) error = e.text;
    return q;
}

std::unique_ptr<MessageQueue> MessageQueue::open(const QString& path, QueueOpenError& error, int64_t capacity)
{
    // A journal whose file is gone would be taken up by a new file as if it were its own.
    if (!Present(path) && (Present(path + QLatin1String("-wal")) || Present(path + QLatin1String("-journal")))) {
        // true marks the refusal as damage.
        error = {QStringLiteral("a journal without its file"), true};
        return nullptr;
    }
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        // A connection that failed to open still carries its message, which is read before the
        // close; a null db means SQLite could not even allocate one.
        error = {Text(db ? sqlite3_errmsg(db) : "out of memory"), db && IsDamage(sqlite3_errcode(db))};
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<MessageQueue> q(new MessageQueue(db, path, capacity));
    // Waits up to 5 s for a lock held by another connection before reporting busy.
    sqlite3_busy_timeout(db, 5000);
    // WAL with a sync at every commit: a message pushed is on disk, whatever kills the process.
    if (!q->exec("PRAGMA journal_mode=WAL") || !q->exec("PRAGMA synchronous=FULL") ||
        !q->exec("CREATE TABLE IF NOT EXISTS message (id INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT NULL, "
                 "topic BLOB NOT NULL, payload BLOB NOT NULL)") ||
        !q->exec("CREATE TABLE IF NOT EXISTS state (key TEXT PRIMARY KEY, value INTEGER NOT NULL)")) {
        error = {Text(sqlite3_errmsg(db)), IsDamage(sqlite3_extended_errcode(db))};
        return nullptr;
    }
    // Checked after CREATE TABLE IF NOT EXISTS, which leaves same-named tables with other columns
    // alone; those are caught here.
    if (!q->shapeIsRight()) {
        error = {QStringLiteral("the file is not a queue of this program"), true};
        return nullptr;
    }
    // The index is added only after the check, so it never goes into a file that is not a queue.
    if (!q->exec("CREATE INDEX IF NOT EXISTS message_kind ON message (kind, id)")) {
        error = {Text(sqlite3_errmsg(db)), IsDamage(sqlite3_extended_errcode(db))};
        return nullptr;
    }
    // The device and inode kept now let stillAtPath() tell whether another file has since taken
    // the path.
    if (!Identity(path, q->device_, q->inode_)) {
        error = {Text(std::strerror(errno)), false};
        return nullptr;
    }
    return q;
}

bool MessageQueue::shapeIsRight()
{
    // Tables of the same names but other columns, or pages SQLite finds broken.
    for (const char* sql : {"SELECT id, kind, topic, payload FROM message LIMIT 0", "SELECT key, value FROM state LIMIT 0"}) {
        Statement s(db_, sql);
        if (!s) return false;
    }
    Statement check(db_, "PRAGMA quick_check");
    // quick_check returns the single row "ok" when it finds nothing broken.
    return check && check.step() == SQLITE_ROW &&
           qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)), "ok") == 0;
}

bool MessageQueue::stillAtPath() const
{
    uint64_t device = 0, inode = 0;
    // False when nothing is at the path any more, or a different file is there.
    return Identity(path_, device, inode) && device == device_ && inode == inode_;
}

std::optional<QueueContents> MessageQueue::contents()
{
    // One transaction, so the messages, values and sequence are read at the same moment.
    if (!exec("BEGIN")) return std::nullopt;
    QueueContents c;
    bool ok = true;
    {
        Statement m(db_, "SELECT id, kind, topic, payload FROM message ORDER BY id");
        Statement v(db_, "SELECT key, value FROM state");
        Statement seq(db_, "SELECT seq FROM sqlite_sequence WHERE name = 'message'");
        ok = m && v && seq;
        int rc = SQLITE_DONE;
        while (ok && (rc = m.step()) == SQLITE_ROW)
            c.messages.push_back(
                Queued{sqlite3_column_int64(m.get(), 0), QueuedKind(sqlite3_column_int(m.get(), 1)), m.blob(2), m.blob(3)});
        ok = ok && rc == SQLITE_DONE;
        while (ok && (rc = v.step()) == SQLITE_ROW)
            c.values.emplace_back(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(v.get(), 0))),
                                  sqlite3_column_int64(v.get(), 1));
        ok = ok && rc == SQLITE_DONE;
        // No sequence row means AUTOINCREMENT never gave an id, and lastId keeps its default.
        if (ok && seq.step() == SQLITE_ROW) c.lastId = sqlite3_column_int64(seq.get(), 0);
    }
    // The COMMIT only ends the read and changes nothing.
    exec("COMMIT");
    if (!ok) return std::nullopt;
    // lastId is never below a queued id, even when the sequence row is missing or behind.
    for (const Queued& q : c.messages) c.lastId = std::max(c.lastId, q.id);
    return c;
}

bool MessageQueue::restore(const QueueContents& c)
{
    // IMMEDIATE takes the write lock at once, so no other writer comes between the inserts.
    if (!exec("BEGIN IMMEDIATE")) return false;
    const auto fail = [this] {
        exec("ROLLBACK");
        return false;
    };
    {
        // Ids are inserted explicitly and keep their old values, so a handover by id goes on where
        // it stopped.
        Statement insert(db_, "INSERT INTO message (id, kind, topic, payload) VALUES (?1, ?2, ?3, ?4)");
        if (!insert) return fail();
        for (const Queued& q : c.messages) {
            insert.bind(1, q.id);
            insert.bind(2, int64_t(q.kind));
            insert.bind(3, q.topic);
            insert.bind(4, q.payload);
            if (insert.step() != SQLITE_DONE) return fail();
            insert.reset();
        }
    }
    for (const auto& [key, v] : c.values)
        if (!setValue(key.constData(), v)) return fail();
    {
        // The next id goes on from the highest ever given, not from the highest still queued:
        // the station hands over by id, and a smaller one would never go out.
        Statement up(db_, "UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = 'message'");
        if (!up) return fail();
        up.bind(1, c.lastId);
        if (up.step() != SQLITE_DONE) return fail();
        // No row changed when sqlite_sequence has no entry for message, as when no message was
        // restored, so one is added.
        if (sqlite3_changes(db_) == 0) {
            Statement add(db_, "INSERT INTO sqlite_sequence (name, seq) VALUES ('message', ?1)");
            if (!add) return fail();
            add.bind(1, c.lastId);
            if (add.step() != SQLITE_DONE) return fail();
        }
    }
    // When COMMIT fails, fail() rolls back and the result is false.
    return exec("COMMIT") || fail();
}

MessageQueue::~MessageQueue() { sqlite3_close(db_); }

bool MessageQueue::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool MessageQueue::push(QueuedKind kind, const QByteArray& topic, const QByteArray& payload, int64_t& dropped)
{
    dropped = 0;
    if (!exec("BEGIN IMMEDIATE")) return false;
    // Counted inside the write transaction. For example, with a capacity of 100 and 100 queued,
    // over is 1 and one message goes before the new one.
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
        // sqlite3_changes counts the rows of the last statement, this DELETE.
        dropped = sqlite3_changes(db_);
    }
    Statement insert(db_, "INSERT INTO message (kind, topic, payload) VALUES (?1, ?2, ?3)");
    insert.bind(1, int64_t(kind));
    insert.bind(2, topic);
    insert.bind(3, payload);
    if (!insert || insert.step() != SQLITE_DONE) {
        exec("ROLLBACK");
        // Reset because the rollback brings the dropped rows back too.
        dropped = 0;
        return false;
    }
    return exec("COMMIT");
}

std::vector<Queued> MessageQueue::after(int64_t after, int limit)
{
    std::vector<Queued> out;
    // The bound is exclusive; AUTOINCREMENT ids start at 1, so after(0) reads from the start.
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
    // An empty list opens no transaction.
    if (ids.empty()) return true;
    if (!exec("BEGIN IMMEDIATE")) return false;
    Statement s(db_, "DELETE FROM message WHERE id = ?1");
    // An id that is not queued deletes nothing and still counts as success.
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
    // A failed query counts as an empty queue.
    return s && s.step() == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : 0;
}

std::optional<int64_t> MessageQueue::value(const char* key)
{
    Statement s(db_, "SELECT value FROM state WHERE key = ?1");
    // SQLITE_STATIC does not copy `key`, which must stay valid until `s` is finalized on return.
    sqlite3_bind_text(s.get(), 1, key, -1, SQLITE_STATIC);
    // A missing key and a failure both give nothing.
    if (!s || s.step() != SQLITE_ROW) return std::nullopt;
    return sqlite3_column_int64(s.get(), 0);
}

bool MessageQueue::setValue(const char* key, int64_t v)
{
    // INSERT OR REPLACE overwrites the value of a key already there.
    Statement s(db_, "INSERT OR REPLACE INTO state (key, value) VALUES (?1, ?2)");
    sqlite3_bind_text(s.get(), 1, key, -1, SQLITE_STATIC);
    s.bind(2, v);
    return s && s.step() == SQLITE_DONE;
}

std::optional<QString> MoveQueueAside(const QString& path, const QString& tag, const QString& stamp, QString& error)
{
    // For example, queue.db with tag damaged and stamp S becomes queue.db.damaged-S, or
    // queue.db.damaged-S-2, -3 and so on while those names are taken.
    const QString base = path + QLatin1Char('.') + tag + QLatin1Char('-') + stamp;
    const auto taken = [](const QString& name) {
        // A name counts as taken when its file or any sidecar of it exists, so a stray journal is
        // never paired with the moved file.
        if (Present(name)) return true;
        for (const char* s : QueueSidecars)
            if (Present(name + QLatin1String(s))) return true;
        return false;
    };
    QString target = base;
    for (int n = 2; taken(target); ++n) target = base + QLatin1Char('-') + QString::number(n);
    const auto move = [&](const QString& from, const QString& to) {
        // A part that is not there counts as moved; a failed rename keeps errno's text in `error`.
        if (!Present(from) || ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
            return true;
        error = Text(std::strerror(errno));
        return false;
    };
    // The journal goes with its file, so that the two still open together; the index is rebuilt
    // from the journal by whoever opens them.
    if (!move(path, target) || !move(path + QLatin1String("-wal"), target + QLatin1String("-wal")) ||
        !move(path + QLatin1String("-journal"), target + QLatin1String("-journal")))
        return std::nullopt;
    ::unlink(QFile::encodeName(path + QLatin1String("-shm")).constData());
    // Only the new file name is returned, not its directory.
    return QFileInfo(target).fileName();
}

int DamagedQueuesBeside(const QString& path)
{
    const QFileInfo info(path);
    QSet<QString> queues;  // a file and its journal count once, as does a journal alone
    // Matches the moved-aside names with the damaged tag, with or without a sidecar suffix.
    for (QString name : QDir(info.path()).entryList({info.fileName() + QLatin1String(".damaged-*")}, QDir::Files)) {
        for (const char* s : QueueSidecars)
            if (name.endsWith(QLatin1String(s))) name.chop(qsizetype(std::strlen(s)));
        queues.insert(name);
    }
    return int(queues.size());
}

std::unique_ptr<MessageQueue> RemakeQueue(std::unique_ptr<MessageQueue>& old, const QString& stamp, QString& error,
                                          QString& movedAside)
{
    // Path and capacity are read now, because `old` is released further down.
    const QString path = old->path();
    const int64_t capacity = old->capacity();
    // What the open file still holds; a file that cannot be read leaves a new, empty queue.
    const QueueContents held = old->contents().value_or(QueueContents{});
    // Made and filled under another name first: until the new file is whole, the open queue is
    // kept, and it has the journal at the path to itself.
    const QString fresh = path + QLatin1String(".new");
    // Leftovers of an earlier attempt under the .new name are removed, so open() does not take
    // them up.
    RemoveWithSidecars(fresh);
    {
        QueueOpenError e;
        auto q = MessageQueue::open(fresh, e, capacity);
        // On failure the old queue stays open and unchanged, and only the .new files are removed.
        if (!q || !q->restore(held)) {
            error = q ? QStringLiteral("cannot write ") + QFileInfo(fresh).fileName() : e.text;
            q.reset();
            RemoveWithSidecars(fresh);
            return nullptr;
        }
    }  // closed: one file, its journal folded in
    // The old queue is closed before its sidecars are removed below; from here a failure leaves
    // the caller with no queue.
    old.reset();
    // The journal at the path was the closed queue's, and what it held is carried over: a new
    // file must not take it up. A file put in the queue's place is kept aside.
    for (const char* s : QueueSidecars) ::unlink(QFile::encodeName(path + QLatin1String(s)).constData());
    movedAside.clear();
    // The old file, or whatever now has its name, is renamed aside with the tag replaced, and its
    // new name is returned in movedAside.
    if (Present(path)) {
        const auto moved = MoveQueueAside(path, QStringLiteral("replaced"), stamp, error);
        if (!moved) return nullptr;
        movedAside = *moved;
    }
    // The built file takes the freed path in one rename.
    if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0) {
        error = Text(std::strerror(errno));
        return nullptr;
    }
    QueueOpenError e;
    // Reopened at the real path, so its device and inode are those of the file now there.
    auto q = MessageQueue::open(path, e, capacity);
    if (!q) error = e.text;
    return q;
}

}  // namespace pelzo::station
