// The survey a window works on: the open survey file, its markers and calibrator checks, "mark
// now" as a point or as the begin and end of a stretch, and a calibrator check read from ten
// live seconds. While a recording runs, the survey lies beside its record file (same base name)
// and is saved after every change.
#pragma once

#include "assess/surveyfile.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace pelzo::assess {

// The survey beside a record file: same folder and base name, ending in .pzs.
QString SurveyBeside(const QString& recording);

// Puts the recording `file` into the survey at `surveyPath` with its size and hash as they are
// now: a new entry the first time, a new size and hash after (a live record file grows on,
// which the survey accepts later).
void TakeRecording(SurveyDoc& doc, const QString& surveyPath, const QString& recording);

// The mean of ten levels read one a second from the meter, as a calibrator check takes it.
class CalibrationReading {
public:
    static constexpr int Readings = 10;
    // Takes one level; true once the ten are in.
    bool take(double level);
    int count() const { return count_; }
    bool done() const { return count_ >= Readings; }
    // Rounded to a hundredth of a dB.
    double mean() const;

private:
    int count_ = 0;
    double sum_ = 0;
};

class SurveySession {
public:
    enum class Opened { Yes, Refused };
    // Reads the survey at `path`: one that does not load, or whose recordings changed or went
    // missing, is refused and left as it is; `problem` then names the file and what is wrong.
    // A recording that only grew is taken with its new size and hash.
    Opened open(const QString& path, QString& problem);
    // Writes the survey to `path`, which it then keeps; false when it cannot be written.
    bool saveAs(const QString& path);

    // A recording started (`recording` its record file) or stopped (empty). While one runs the
    // survey goes beside it unless one was opened or saved elsewhere, and takes the record file
    // in; the next recording begins a survey of its own beside its record file.
    void setLiveRecording(const QString& recording);
    const QString& liveRecording() const { return live_; }
    // The file the views hold when nothing records: a survey saved without it takes it in.
    void setViewsFile(const QString& file) { views_ = file; }

    const SurveyDoc& doc() const { return doc_; }
    const QString& path() const { return path_; }

    // The settings the figures are made with, from the window: the survey takes them at its
    // next save. With `save` (the user changed them) a survey already written beside a
    // running recording takes them at once; false when that save failed. A survey opened
    // afterwards brings its own settings.
    bool keepSettings(const EventRule& rule, const SurveySetup& setup, bool save);

    // Each change below is saved at once while recording; false when that save failed.
    bool addMark(StoredMark mark);
    bool removeMark(int id);
    bool addCheck(const StoredCheck& check);

    // "Mark now" at the second `t`: the first press sets a point, the next turns it into a
    // stretch up to the end of `t`.
    enum class MarkNow { PointSet, StretchEnded };
    MarkNow markNow(Stamp t, bool& saved);
    // The marker a "mark now" began and the next press ends.
    std::optional<int> openMark() const { return open_; }

private:
    // A change the survey file has not taken yet. It is made again on the file as it is when
    // it is written, so that what another program wrote meanwhile stays.
    struct Change {
        enum class Kind { AddMark, RemoveMark, EndMark, AddCheck } kind = Kind::AddMark;
        StoredMark mark;           // AddMark, with the id it has here
        int id = 0;                // RemoveMark, EndMark
        Stamp at;                  // EndMark: the latest second of the stretch
        StoredCheck check;         // AddCheck
    };
    // The marker ids this session gave, and those the file gave them when it was written.
    using IdMap = std::map<int, int>;
    static void Apply(SurveyDoc& doc, const Change& c, IdMap* ids);
    bool change(Change c);
    bool changed();
    // Puts the live recording (or, with `views`, the views' file) and the settings into `doc`.
    void complete(SurveyDoc& doc, const QString& path, bool views) const;
    // Writes the survey at `path` as one writer: the pending changes made on the file as it is
    // now, or a new file when there is none.
    bool edit(const QString& path, bool views);
    // Replaces whatever is at `path` with this survey.
    bool replace(const QString& path, bool views);
    SurveyDoc doc_;
    std::vector<Change> pending_;
    struct Settings {
        EventRule rule;
        SurveySetup setup;
    };
    std::optional<Settings> settings_;
    QString path_, live_, views_;
    std::optional<int> open_;
    bool besideLive_ = false;  // the path was taken beside a live record file
};

}  // namespace pelzo::assess
