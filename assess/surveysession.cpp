#include "assess/surveysession.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace pelzo::assess {

Stamp StampOfMoment(const QDateTime& t)
{
    return StampOf(t.date().toJulianDay(), t.time().msecsSinceStartOfDay() / 1000);
}

QString SurveyBeside(const QString& recording)
{
    const QFileInfo info(recording);
    return info.dir().filePath(info.completeBaseName() + QLatin1String(SurveyExt));
}

void TakeRecording(SurveyDoc& doc, const QString& surveyPath, const QString& recording)
{
    const auto entry = RecordingEntry(surveyPath, recording);
    if (!entry) return;
    for (StoredRecording& r : doc.recordings) {
        if (r.path != entry->path) continue;
        r.size = entry->size;
        r.sha256 = entry->sha256;
        return;
    }
    doc.recordings.push_back(*entry);
}

bool CalibrationReading::take(double level)
{
    if (done()) return true;
    sum_ += level;
    ++count_;
    return done();
}

double CalibrationReading::mean() const
{
    if (count_ == 0) return 0;
    return std::round(sum_ / count_ * 100) / 100;
}

SurveySession::Opened SurveySession::open(const QString& path, QString& problem)
{
    SurveyDoc doc;
    const SurveyStatus st = LoadSurvey(path, doc);
    if (!st.ok()) {
        problem = SurveyStatusText(path, st);
        return Opened::Refused;
    }
    bool grown = false;
    if (const auto refused = CheckRecordings(path, doc, grown)) {
        problem = RecordingRefusalText(path, doc, *refused);
        return Opened::Refused;
    }
    // A recording that only grew is a live one: the survey takes its new size and hash. When
    // that cannot be written the survey still opens; its next save carries them.
    if (grown) SaveSurvey(path, doc);
    doc_ = std::move(doc);
    path_ = path;
    besideLive_ = false;
    open_.reset();
    settings_.reset();
    if (!live_.isEmpty()) changed();
    return Opened::Yes;
}

bool SurveySession::saveAs(const QString& path)
{
    if (!live_.isEmpty()) {
        TakeRecording(doc_, path, live_);
    } else if (const auto entry = views_.isEmpty() ? std::nullopt : RecordingEntry(path, views_)) {
        // The markers were set over the views' file; an entry it has already stays as it was.
        const bool known = std::any_of(doc_.recordings.begin(), doc_.recordings.end(),
                                       [&](const StoredRecording& r) { return r.path == entry->path; });
        if (!known) doc_.recordings.push_back(*entry);
    }
    if (!write(path)) return false;
    path_ = path;
    besideLive_ = false;
    return true;
}

void SurveySession::setLiveRecording(const QString& recording)
{
    live_ = recording;
    open_.reset();
    if (live_.isEmpty()) return;
    // A survey begun beside an earlier recording stays with it; the new one begins its own.
    if (besideLive_) {
        doc_ = {};
        path_.clear();
    }
    if (path_.isEmpty()) {
        path_ = SurveyBeside(live_);
        besideLive_ = true;
    }
}

bool SurveySession::changed()
{
    if (live_.isEmpty() || path_.isEmpty()) return true;
    TakeRecording(doc_, path_, live_);
    return write(path_);
}

bool SurveySession::write(const QString& path)
{
    if (settings_) KeepSettings(doc_.settings, settings_->rule, settings_->setup);
    return SaveSurvey(path, doc_);
}

bool SurveySession::keepSettings(const EventRule& rule, const SurveySetup& setup, bool save)
{
    settings_ = Settings{rule, setup};
    // A setting alone does not begin a survey file; one already written takes it at once.
    return save && !path_.isEmpty() && QFileInfo::exists(path_) ? changed() : true;
}

bool SurveySession::addMark(StoredMark mark)
{
    mark.id = doc_.nextMarkId();
    doc_.marks.push_back(std::move(mark));
    return changed();
}

bool SurveySession::removeMark(int id)
{
    const auto it = std::find_if(doc_.marks.begin(), doc_.marks.end(), [&](const StoredMark& m) { return m.id == id; });
    if (it == doc_.marks.end()) return true;
    doc_.marks.erase(it);
    if (open_ == id) open_.reset();
    return changed();
}

bool SurveySession::addCheck(const StoredCheck& check)
{
    doc_.checks.push_back(check);
    return changed();
}

SurveySession::MarkNow SurveySession::markNow(Stamp t, bool& saved)
{
    if (open_) {
        for (StoredMark& m : doc_.marks) {
            if (m.id != *open_) continue;
            m.end = std::max(t + 1, m.start + 1);
            if (*m.end == m.start + 1) m.end.reset();  // pressed twice in one second: a point
        }
        open_.reset();
        saved = changed();
        return MarkNow::StretchEnded;
    }
    StoredMark m;
    m.start = t;
    m.category = QStringLiteral("other");
    saved = addMark(m);
    open_ = doc_.marks.back().id;
    return MarkNow::PointSet;
}

}  // namespace pelzo::assess
