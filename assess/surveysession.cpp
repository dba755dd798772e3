#include "assess/surveysession.h"

#include "assess/report.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace pelzo::assess {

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
    // A recording that only grew is a live one: the survey takes its new size and hash, on the
    // file as it is under the lock. When that cannot be written the survey still opens; its
    // next save carries them.
    if (grown) {
        SurveyDoc fresh;
        const SurveyEditResult r = EditSurvey(path, [&](SurveyDoc& now) {
            bool taken = false;
            if (CheckRecordings(path, now, taken)) return false;
            fresh = now;
            return taken;
        });
        if (r.edit == SurveyEdit::Saved) doc = std::move(fresh);
    }
    doc_ = std::move(doc);
    pending_.clear();
    path_ = path;
    besideLive_ = false;
    open_.reset();
    settings_.reset();
    if (!live_.isEmpty()) changed();
    return Opened::Yes;
}

bool SurveySession::saveAs(const QString& path)
{
    // The survey's own file takes the changes on what it holds now; another file is replaced.
    const bool own = !path_.isEmpty() && QFileInfo::exists(path) && SameFile(path, path_);
    if (!(own ? edit(path, true) : replace(path, true))) return false;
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
        pending_.clear();
        path_.clear();
    }
    if (path_.isEmpty()) {
        path_ = SurveyBeside(live_);
        besideLive_ = true;
    }
}

void SurveySession::Apply(SurveyDoc& doc, const Change& c, IdMap* ids)
{
    // An id this session gave is the one the file gave it.
    int id = c.id;
    if (ids) {
        if (const auto it = ids->find(id); it != ids->end()) id = it->second;
    }
    const auto mark = std::find_if(doc.marks.begin(), doc.marks.end(), [&](const StoredMark& m) { return m.id == id; });
    switch (c.kind) {
    case Change::Kind::AddMark: {
        StoredMark m = c.mark;
        if (ids) {
            m.id = doc.nextMarkId();
            (*ids)[c.mark.id] = m.id;
        }
        doc.marks.push_back(std::move(m));
        return;
    }
    case Change::Kind::RemoveMark:
        if (mark != doc.marks.end()) doc.marks.erase(mark);
        return;
    case Change::Kind::EndMark:
        if (mark == doc.marks.end()) return;
        mark->end = std::max(c.at + 1, mark->start + 1);
        if (*mark->end == mark->start + 1) mark->end.reset();  // pressed twice in one second: a point
        return;
    case Change::Kind::AddCheck: doc.checks.push_back(c.check); return;
    }
}

bool SurveySession::change(Change c)
{
    Apply(doc_, c, nullptr);
    pending_.push_back(std::move(c));
    return changed();
}

bool SurveySession::changed()
{
    if (live_.isEmpty() || path_.isEmpty()) return true;
    return edit(path_, false);
}

void SurveySession::complete(SurveyDoc& doc, const QString& path, bool views) const
{
    if (!live_.isEmpty()) {
        TakeRecording(doc, path, live_);
    } else if (const auto entry = views && !views_.isEmpty() ? RecordingEntry(path, views_) : std::nullopt) {
        // The markers were set over the views' file; an entry it has already stays as it was.
        const bool known = std::any_of(doc.recordings.begin(), doc.recordings.end(),
                                       [&](const StoredRecording& r) { return r.path == entry->path; });
        if (!known) doc.recordings.push_back(*entry);
    }
    if (settings_) KeepSettings(doc.settings, settings_->rule, settings_->setup);
}

bool SurveySession::edit(const QString& path, bool views)
{
    // A try again when the file comes or goes between the look and the write.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!QFileInfo::exists(WriteTarget(path))) {
            SurveyDoc made = doc_;
            complete(made, path, views);
            const WriteStatus w = CreateSurvey(path, made);
            if (w) {
                doc_ = std::move(made);
                pending_.clear();
                return true;
            }
            if (w.error != EEXIST) return false;
            continue;
        }
        IdMap ids;
        SurveyDoc fresh;
        const SurveyEditResult r = EditSurvey(path, [&](SurveyDoc& now) {
            ids.clear();
            for (const Change& c : pending_) Apply(now, c, &ids);
            complete(now, path, views);
            fresh = now;
            return true;
        });
        if (r.edit == SurveyEdit::Saved) {
            doc_ = std::move(fresh);
            pending_.clear();
            if (open_) {
                if (const auto it = ids.find(*open_); it != ids.end()) open_ = it->second;
                const bool there = std::any_of(doc_.marks.begin(), doc_.marks.end(), [&](const StoredMark& m) { return m.id == *open_; });
                if (!there) open_.reset();  // removed by another program meanwhile
            }
            return true;
        }
        if (r.edit != SurveyEdit::NotLoaded || QFileInfo::exists(WriteTarget(path))) return false;
    }
    return false;
}

bool SurveySession::replace(const QString& path, bool views)
{
    complete(doc_, path, views);
    if (!SaveSurvey(path, doc_)) return false;
    pending_.clear();
    return true;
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
    Change c;
    c.mark = std::move(mark);
    return change(std::move(c));
}

bool SurveySession::removeMark(int id)
{
    const bool known = std::any_of(doc_.marks.begin(), doc_.marks.end(), [&](const StoredMark& m) { return m.id == id; });
    if (!known) return true;
    if (open_ == id) open_.reset();
    Change c;
    c.kind = Change::Kind::RemoveMark;
    c.id = id;
    return change(std::move(c));
}

bool SurveySession::addCheck(const StoredCheck& check)
{
    Change c;
    c.kind = Change::Kind::AddCheck;
    c.check = check;
    return change(std::move(c));
}

SurveySession::MarkNow SurveySession::markNow(Stamp t, bool& saved)
{
    if (open_) {
        Change c;
        c.kind = Change::Kind::EndMark;
        c.id = *open_;
        c.at = t;
        open_.reset();
        saved = change(std::move(c));
        return MarkNow::StretchEnded;
    }
    StoredMark m;
    m.start = t;
    m.category = QStringLiteral("other");
    // The marker the next press ends; the file may give it another id when it is written.
    open_ = doc_.nextMarkId();
    saved = addMark(m);
    return MarkNow::PointSet;
}

}  // namespace pelzo::assess
