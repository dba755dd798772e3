// Marks typed while `pelzo live --record --marks` records: one command a line on standard
// input, kept in the survey beside the record file (same base name, .pzs). Nothing of it runs
// on the recording's tick but the reading of a few queued lines: standard input is read on a
// thread of its own, and the survey is saved on another, at most once a second, as one writer
// among others (a marker added by hand meanwhile stays, and ids come from the survey as it is).
#pragma once

#include "assess/surveyfile.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pelzo::cli {

// The lines of a file descriptor (standard input), read on a thread of their own so that a
// flood, a pause or an endless line never holds up the caller. A line longer than LineLimit
// bytes is refused (one line on standard error) and skipped up to its newline without being
// kept. At most QueueLimit lines (QueueBytes) wait to be taken; the reader waits for room
// beyond that.
class LineReader {
public:
    static constexpr qsizetype LineLimit = 4096;
    static constexpr size_t QueueLimit = 4096;
    static constexpr qsizetype QueueBytes = 1 << 20;

    explicit LineReader(int fd);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The lines read so far, oldest first (a last one without a newline once the input ended).
    std::vector<QString> take();
    // Stops reading: what the input holds by now is still read (a little of it at most), the
    // rest is left. Returns once the reader is gone.
    void stop();

private:
    void run();
    bool readSome(bool draining);
    void add(const char* data, qsizetype n);
    void push(QByteArray line);

    const int fd_;
    int wake_[2] = {-1, -1};  // a pipe whose write end wakes the reader from its wait
    QByteArray line_;         // the line under way, never more than LineLimit bytes
    bool skipping_ = false;   // inside a refused line, up to its newline
    std::mutex m_;
    std::condition_variable room_;
    std::deque<QString> lines_;
    qsizetype queuedBytes_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// One change a live mark line makes to the survey. A marker gets its id only when it is
// saved, from the survey as it is then; until then `key` names it.
struct LiveChange {
    enum class Kind { Add, End } kind = Kind::Add;
    int key = 0;
    assess::StoredMark mark;  // Add: the marker without its id
    assess::Stamp end;        // End: the end of the stretch begun as `key`
};

// Saves live changes into the survey on a thread of its own: the first time by creating it (a
// survey made there meanwhile by someone else is left alone), then by editing the survey as it
// is on disk under its lock. Changes handed over within a second go in one save; a failed save
// is told and tried again a second later, its changes kept. Each save also takes the record
// file's current size and SHA-256, hashing only what it grew by since the last save.
class SurveySaver {
public:
    SurveySaver(const QString& surveyPath, const QString& recording);
    ~SurveySaver();
    SurveySaver(const SurveySaver&) = delete;
    SurveySaver& operator=(const SurveySaver&) = delete;

    void hand(std::vector<LiveChange> changes);
    // Saves everything handed over, and the record file as it is now; returns once done. False
    // (after telling why) when something could not be saved.
    bool finish();

private:
    struct Digest {
        qint64 size = 0;
        QByteArray sha256;  // hex
    };
    void run();
    bool save(std::vector<LiveChange>& changes, bool last);
    bool applyTo(assess::SurveyDoc& doc, const std::vector<LiveChange>& changes, std::map<int, assess::StoredMark>& begun,
                 std::vector<QString>& told) const;
    bool takeRecording(assess::SurveyDoc& doc, const Digest& d) const;
    std::optional<Digest> digestRecording();
    void failed(const QString& why);

    const QString path_, recording_, storedRecording_;
    // Shared with the thread that hands changes over.
    std::mutex m_;
    std::condition_variable wake_;
    std::vector<LiveChange> handed_;
    bool finishing_ = false, allSaved_ = true;
    // The saver's own.
    std::vector<LiveChange> unsaved_;
    std::map<int, assess::StoredMark> begun_;  // key -> the stretch begun as saved, with its id
    bool created_ = false;
    bool refused_ = false;  // a survey of that name was made by someone else: none is written
    QString lastFailure_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    qint64 hashed_ = 0;
    std::chrono::steady_clock::time_point lastSave_{};
    std::thread thread_;
};

class LiveMarks {
public:
    // Marks for the record file `recording`, kept in the survey `survey`, which must not exist
    // yet: nothing is written before the first mark.
    LiveMarks(const QString& recording, const QString& survey);
    const QString& surveyPath() const { return path_; }

    // Takes the lines standard input brought by now, without waiting, at the moment `now`.
    void poll(const QDateTime& now);
    // Ends the stretches still open at `now` (the recording ends) and saves everything; false
    // (told on standard error) when the survey could not take it all.
    bool finish(const QDateTime& now);
    // One line of input: "mark CATEGORY [NOTE]", "begin CATEGORY [NOTE]",
    // "begin-exclude CATEGORY [NOTE]" or "end". Anything else is answered on standard error.
    void apply(const QString& line, const QDateTime& now);

private:
    QString path_;
    SurveySaver saver_;
    LineReader input_;
    std::vector<LiveChange> changes_;  // of the lines being taken
    std::vector<int> open_;            // keys of the stretches begun and not ended, the latest last
    int nextKey_ = 1;
};

}  // namespace pelzo::cli
