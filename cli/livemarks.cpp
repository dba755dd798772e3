#include "cli/livemarks.h"

#include "assess/surveysession.h"
#include "cli/cli.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pelzo::cli {

namespace {

constexpr auto SaveEvery = std::chrono::seconds(1);
// What the reader still takes of the input once it is asked to stop.
constexpr int DrainReads = 16;

QString Told(const QString& what) { return QStringLiteral("pelzo live: ") + what; }

}  // namespace

// ---- standard input ---------------------------------------------------------------------------

LineReader::LineReader(int fd) : fd_(fd)
{
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { run(); });
}

LineReader::~LineReader()
{
    stop();
    for (int& fd : wake_)
        if (fd >= 0) ::close(fd);
}

void LineReader::stop()
{
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    room_.notify_all();
    if (wake_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
}

std::vector<QString> LineReader::take()
{
    std::vector<QString> taken;
    {
        std::lock_guard lock(m_);
        taken.assign(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
        lines_.clear();
        queuedBytes_ = 0;
    }
    room_.notify_all();
    return taken;
}

void LineReader::run()
{
    for (;;) {
        bool stopping;
        {
            std::lock_guard lock(m_);
            stopping = stopping_;
        }
        if (stopping) {
            // What the input holds right now is still taken; a writer that never stops is not
            // waited for.
            for (int i = 0; i < DrainReads; ++i) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN) || !readSome(true)) break;
            }
            return;
        }
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int ready = ::poll(p, wake_[0] >= 0 ? 2 : 1, wake_[0] >= 0 ? -1 : 100);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
        if (p[0].revents & POLLNVAL) return;  // no standard input at all
        if (!readSome(false)) return;
    }
}

