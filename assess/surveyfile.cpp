/*
 * Reads, checks and writes the survey file, and checks its recordings. Loading goes from the raw
 * bytes through Qt's JSON parser into ReadDoc, where one Reader per object takes each known member
 * and keeps the rest as `extra`. All the Readers of one load share a single error string that
 * keeps only the first wrong member, so a damaged file still loads as far as it can. Writing puts
 * the known values over each kept `extra`, so unknown keys come back out unchanged. EditSurvey
 * holds the file lock across load, change and write, and CheckRecording hashes a recording's first
 * `size` bytes to tell a file that only grew from one that changed.
 */
#include "assess/surveyfile.h"

#include "core/atomicfile.h"
#include "core/json.h"
#include "core/texts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace pelzo::assess {

// Maps a category key to its text in the program's language; QT_TRANSLATE_NOOP only marks each
// literal for extraction, and the translation happens at lookup through SurveyText::tr.
QString CategoryText(const QString& key)
{
    static const struct {
        const char* key;
        const char* text;
    } texts[] = {
        {"traffic", QT_TRANSLATE_NOOP("SurveyText", "交通")},
        {"aircraft", QT_TRANSLATE_NOOP("SurveyText", "飞机")},
        {"rail", QT_TRANSLATE_NOOP("SurveyText", "铁路")},
        {"industry", QT_TRANSLATE_NOOP("SurveyText", "工业")},
        {"construction", QT_TRANSLATE_NOOP("SurveyText", "施工")},
        {"music", QT_TRANSLATE_NOOP("SurveyText", "音乐")},
        {"voices", QT_TRANSLATE_NOOP("SurveyText", "人声")},
        {"animals", QT_TRANSLATE_NOOP("SurveyText", "动物")},
        {"weather", QT_TRANSLATE_NOOP("SurveyText", "天气")},
        {"calibration", QT_TRANSLATE_NOOP("SurveyText", "校准")},
        {"other", QT_TRANSLATE_NOOP("SurveyText", "其他")},
    };
    // A linear search is enough for eleven keys; a key not in the table comes back unchanged, so a
    // category from a newer file still shows as its key.
    for (const auto& t : texts)
        if (key == QLatin1String(t.key)) return SurveyText::tr(t.text);
    return key;
}

bool IsSurveyPath(const QString& path)
{
    // Compares the last characters of `path` with SurveyExt, folding A to Z to lower case, e.g.
    // "S.PZS" ends in ".PZS", which folds to ".pzs" and matches.
    const QLatin1String ext(SurveyExt);
    // A path shorter than the extension cannot end in it; this also keeps `right()` within the
    // string.
    if (path.size() < ext.size()) return false;
    const QStringView tail = QStringView(path).right(ext.size());
    for (qsizetype i = 0; i < ext.size(); ++i) {
        char16_t ch = tail[i].unicode();
        if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch + 32);  // ASCII only, as record kinds are compared
        if (ch != char16_t(ext[i].unicode())) return false;
    }
    return true;
}

// Usually the highest id plus one, so ids only grow; with no markers at all it gives 1.
int SurveyDoc::nextMarkId() const
{
    int id = 0;
    for (const StoredMark& m : marks) id = std::max(id, m.id);
    // Adding one to the largest int would overflow, so that case goes to the search below.
    if (id < std::numeric_limits<int>::max()) return id + 1;
    // The highest id is taken: the smallest one free (a survey cannot hold 2^31 markers).
    std::vector<int> used;
    used.reserve(marks.size());
    // Ids of 0 or less are never handed out and are left out of the search.
    for (const StoredMark& m : marks)
        if (m.id > 0) used.push_back(m.id);
    std::sort(used.begin(), used.end());
    int free = 1;
    // Walks the sorted ids, e.g. {1, 2, 4, INT_MAX}: `free` goes 1, 2, 3, then 4 > 3 stops it and
    // 3 is returned; a duplicate id is smaller than `free` by then and is passed over.
    for (const int u : used) {
        if (u > free) break;
        if (u == free) ++free;
    }
    return free;
}

std::vector<StoredMark> SurveyDoc::marksInOrder() const
{
    std::vector<StoredMark> ordered = marks;
    // Orders by start, then id; being stable, it keeps file order for markers equal in both.
    std::stable_sort(ordered.begin(), ordered.end(), [](const StoredMark& a, const StoredMark& b) {
        return a.start != b.start ? a.start < b.start : a.id < b.id;
    });
    return ordered;
}

