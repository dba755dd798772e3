// The survey file (NAME.pzs): one JSON file that ties recordings to what a person said about
// them: the site, the operator and the instrument, the recordings (path relative to the survey,
// size and SHA-256), the markers, the calibrator checks and the report's settings. A recording is
// never changed by it. Keys this program does not know are kept when it saves.
#pragma once

#include "assess/survey.h"
#include "core/atomicfile.h"
#include "core/filelock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace pelzo::assess {

inline constexpr char SurveyFormatName[] = "pelzo-survey";
inline constexpr int SurveyFormatVersion = 1;
inline constexpr char SurveyExt[] = ".pzs";

// A survey file is known by its name ending in .pzs, in any case (S.PZS too), as record files are
// known by theirs.
bool IsSurveyPath(const QString& path);

// The context of the survey's readable texts for translation.
class SurveyText {
    Q_DECLARE_TR_FUNCTIONS(SurveyText)
};

// A category key in the program's language ("交通" / "Traffic"); an unknown key as it is.
QString CategoryText(const QString& key);

struct StoredRecording {
    QString path;  // relative to the survey's folder, with '/'
    qint64 size = 0;
    QByteArray sha256;  // hex
    QJsonObject extra;  // keys not known here
};

struct StoredMark : Mark {
    QJsonObject extra;
};

struct StoredCheck : CalibrationCheck {
    QJsonObject extra;
};

struct StoredSettings {
    std::optional<double> threshold;
    std::optional<int> minSeconds;
    std::optional<int> intervalMinutes;
    std::optional<PeriodStarts> periods;
    Limits limits;
    QJsonObject extra, limitsExtra;
};

// The settings put over `rule` and `setup`: each one the survey holds replaces the one given;
// the limits are the survey's (none when it holds none).
void ApplySettings(const StoredSettings& s, EventRule& rule, SurveySetup& setup);
// Stores `rule` and `setup` in `s`, every one of them; keys not known here stay.
void KeepSettings(StoredSettings& s, const EventRule& rule, const SurveySetup& setup);

struct SurveyDoc {
    QString site, operatorName, instrument;
    std::vector<StoredRecording> recordings;
    std::vector<StoredMark> marks;
    std::vector<StoredCheck> checks;
    StoredSettings settings;
    QJsonObject extra;

    int nextMarkId() const;
    // Markers, exclusions and checks for the figures; markers in time order.
    SurveyNotes notes() const;
    // The markers in time order (start, then id).
    std::vector<StoredMark> marksInOrder() const;
};

enum class SurveyLoad { Loaded, Unreadable, Damaged, NotSurvey, Newer };
struct SurveyStatus {
    SurveyLoad load = SurveyLoad::Loaded;
    int line = 0, column = 0;  // of a syntax error, from 1
    QString where;             // the member that is wrong ("markers[2].start") or the parser's words
    int version = 0;           // of a newer file
    bool ok() const { return load == SurveyLoad::Loaded; }
};

// Reads the survey at `path` into `doc`.
SurveyStatus LoadSurvey(const QString& path, SurveyDoc& doc);
// One line naming the file and what is wrong with it.
QString SurveyStatusText(const QString& path, const SurveyStatus& s);

// The file's bytes: the format name and the version first, then the known members, then the
// unknown ones.
QByteArray SurveyBytes(const SurveyDoc& doc);
// Writes the survey whole or not at all (a temporary file beside it, synced, renamed), as the one
// writer of the moment: it waits for another writer to finish first.
bool SaveSurvey(const QString& path, const SurveyDoc& doc);

// ---- changing a survey that others change too ---------------------------------------------

enum class SurveyEdit {
    Saved,      // changed and written
    Left,       // the change found nothing to do; the file is as it was
    Busy,       // another writer held the survey for the whole wait; nothing changed
    NotLoaded,  // the file is missing or does not load (see load)
    NotSaved,   // the new file could not be written (see write); the old one is as it was
};
struct SurveyEditResult {
    SurveyEdit edit = SurveyEdit::Saved;
    SurveyStatus load;
    WriteStatus write;
    bool ok() const { return edit == SurveyEdit::Saved || edit == SurveyEdit::Left; }
};

// Changes the survey at `path` as one writer: takes its lock, loads it as it is now, lets
// `change` change it (false: nothing to do) and writes it before letting go, so a change made by
// another process in the meantime is never lost.
SurveyEditResult EditSurvey(const QString& path, const std::function<bool(SurveyDoc&)>& change,
                            std::chrono::milliseconds wait = WriterWait);
// One line naming the survey and why an edit did not happen.
QString SurveyEditText(const QString& path, const SurveyEditResult& r);
// Why the survey at `path` was not written, in one line: read-only, or the reason of `write`
// ("No space left on device").
QString SurveyWriteText(const QString& path, const WriteStatus& write);

// Writes a new survey at `path`; a survey there already, even one made a moment ago by another
// process, is left alone (EEXIST).
WriteStatus CreateSurvey(const QString& path, const SurveyDoc& doc);

// ---- recordings -----------------------------------------------------------------------------

// Recording paths are relative to the folder of the survey file itself: a survey reached through
// a symbolic link (to the file or to a folder on the way) names them from where it really lies.
QDir SurveyFolder(const QString& surveyPath);
// The recording of `stored` as the survey at `surveyPath` names it.
QString RecordingPath(const QString& surveyPath, const StoredRecording& stored);
// A recording entry for `file`, with its path relative to the survey's folder; nothing when the
// file cannot be read.
std::optional<StoredRecording> RecordingEntry(const QString& surveyPath, const QString& file);

enum class RecordingState { Same, Grown, Changed, Missing };
// Compares the recording with its entry. A recording that only grew (its first bytes hash as
// before) is a live recording: the entry then takes its new size and hash.
RecordingState CheckRecording(const QString& surveyPath, StoredRecording& stored);

struct RecordingRefusal {
    size_t index = 0;
    RecordingState state = RecordingState::Changed;
};
// Checks every recording; the first that changed or is missing. `grown` tells whether an entry
// took a new size and hash.
std::optional<RecordingRefusal> CheckRecordings(const QString& surveyPath, SurveyDoc& doc, bool& grown);
// One line naming the recording and what happened to it.
QString RecordingRefusalText(const QString& surveyPath, const SurveyDoc& doc, const RecordingRefusal& r);

}  // namespace pelzo::assess
