// Marks typed while `pelzo live --record --marks` records: one command a line on standard
// input, kept in the survey beside the record file (same base name, .pzs), saved after every
// change.
#pragma once

#include "assess/surveysession.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace pelzo::cli {

class LiveMarks {
public:
    // The survey for the record file `recording`; nothing is written before the first mark.
    explicit LiveMarks(const QString& recording);
    const QString& surveyPath() const { return path_; }

    // Takes the lines that standard input holds by now, without waiting, at the moment `now`.
    void poll(const QDateTime& now);
    // Ends the stretches still open at `now` (the recording ends).
    void finish(const QDateTime& now);
    // One line of input: "mark CATEGORY [NOTE]", "begin CATEGORY [NOTE]",
    // "begin-exclude CATEGORY [NOTE]" or "end". Anything else is answered on standard error.
    void apply(const QString& line, const QDateTime& now);

private:
    void save();
    QString recording_, path_;
    assess::SurveyDoc doc_;
    std::vector<int> open_;  // ids of the stretches begun and not ended, the latest last
    QByteArray pending_;     // input after the last full line
    bool inputOpen_ = true;
};

}  // namespace pelzo::cli