SurveyNotes SurveyDoc::notes() const
{
    // The marks come from marksInOrder, so the figures see them by time and not in file order.
    SurveyNotes n{site, operatorName, instrument, {}, {}};
    for (const StoredMark& m : marksInOrder()) n.marks.push_back(m);
    for (const StoredCheck& c : checks) n.checks.push_back(c);
    return n;
}

// ---- reading --------------------------------------------------------------------------------

namespace {

// The member names of the file, shared by reading and writing so the two always agree.
const QLatin1String KFormat("format"), KVersion("version"), KSite("site"), KOperator("operator"),
    KInstrument("instrument"), KRecordings("recordings"), KMarkers("markers"), KCalibration("calibration"),
    KSettings("settings"), KPath("path"), KSize("size"), KSha("sha256"), KId("id"), KStart("start"), KEnd("end"),
    KCategory("category"), KNote("note"), KExclude("exclude"), KReference("reference"), KMeasured("measured"),
    KWhen("when"), KSide("side"), KSource("source"), KThreshold("threshold"), KMinSeconds("min_seconds"),
    KInterval("interval_minutes"), KPeriods("periods"), KLimits("limits");

// Reads members of one object, remembering the first one that is wrong; what it does not read
// stays as the unknown rest.
class Reader {
public:
    // `error` is held by reference: every Reader of one load writes to the same string.
    Reader(QJsonObject o, QString where, QString& error) : o_(std::move(o)), where_(std::move(where)), error_(error) {}

    // True only for a member that is there and not null, which is the same test the readers below
    // use for absence.
    bool has(QLatin1String key) const { return o_.contains(key) && !o_.value(key).isNull(); }
    QString text(QLatin1String key)
    {
        // take() removes the member, so whatever is never asked for is left in rest() as the
        // unknown members.
        const QJsonValue v = take(key);
        if (v.isUndefined() || v.isNull()) return {};
        // A member that is not a string is marked wrong, and toString() then gives an empty text,
        // so reading goes on.
        if (!v.isString()) wrong(key, "a text");
        return v.toString();
    }
    std::optional<double> number(QLatin1String key, bool required = false)
    {
        const QJsonValue v = take(key);
        // Null counts as absent, so an optional value that was written as null reads back as
        // nothing.
        if (v.isUndefined() || v.isNull()) {
            if (required) wrong(key, "a number");
            return std::nullopt;
        }
        // Non-finite values are refused even though they arrive as doubles, so later arithmetic
        // only sees real numbers.
        if (!v.isDouble() || !std::isfinite(v.toDouble())) {
            wrong(key, "a number");
            return std::nullopt;
        }
        return v.toDouble();
    }
    // A level by the one rule for given levels (IsGivenLevel).
    std::optional<double> level(QLatin1String key, bool required = false)
    {
        const auto v = number(key, required);
        if (v && !IsGivenLevel(*v)) {
            wrong(key, "a level from -100 to 300 dB");
            return std::nullopt;
        }
        return v;
    }
    std::optional<int> whole(QLatin1String key, bool required = false)
    {
        const auto v = number(key, required);
        if (!v) return std::nullopt;
        // 2.5 is refused here; 3.0 passes and becomes 3.
        if (*v != std::floor(*v)) {
            wrong(key, "a whole number");
            return std::nullopt;
        }
        // The range test comes after the whole-number test, so a value like 1e12 is reported as
        // out of range rather than as a fraction.
        if (*v < double(std::numeric_limits<int>::min()) || *v > double(std::numeric_limits<int>::max())) {
            wrong(key, "a whole number from -2147483648 to 2147483647");
            return std::nullopt;
        }
        return int(*v);
    }
    bool flag(QLatin1String key)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined() || v.isNull()) return false;
        // A non-boolean member is reported, and toBool() then reads it as false.
        if (!v.isBool()) wrong(key, "true or false");
        return v.toBool();
    }
    std::optional<Stamp> time(QLatin1String key, bool required)
    {
        const QJsonValue v = take(key);
        // A required time that is absent or null is not returned early; it goes to StampFromIso
        // and is reported there if it is no time.
        if ((v.isUndefined() || v.isNull()) && !required) return std::nullopt;
        const auto t = StampFromIso(v.toString());
        if (!t) wrong(key, "a time such as 2026-03-04T23:15:00+01:00");
        return t;
    }
    QJsonArray array(QLatin1String key)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined() || v.isNull()) return {};
        if (!v.isArray()) wrong(key, "a list");
        return v.toArray();
    }
    QJsonObject object(QLatin1String key)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined() || v.isNull()) return {};
        if (!v.isObject()) wrong(key, "an object");
        return v.toObject();
    }
    // Builds the dotted path used in messages, e.g. where "markers[2]" and key "start" give
    // "markers[2].start".
    QString at(QLatin1String key) const { return where_.isEmpty() ? QString(key) : where_ + u'.' + key; }
    void wrong(QLatin1String key, const char* want)
    {
        // Only the first wrong member is kept, so the message points at the earliest problem in
        // reading order.
        if (error_.isEmpty()) error_ = at(key) + QStringLiteral(" is not ") + QLatin1String(want);
    }
    const QJsonObject& rest() const { return o_; }