// One read; false at the end of the input (or when it cannot be read any more).
bool LineReader::readSome(bool draining)
{
    char buf[65536];
    const ssize_t got = ::read(fd_, buf, sizeof buf);
    if (got > 0) {
        add(buf, got);
        return true;
    }
    // No data yet is not the end: a non-blocking input says EAGAIN, a signal EINTR.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return !draining || errno == EINTR;
    if (got < 0) Err(Told(QStringLiteral("cannot read standard input: %1; no more marks are read")
                              .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    // The end of the input: a last line without a newline counts; the recording goes on.
    if (!skipping_ && !line_.isEmpty()) push(std::exchange(line_, {}));
    line_.clear();
    skipping_ = false;
    return false;
}

void LineReader::add(const char* data, qsizetype n)
{
    while (n > 0) {
        const char* nl = static_cast<const char*>(std::memchr(data, '\n', size_t(n)));
        const qsizetype part = nl ? nl - data : n;
        if (!skipping_) {
            if (line_.size() + part > LineLimit) {
                Err(Told(QStringLiteral("a line longer than %1 bytes is refused and skipped").arg(LineLimit)));
                line_.clear();
                line_.squeeze();
                skipping_ = true;
            } else {
                line_.append(data, part);
            }
        }
        if (!nl) return;
        if (!skipping_) push(std::exchange(line_, {}));
        skipping_ = false;
        data += part + 1;
        n -= part + 1;
    }
}

void LineReader::push(QByteArray line)
{
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.isEmpty()) return;
    std::unique_lock lock(m_);
    // A flood waits for the lines before it to be taken; on the way out nothing waits.
    room_.wait(lock, [&] { return (lines_.size() < QueueLimit && queuedBytes_ < QueueBytes) || stopping_; });
    queuedBytes_ += line.size();
    lines_.push_back(text);
}

// ---- saving -----------------------------------------------------------------------------------

SurveySaver::SurveySaver(const QString& surveyPath, const QString& recording)
    : path_(surveyPath),
      recording_(recording),
      // The recording as the survey names it (relative to the survey); it is empty at this point.
      storedRecording_(assess::RecordingEntry(surveyPath, recording).value_or(assess::StoredRecording{}).path)
{
    thread_ = std::thread([this] { run(); });
}

SurveySaver::~SurveySaver() { finish(); }

void SurveySaver::hand(std::vector<LiveChange> changes)
{
    if (changes.empty()) return;
    {
        std::lock_guard lock(m_);
        handed_.insert(handed_.end(), std::make_move_iterator(changes.begin()), std::make_move_iterator(changes.end()));
    }
    wake_.notify_all();
}

bool SurveySaver::finish()
{
    {
        std::lock_guard lock(m_);
        finishing_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(m_);
    return allSaved_;
}

void SurveySaver::run()
{
    std::unique_lock lock(m_);
    for (;;) {
        wake_.wait(lock, [&] { return finishing_ || !handed_.empty() || !unsaved_.empty(); });
        // Changes that come within a second of the last save wait for the next one.
        wake_.wait_until(lock, lastSave_ + SaveEvery, [&] { return finishing_; });
        const bool last = finishing_;
        unsaved_.insert(unsaved_.end(), std::make_move_iterator(handed_.begin()), std::make_move_iterator(handed_.end()));
        handed_.clear();
        lock.unlock();
        const bool saved = save(unsaved_, last);
        lastSave_ = std::chrono::steady_clock::now();
        lock.lock();
        if (last) {
            allSaved_ = saved;
            return;
        }
    }
}

// Puts `changes` (and the record file's size and hash) into the survey; they are cleared once
// saved. On the last save a survey already written takes the record file as it ended.
bool SurveySaver::save(std::vector<LiveChange>& changes, bool last)
{
    if (refused_) {
        changes.clear();
        return false;
    }
    if (changes.empty() && !(last && created_)) return true;
    const std::optional<Digest> digest = digestRecording();
    std::map<int, assess::StoredMark> begun;
    std::vector<QString> told;
    auto change = [&](assess::SurveyDoc& doc) {
        begun = begun_;
        told.clear();
        const bool marked = applyTo(doc, changes, begun, told);
        const bool grown = digest && takeRecording(doc, *digest);
        return marked || grown;
    };
    if (!created_) {
        assess::SurveyDoc doc;
        change(doc);
        const WriteStatus w = assess::CreateSurvey(path_, doc);
        if (w.error == EEXIST) {
            Err(Told(QStringLiteral("the survey %1 was made by someone else meanwhile; it is left alone and no mark is kept")
                         .arg(path_)));
            refused_ = true;
            changes.clear();
            return false;
        }
        if (!w) {
            failed(QStringLiteral("cannot write the survey %1: %2").arg(path_, WriteErrorText(w)));
            return false;
        }
        created_ = true;
    } else {
        const assess::SurveyEditResult r = assess::EditSurvey(path_, change);
        if (!r.ok()) {
            failed(assess::SurveyEditText(path_, r));
            return false;
        }
    }
    if (!lastFailure_.isEmpty()) Err(Told(QStringLiteral("the survey %1 is written again; no mark is lost").arg(path_)));
    lastFailure_.clear();
    begun_ = std::move(begun);
    changes.clear();
    for (const QString& line : told) Err(Told(line));
    return true;
}

// Adds the markers and ends the stretches of `changes`; `begun` takes each stretch begun as it
// is saved, `told` what to say once the survey is saved. False when nothing changed.
bool SurveySaver::applyTo(assess::SurveyDoc& doc, const std::vector<LiveChange>& changes, std::map<int, assess::StoredMark>& begun,
                          std::vector<QString>& told) const
{
    bool changed = false;
    for (const LiveChange& c : changes) {
        if (c.kind == LiveChange::Kind::Add) {
            assess::StoredMark mark = c.mark;
            mark.id = doc.nextMarkId();
            doc.marks.push_back(mark);
            if (mark.end) begun[c.key] = mark;
            told.push_back(QStringLiteral("marker %1 %2").arg(mark.id).arg(mark.end ? QStringLiteral("begun") : QStringLiteral("set")));
            changed = true;
            continue;
        }
        const auto stretch = begun.find(c.key);
        if (stretch == begun.end()) continue;  // its marker was never saved: there is nothing to end
        // The id alone may have gone to another marker since ours was removed.
        const assess::StoredMark& ours = stretch->second;
        const auto it = std::find_if(doc.marks.begin(), doc.marks.end(), [&](const assess::StoredMark& m) {
            return m.id == ours.id && m.start == ours.start && m.category == ours.category && m.note == ours.note;
        });
        if (it == doc.marks.end()) {
            told.push_back(QStringLiteral("marker %1 was removed from the survey meanwhile; there is nothing to end").arg(ours.id));
            continue;
        }
        it->end = std::max(c.end, it->start + 1);
        told.push_back(QStringLiteral("marker %1 ended").arg(ours.id));
        changed = true;
    }
    return changed;
}

// The record file's entry with the size and hash `d`, made when the survey has none; false when
// it holds them already.
bool SurveySaver::takeRecording(assess::SurveyDoc& doc, const Digest& d) const
{
    const auto it = std::find_if(doc.recordings.begin(), doc.recordings.end(),
                                 [&](const assess::StoredRecording& r) { return r.path == storedRecording_; });
    if (it == doc.recordings.end()) {
        assess::StoredRecording r;
        r.path = storedRecording_;
        r.size = d.size;
        r.sha256 = d.sha256;
        doc.recordings.push_back(r);
        return true;
    }
    if (it->size == d.size && it->sha256 == d.sha256) return false;
    it->size = d.size;
    it->sha256 = d.sha256;
    return true;
}

// The record file's size and SHA-256 now. The recording only grows, so only the bytes it grew
// by since the last look are read; a file that became shorter is hashed anew.
std::optional<SurveySaver::Digest> SurveySaver::digestRecording()
{
    if (storedRecording_.isEmpty()) return std::nullopt;
    QFile f(recording_);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = f.size();
    if (size < hashed_) {
        hash_.reset();
        hashed_ = 0;
    }
    if (!f.seek(hashed_)) return std::nullopt;
    QByteArray buf(1 << 16, Qt::Uninitialized);
    while (hashed_ < size) {
        const qint64 got = f.read(buf.data(), std::min<qint64>(buf.size(), size - hashed_));
        if (got <= 0) break;
        hash_.addData(QByteArrayView(buf.constData(), got));
        hashed_ += got;
    }
    // The result is taken from a copy of the running state: more bytes can follow.
    return Digest{hashed_, hash_.result().toHex()};
}

void SurveySaver::failed(const QString& why)
{
    // A save that fails the same way each second is told once.
    if (why != lastFailure_) Err(Told(why) + QStringLiteral("; the marks are kept and saved again"));
    lastFailure_ = why;
}

// ---- the lines --------------------------------------------------------------------------------

LiveMarks::LiveMarks(const QString& recording, const QString& survey)
    : path_(survey), saver_(survey, recording), input_(STDIN_FILENO)
{
}

void LiveMarks::poll(const QDateTime& now)
{
    for (const QString& line : input_.take()) apply(line, now);
    saver_.hand(std::exchange(changes_, {}));
}

void LiveMarks::apply(const QString& line, const QDateTime& now)
{
    static const QRegularExpression words(QStringLiteral("^(\\S+)(?:\\s+(\\S+)(?:\\s+(.*))?)?$"));
    const auto m = words.match(line.trimmed());
    const QString command = m.captured(1), category = m.captured(2), note = m.captured(3).trimmed();
    const assess::Stamp t = assess::StampOfMoment(now);
    if (command == QLatin1String("end") && category.isEmpty()) {
        if (open_.empty()) {
            Err(QStringLiteral("pelzo live: 'end' without a stretch begun"));
            return;
        }
        LiveChange end;
        end.kind = LiveChange::Kind::End;
        end.key = open_.back();
        end.end = t;
        changes_.push_back(end);
        open_.pop_back();
        return;
    }
    const bool point = command == QLatin1String("mark");
    const bool stretch = command == QLatin1String("begin") || command == QLatin1String("begin-exclude");
    if (!point && !stretch) {
        Err(QStringLiteral("pelzo live: unknown line '%1'; give mark, begin or begin-exclude with a category and a note, or end")
                .arg(line));
        return;
    }
    if (!assess::IsMarkCategory(category)) {
        Err(QStringLiteral("pelzo live: unknown category '%1' in '%2'").arg(category, line));
        return;
    }
    LiveChange add;
    add.key = nextKey_++;
    add.mark.start = t;
    // A stretch begun holds its first second until it is ended.
    if (stretch) add.mark.end = t + 1;
    add.mark.category = category;
    add.mark.note = note;
    add.mark.exclude = command == QLatin1String("begin-exclude");
    changes_.push_back(add);
    if (stretch) open_.push_back(add.key);
}

bool LiveMarks::finish(const QDateTime& now)
{
    input_.stop();
    poll(now);
    while (!open_.empty()) apply(QStringLiteral("end"), now);
    saver_.hand(std::exchange(changes_, {}));
    return saver_.finish();
}

}  // namespace pelzo::cli
