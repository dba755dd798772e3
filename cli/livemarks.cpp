#include "cli/livemarks.h"

#include "cli/cli.h"

#include <QRegularExpression>

#include <poll.h>
#include <unistd.h>

namespace pelzo::cli {

using assess::StampOfMoment;

LiveMarks::LiveMarks(const QString& recording) : recording_(recording), path_(assess::SurveyBeside(recording)) {}

void LiveMarks::poll(const QDateTime& now)
{
    while (inputOpen_) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return;
        char buf[4096];
        const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
        if (got <= 0) {
            // The end of the input: the recording goes on without marks.
            inputOpen_ = false;
            if (!pending_.isEmpty()) apply(QString::fromUtf8(pending_), now);
            pending_.clear();
            return;
        }
        pending_.append(buf, got);
        qsizetype nl;
        while ((nl = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(nl)).trimmed();
            pending_.remove(0, nl + 1);
            if (!line.isEmpty()) apply(line, now);
        }
    }
}

void LiveMarks::apply(const QString& line, const QDateTime& now)
{
    static const QRegularExpression words(QStringLiteral("^(\\S+)(?:\\s+(\\S+)(?:\\s+(.*))?)?$"));
    const auto m = words.match(line.trimmed());
    const QString command = m.captured(1), category = m.captured(2), note = m.captured(3).trimmed();
    const assess::Stamp t = StampOfMoment(now);
    if (command == QLatin1String("end") && category.isEmpty()) {
        if (open_.empty()) {
            Err(QStringLiteral("pelzo live: 'end' without a stretch begun"));
            return;
        }
        for (assess::StoredMark& mark : doc_.marks)
            if (mark.id == open_.back()) mark.end = std::max(t, mark.start + 1);
        Err(QStringLiteral("pelzo live: marker %1 ended").arg(open_.back()));
        open_.pop_back();
        save();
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
    assess::StoredMark mark;
    mark.id = doc_.nextMarkId();
    mark.start = t;
    // A stretch begun holds its first second until it is ended.
    if (stretch) mark.end = t + 1;
    mark.category = category;
    mark.note = note;
    mark.exclude = command == QLatin1String("begin-exclude");
    doc_.marks.push_back(mark);
    if (stretch) open_.push_back(mark.id);
    Err(QStringLiteral("pelzo live: marker %1 %2").arg(mark.id).arg(stretch ? QStringLiteral("begun") : QStringLiteral("set")));
    save();
}

void LiveMarks::finish(const QDateTime& now)
{
    poll(now);
    while (!open_.empty()) apply(QStringLiteral("end"), now);
}

void LiveMarks::save()
{
    // The recording as it is now; it grows on, which the survey accepts later.
    assess::TakeRecording(doc_, path_, recording_);
    if (!assess::SaveSurvey(path_, doc_)) Err(QStringLiteral("pelzo live: cannot write the survey ") + path_);
}

}  // namespace pelzo::cli