private:
    // Reading a member also removes it, which is what turns rest() into exactly the members that
    // were not read.
    QJsonValue take(QLatin1String key)
    {
        const QJsonValue v = o_.value(key);
        o_.remove(key);
        return v;
    }
    QJsonObject o_;
    QString where_;
    QString& error_;
};

// A list element that is not an object is reported as "markers[3] is not an object" and read as an
// empty object; its missing required members then cannot displace that first error.
QJsonObject Element(const QJsonArray& a, qsizetype i, const QString& where, QString& error)
{
    if (!a[i].isObject() && error.isEmpty()) error = QStringLiteral("%1[%2] is not an object").arg(where).arg(i);
    return a[i].toObject();
}

// Reads the settings object; each value stays empty when absent, so ApplySettings later leaves the
// program's own value in place.
void ReadSettings(const QJsonObject& o, StoredSettings& s, QString& error)
{
    Reader r(o, KSettings, error);
    s.threshold = r.level(KThreshold);
    s.minSeconds = r.whole(KMinSeconds);
    // A minimum of 0 or less is reported, yet the value is still stored in `s`.
    if (s.minSeconds && *s.minSeconds < 1) r.wrong(KMinSeconds, "1 or more");
    s.intervalMinutes = r.whole(KInterval);
    if (s.intervalMinutes && !IsIntervalMinutes(*s.intervalMinutes)) r.wrong(KInterval, "1, 5, 10, 15, 30 or 60");
    const QJsonArray p = r.array(KPeriods);
    if (!p.isEmpty()) {
        // Entries that are not whole numbers become -1 before valid() sees them, and an entry past
        // the end of a short list is taken as -1.
        const PeriodStarts starts{p[0].toInt(-1), p.size() > 1 ? p[1].toInt(-1) : -1, p.size() > 2 ? p[2].toInt(-1) : -1};
        // Exactly three entries are needed; a valid triple inside a list of four is still refused.
        if (p.size() != 3 || !starts.valid()) {
            r.wrong(KPeriods, "three start hours of day, evening and night");
        } else {
            s.periods = starts;
        }
    }
    // The limits object gets its own Reader whose path is "settings.limits", so its errors name
    // "settings.limits.night" and the like.
    Reader limits(r.object(KLimits), r.at(KLimits), error);
    for (const Period per : Periods) {
        // Each period has two keys: its name for the LAeq,T limit and the name with "_max"
        // appended for the Lmax limit.
        const QByteArray name = PeriodName(per);
        const QByteArray max = name + "_max";
        s.limits.leq[size_t(per)] = limits.level(QLatin1String(name));
        s.limits.lmax[size_t(per)] = limits.level(QLatin1String(max));
    }
    // Unknown limit keys are kept apart from the unknown settings keys so that SettingsObject can
    // put them back inside "limits".
    s.limitsExtra = limits.rest();
    s.extra = r.rest();
}

SurveyStatus ReadDoc(const QJsonObject& top, SurveyDoc& doc)
{
    SurveyStatus st;
    QString error;
    Reader r(top, QString(), error);
    // The format name is checked before anything else; a missing or non-text "format" also makes
    // the file NotSurvey, and then nothing more is read.
    if (r.text(KFormat) != QLatin1String(SurveyFormatName) || !error.isEmpty()) {
        st.load = SurveyLoad::NotSurvey;
        return st;
    }
    const auto version = r.whole(KVersion, true);
    // A newer version returns before any member is read, so `doc` stays as LoadSurvey reset it and
    // nothing of the file is taken in.
    if (version && *version > SurveyFormatVersion) {
        st.load = SurveyLoad::Newer;
        st.version = *version;
        return st;
    }
    // A missing version is still reported by the required read above; reading then goes on, and
    // only the final status says Damaged.
    if (version && *version < 1) r.wrong(KVersion, "1 or more");
    doc.site = r.text(KSite);
    doc.operatorName = r.text(KOperator);
    doc.instrument = r.text(KInstrument);

    const QJsonArray recordings = r.array(KRecordings);
    for (qsizetype i = 0; i < recordings.size(); ++i) {
        const QString where = QStringLiteral("recordings[%1]").arg(i);
        // A wrong entry is still pushed with whatever could be read, so indexes in later messages
        // match the file's list.
        Reader e(Element(recordings, i, KRecordings, error), where, error);
        StoredRecording rec;
        rec.path = e.text(KPath);
        if (rec.path.isEmpty()) e.wrong(KPath, "a file name");
        // A missing size is reported, and 0 is used in its place.
        rec.size = qint64(e.number(KSize, true).value_or(0));
        rec.sha256 = e.text(KSha).toLatin1();
        // Only the length is checked, 64 hex digits for 32 bytes; the characters themselves are
        // not.
        if (rec.sha256.size() != 64) e.wrong(KSha, "a SHA-256 in hex");
        rec.extra = e.rest();
        doc.recordings.push_back(std::move(rec));
    }
    const QJsonArray markers = r.array(KMarkers);
    for (qsizetype i = 0; i < markers.size(); ++i) {
        const QString where = QStringLiteral("markers[%1]").arg(i);
        Reader e(Element(markers, i, KMarkers, error), where, error);
        StoredMark m;
        // A missing id becomes 0, which nextMarkId never hands out.
        m.id = e.whole(KId, true).value_or(0);
        m.start = e.time(KStart, true).value_or(Stamp{});
        m.end = e.time(KEnd, false);
        // An end must lie strictly after the start; a marker where end equals start is refused.
        if (m.end && *m.end <= m.start) e.wrong(KEnd, "after the start");
        m.category = e.text(KCategory);
        if (!IsMarkCategory(m.category)) e.wrong(KCategory, "a known category");
        m.note = e.text(KNote);
        m.exclude = e.flag(KExclude);
        m.extra = e.rest();
        doc.marks.push_back(std::move(m));
    }
    const QJsonArray checks = r.array(KCalibration);
    for (qsizetype i = 0; i < checks.size(); ++i) {
        const QString where = QStringLiteral("calibration[%1]").arg(i);
        Reader e(Element(checks, i, KCalibration, error), where, error);
        StoredCheck c;
        // An absent reference is taken as 94 dB, so older checks without one still read; any
        // value, given or default, must be a calibrator's level.
        c.reference = e.level(KReference).value_or(94.0);
        if (!IsCalibratorLevel(c.reference)) e.wrong(KReference, "a calibrator's level from 70 to 140 dB");
        c.measured = e.level(KMeasured, true).value_or(0);
        c.when = e.time(KWhen, true).value_or(Stamp{});
        const QString side = e.text(KSide);
        if (side != QLatin1String("before") && side != QLatin1String("after")) e.wrong(KSide, "before or after");
        // "after" is the only value that sets the flag, so a wrong side, already reported above,
        // reads as before.
        c.after = side == QLatin1String("after");
        const QString source = e.text(KSource);
        if (source != QLatin1String("live") && source != QLatin1String("typed")) e.wrong(KSource, "live or typed");
        c.live = source == QLatin1String("live");
        c.extra = e.rest();
        doc.checks.push_back(std::move(c));
    }
    // Settings are read last; a settings member that is not an object becomes an empty one, so
    // every setting stays unset.
    ReadSettings(r.object(KSettings), doc.settings, error);
    // What is left in the top Reader is the file's unknown top-level members, kept for saving.
    doc.extra = r.rest();
    // Any wrong member turns the whole load Damaged, while `doc` keeps everything that did read.
    if (!error.isEmpty()) {
        st.load = SurveyLoad::Damaged;
        st.where = error;
    }
    return st;
}

}  // namespace

SurveyStatus LoadSurvey(const QString& path, SurveyDoc& doc)
{
    SurveyStatus st;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        st.load = SurveyLoad::Unreadable;
        st.where = f.errorString();
        return st;
    }
    const QByteArray bytes = f.readAll();
    QJsonParseError pe;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &pe);
    // A JSON syntax error is the only case that sets line and column; ReadDoc's member errors
    // leave them at 0.
    if (pe.error != QJsonParseError::NoError) {
        st.load = SurveyLoad::Damaged;
        st.line = 1;
        st.column = 1;
        // Qt's offset lies just past the character it stumbled on.
        const qsizetype end = std::clamp<qsizetype>(pe.offset - 1, 0, bytes.size());
        for (qsizetype i = 0; i < end; ++i) {
            if (bytes[i] == '\n') {
                ++st.line;
                st.column = 1;
            } else if ((uchar(bytes[i]) & 0xc0) != 0x80) {
                ++st.column;  // one column per character, not per byte
            }
        }
        st.where = pe.errorString();
        return st;
    }
    // Valid JSON that is not an object, such as a bare list, is no survey.
    if (!json.isObject()) {
        st.load = SurveyLoad::NotSurvey;
        return st;
    }
    // `doc` is reset only once the bytes parsed as an object; on the earlier failures it keeps
    // what the caller passed.
    doc = SurveyDoc{};
    return ReadDoc(json.object(), doc);
}

QString SurveyStatusText(const QString& path, const SurveyStatus& s)
{
    switch (s.load) {
    case SurveyLoad::Loaded: return {};
    case SurveyLoad::Unreadable: return QStringLiteral("cannot read the survey %1: %2").arg(path, s.where);
    case SurveyLoad::NotSurvey: return QStringLiteral("%1 is no survey file (it does not open with \"format\": \"%2\")").arg(path, QLatin1String(SurveyFormatName));
    case SurveyLoad::Newer:
        return QStringLiteral("%1 is a survey of version %2, newer than this program reads (%3); it is left as it is")
            .arg(path).arg(s.version).arg(SurveyFormatVersion);
    case SurveyLoad::Damaged:
        // A positive line means a syntax error from the parser; otherwise `where` names the member
        // that is wrong.
        if (s.line > 0) return QStringLiteral("the survey %1 is damaged at line %2, column %3: %4").arg(path).arg(s.line).arg(s.column).arg(s.where);
        return QStringLiteral("the survey %1 is damaged: %2").arg(path, s.where);
    }
    return {};
}

// ---- writing --------------------------------------------------------------------------------

namespace {

// Absent becomes JSON null, which the Reader reads back as absent.
QJsonValue JsonOf(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

// A recording, marker, check or the settings is one object with the unknown members kept from
// the file among the known ones, in the order of Qt's JSON objects (sorted by key), as files
// have always had them.
void Put(QJsonObject& o, QLatin1String key, const QJsonValue& v) { o.insert(key, v); }

QJsonObject MarkObject(const StoredMark& m)
{
    QJsonObject o = m.extra;
    Put(o, KId, m.id);
    Put(o, KStart, IsoWithOffset(m.start));
    // A marker without an end gets an explicit null "end" member rather than none.
    Put(o, KEnd, m.end ? QJsonValue(IsoWithOffset(*m.end)) : QJsonValue());
    Put(o, KCategory, m.category);
    Put(o, KNote, m.note);
    Put(o, KExclude, m.exclude);
    return o;
}

QJsonObject CheckObject(const StoredCheck& c)
{
    QJsonObject o = c.extra;
    Put(o, KReference, c.reference);
    Put(o, KMeasured, c.measured);
    Put(o, KWhen, IsoWithOffset(c.when));
    Put(o, KSide, c.after ? QStringLiteral("after") : QStringLiteral("before"));
    Put(o, KSource, c.live ? QStringLiteral("live") : QStringLiteral("typed"));
    return o;
}

QJsonObject SettingsObject(const StoredSettings& s)
{
    QJsonObject o = s.extra;
    // Only the settings the survey holds are written, so an unset one stays unset after a save and
    // load.
    if (s.threshold) Put(o, KThreshold, *s.threshold);
    if (s.minSeconds) Put(o, KMinSeconds, *s.minSeconds);
    if (s.intervalMinutes) Put(o, KInterval, *s.intervalMinutes);
    if (s.periods) Put(o, KPeriods, QJsonArray{s.periods->day, s.periods->evening, s.periods->night});
    QJsonObject limits = s.limitsExtra;
    for (const Period p : Periods) {
        const QByteArray name = PeriodName(p);
        const QByteArray max = name + "_max";
        if (s.limits.leq[size_t(p)]) limits.insert(QLatin1String(name), JsonOf(s.limits.leq[size_t(p)]));
        // The Lmax limit is written under the period's name with "_max", matching what
        // ReadSettings reads.
        if (s.limits.lmax[size_t(p)]) limits.insert(QLatin1String(max), JsonOf(s.limits.lmax[size_t(p)]));
    }
    // "limits" is left out when there are neither limits nor unknown limit keys.
    if (!limits.isEmpty()) Put(o, KLimits, limits);
    return o;
}

// A list with one element a line, each element on its line.
JsonArray List(const std::vector<QJsonObject>& elements)
{
    JsonArray a;
    a.onLines();
    for (const QJsonObject& e : elements) a.value(e);
    return a;
}

}  // namespace

// An unset setting leaves the value in `rule` or `setup` untouched, but the limits are always
// replaced, so a survey without limits clears the ones given.
void ApplySettings(const StoredSettings& s, EventRule& rule, SurveySetup& setup)
{
    if (s.threshold) rule.threshold = *s.threshold;
    if (s.minSeconds) rule.minSeconds = *s.minSeconds;
    if (s.intervalMinutes) setup.intervalMinutes = *s.intervalMinutes;
    if (s.periods) setup.periods = *s.periods;
    setup.limits = s.limits;
}

void KeepSettings(StoredSettings& s, const EventRule& rule, const SurveySetup& setup)
{
    // Every value is stored, so after this call each setting is set and SettingsObject writes all
    // of them.
    s.threshold = rule.threshold;
    s.minSeconds = rule.minSeconds;
    s.intervalMinutes = setup.intervalMinutes;
    s.periods = setup.periods;
    s.limits = setup.limits;
}

QByteArray SurveyBytes(const SurveyDoc& doc)
{
    std::vector<QJsonObject> recordings, markers, checks;
    for (const StoredRecording& r : doc.recordings) {
        QJsonObject o = r.extra;
        Put(o, KPath, r.path);
        // The size is written as a JSON number, which is a double.
        Put(o, KSize, r.size);
        Put(o, KSha, QString::fromLatin1(r.sha256));
        recordings.push_back(o);
    }
    for (const StoredMark& m : doc.marks) markers.push_back(MarkObject(m));
    for (const StoredCheck& c : doc.checks) checks.push_back(CheckObject(c));

    // The format name and the version first, then the known members, then the unknown ones;
    // each member on a line of its own.
    JsonObject top;
    top.onLines()
        .text(KFormat, QLatin1String(SurveyFormatName))
        .integer(KVersion, SurveyFormatVersion)
        .text(KSite, doc.site)
        .text(KOperator, doc.operatorName)
        .text(KInstrument, doc.instrument)
        .array(KRecordings, List(recordings))
        .array(KMarkers, List(markers))
        .array(KCalibration, List(checks))
        .value(KSettings, SettingsObject(doc.settings));
    const QLatin1String known[] = {KFormat, KVersion,    KSite,        KOperator, KInstrument,
                                   KRecordings, KMarkers, KCalibration, KSettings};
    // Unknown top-level members are written after the known ones; a key in `known` is skipped so
    // it cannot appear twice, and the rest follow in the sorted order of QJsonObject.
    for (auto it = doc.extra.begin(); it != doc.extra.end(); ++it)
        if (std::find(std::begin(known), std::end(known), it.key()) == std::end(known)) top.value(it.key(), it.value());
    // The bytes end with a newline.
    return top.bytes() + '\n';
}

bool SaveSurvey(const QString& path, const SurveyDoc& doc)
{
    FileLock lock;
    // Only Busy stops the save; the lock object stays in scope until the write has returned.
    const FileLock::Taken taken = lock.take(path, WriterWait);
    if (taken == FileLock::Taken::Busy) return false;
    return WriteWholeFile(path, SurveyBytes(doc), ReplaceRules{}).ok();
}

SurveyEditResult EditSurvey(const QString& path, const std::function<bool(SurveyDoc&)>& change, std::chrono::milliseconds wait)
{
    SurveyEditResult r;
    FileLock lock;
    // Waits up to `wait` for the lock; Missing and Failed are reported as an unreadable survey
    // carrying the lock's errno text.
    switch (lock.take(path, wait)) {
    case FileLock::Taken::Yes: break;
    case FileLock::Taken::Busy: r.edit = SurveyEdit::Busy; return r;
    case FileLock::Taken::Missing:
    case FileLock::Taken::Failed:
        r.edit = SurveyEdit::NotLoaded;
        r.load.load = SurveyLoad::Unreadable;
        r.load.where = QString::fromLocal8Bit(std::strerror(lock.error()));
        return r;
    }
    SurveyDoc doc;
    // The survey is loaded after the lock is taken, so `change` sees the file as the last writer
    // left it.
    r.load = LoadSurvey(path, doc);
    if (!r.load.ok()) {
        r.edit = SurveyEdit::NotLoaded;
        return r;
    }
    // `change` returning false means nothing is written, and the file keeps its bytes as they
    // were.
    if (!change(doc)) {
        r.edit = SurveyEdit::Left;
        return r;
    }
    // The write happens while the lock is still held, so no other writer can load in between the
    // load and the write.
    r.write = WriteWholeFile(path, SurveyBytes(doc), ReplaceRules{});
    r.edit = r.write ? SurveyEdit::Saved : SurveyEdit::NotSaved;
    return r;
}

QString SurveyEditText(const QString& path, const SurveyEditResult& r)
{
    switch (r.edit) {
    case SurveyEdit::Saved:
    // Saved and Left both count as success, so there is nothing to report.
    case SurveyEdit::Left: return {};
    case SurveyEdit::Busy:
        return QStringLiteral("the survey %1 is being changed by another program; nothing was changed, try again").arg(path);
    case SurveyEdit::NotLoaded: return SurveyStatusText(path, r.load);
    case SurveyEdit::NotSaved: return SurveyWriteText(path, r.write);
    }
    return {};
}

QString SurveyWriteText(const QString& path, const WriteStatus& write)
{
    // EEXIST is tested first, since it comes from CreateSurvey refusing to replace a file that is
    // already there.
    if (write.error == EEXIST) return QStringLiteral("%1 exists already; it is not replaced").arg(path);
    const QFileInfo target(WriteTarget(path));
    constexpr auto Writable = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // A permission error on an existing file whose write bits are all clear is reported as
    // read-only; any other EACCES falls through to the general message.
    if (write.error == EACCES && target.isFile() && !(target.permissions() & Writable))
        return QStringLiteral("the survey %1 is read-only; it is as it was").arg(path);
    // When no file existed, no old survey is left behind, so "it is as it was" is left off the
    // message.
    if (!target.exists()) return QStringLiteral("cannot write the survey %1: %2").arg(path, WriteErrorText(write));
    return QStringLiteral("cannot write the survey %1: %2; it is as it was").arg(path, WriteErrorText(write));
}

WriteStatus CreateSurvey(const QString& path, const SurveyDoc& doc)
{
    // onlyNew makes the write fail with EEXIST rather than replace a survey that is already there.
    return WriteWholeFile(path, SurveyBytes(doc), ReplaceRules{.onlyNew = true});
}

// ---- recordings -----------------------------------------------------------------------------

QDir SurveyFolder(const QString& surveyPath)
{
    // canonicalPath() resolves links, but it is empty when the folder does not exist, and then the
    // absolute folder as written is used.
    const QDir folder = QFileInfo(WriteTarget(surveyPath)).absoluteDir();
    const QString real = folder.canonicalPath();
    return real.isEmpty() ? folder : QDir(real);
}

QString RecordingPath(const QString& surveyPath, const StoredRecording& stored)
{
    // An absolute stored path is kept as it is; a relative one is joined to the survey's folder,
    // and cleanPath() folds away "." and "..".
    return QDir::cleanPath(SurveyFolder(surveyPath).absoluteFilePath(stored.path));
}

namespace {

// The size read and the hashes of a whole file; `prefix` stays empty when the file is shorter than
// the length asked for.
struct Digest {
    qint64 size = 0;
    QByteArray full, prefix;  // hex; prefix: of the first `prefixSize` bytes when the file is that long
};

std::optional<Digest> DigestOf(const QString& path, std::optional<qint64> prefixSize = std::nullopt)
{
    QFile f(path);
    // Folders and unopenable files give nothing, so callers treat both as missing.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    Digest d;
    QByteArray buf(1 << 16, Qt::Uninitialized);
    // A prefix of 0 bytes is the hash of no data, taken before anything is read.
    if (prefixSize && *prefixSize == 0) d.prefix = hash.result().toHex();
    for (;;) {
        qint64 want = buf.size();
        // Reads are capped so that the count lands exactly on `prefixSize`, e.g. 100000 with a
        // 65536-byte buffer reads 65536, then 34464, then full buffers again.
        if (prefixSize && d.prefix.isEmpty() && d.size < *prefixSize) want = std::min(want, *prefixSize - d.size);
        const qint64 got = f.read(buf.data(), want);
        if (got < 0) return std::nullopt;
        hash.addData(QByteArrayView(buf.constData(), got));
        d.size += got;
        // The prefix is taken once the byte count equals `prefixSize`, and it is never taken again
        // after that.
        if (prefixSize && d.prefix.isEmpty() && d.size == *prefixSize) d.prefix = hash.result().toHex();
        // Reading stops at the first read that returns 0; the empty read added to the hash before
        // it changes nothing.
        if (got == 0) break;
    }
    d.full = hash.result().toHex();
    return d;
}

}  // namespace

std::optional<StoredRecording> RecordingEntry(const QString& surveyPath, const QString& file)
{
    // The file is hashed first, so an unreadable file never gets an entry.
    const auto d = DigestOf(file);
    if (!d) return std::nullopt;
    StoredRecording r;
    // The recording's folder without links too, so that both ends of the path are real places.
    const QFileInfo info(file);
    // Only the folder is resolved and the file name is kept, so a link to a recording is stored as
    // the link; both folders are resolved, so the relative path runs between real places.
    const QString folder = info.absoluteDir().canonicalPath();
    const QString at = folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
    r.path = SurveyFolder(surveyPath).relativeFilePath(at);
    r.size = d->size;
    r.sha256 = d->full;
    return r;
}

RecordingState CheckRecording(const QString& surveyPath, StoredRecording& stored)
{
    // Hashes the recording and also the prefix of its stored length, so a single read tells both
    // "same" and "grew".
    const auto d = DigestOf(RecordingPath(surveyPath, stored), stored.size);
    if (!d) return RecordingState::Missing;
    // An equal size decides it by the whole hash alone.
    if (d->size == stored.size) return d->full == stored.sha256 ? RecordingState::Same : RecordingState::Changed;
    // A shorter file, or a longer one whose first `stored.size` bytes hash differently, has
    // changed; an empty prefix never matches a 64-digit hash.
    if (d->size < stored.size || d->prefix != stored.sha256) return RecordingState::Changed;
    // Only a grown recording updates the entry, taking its new size and whole hash.
    stored.size = d->size;
    stored.sha256 = d->full;
    return RecordingState::Grown;
}

std::optional<RecordingRefusal> CheckRecordings(const QString& surveyPath, SurveyDoc& doc, bool& grown)
{
    grown = false;
    for (size_t i = 0; i < doc.recordings.size(); ++i) {
        // Works on a copy so that an entry is only replaced when it grew; a changed or missing
        // entry keeps its stored values.
        StoredRecording checked = doc.recordings[i];
        switch (CheckRecording(surveyPath, checked)) {
        case RecordingState::Same: break;
        case RecordingState::Grown:
            // Entries that grew before a refusal are already updated in `doc`, and `grown` may be
            // true even when a refusal is returned.
            grown = true;
            doc.recordings[i] = checked;
            break;
        case RecordingState::Changed: return RecordingRefusal{i, RecordingState::Changed};
        case RecordingState::Missing: return RecordingRefusal{i, RecordingState::Missing};
        }
    }
    return std::nullopt;
}

QString RecordingRefusalText(const QString& surveyPath, const SurveyDoc& doc, const RecordingRefusal& r)
{
    // `r.index` must index `doc.recordings`, as it does for a refusal from CheckRecordings on the
    // same doc.
    const QString file = RecordingPath(surveyPath, doc.recordings[r.index]);
    if (r.state == RecordingState::Missing)
        return QStringLiteral("the recording %1 of the survey %2 is missing; nothing is computed").arg(file, surveyPath);
    return QStringLiteral("the recording %1 has changed since it was added to the survey %2 (not only grown); nothing is computed")
        .arg(file, surveyPath);
}

}  // namespace pelzo::assess
