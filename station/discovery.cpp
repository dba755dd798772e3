/*
 * Derives a station's MQTT topics and stable names from its prefix and optional name, and builds
 * the retained Home Assistant discovery messages as compact JSON. Topics is computed first, and
 * every message builder reads its node, topics and name, so all sensors, the event and the device
 * share the node as identifier. A sensor is available only while the station status is online and
 * the latest message on its state topic has its weighting. RetainedTopics lists the config and
 * state topics a station may leave retained, including the older node naming.
 */
#include "station/discovery.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace pelzo::station {

namespace {

// The readable part of the names: the prefix in lower-case letters and digits, each run of
// anything else one '_', at most this long.
constexpr int ReadableLength = 40;
// How long Home Assistant keeps a level that is not renewed (one comes each second).
constexpr int LevelExpirySeconds = 5;

QString Readable(const QString& text)
{
    QString out;
    bool gap = false;
    for (const QChar ch : text) {
        const char16_t u = ch.toLower().unicode();
        // Only ASCII letters and digits pass; accented letters and other scripts count as gaps.
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            // A gap becomes '_' only between kept characters, so leading and trailing separators
            // vanish: "  Site-1/ " gives "site_1".
            if (gap && !out.isEmpty()) out += QLatin1Char('_');
            gap = false;
            out += QChar(u);
        } else {
            gap = true;
        }
        if (out.size() >= ReadableLength) break;
    }
    return out;
}

// Eight hex digits of a hash of the exact prefix (and name): prefixes that read alike, such as
// noise/site-1 and noise/site_1, are told apart by it. A prefix holds no NUL, so the one between
// prefix and name keeps the pairs apart.
QString Fingerprint(const QString& prefix, const std::optional<QString>& name)
{
    QByteArray exact = prefix.toUtf8();
    // Without a name only the prefix bytes are hashed, so a named and an unnamed station of the
    // same prefix get different digits.
    if (name) exact += '\0' + name->toUtf8();
    // The first four bytes of the SHA-256 digest give the eight hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(exact, QCryptographicHash::Sha256).left(4).toHex());
}

// The node of the versions that named a station by its prefix alone.
QString LegacyNode(const QString& prefix)
{
    QString node = QStringLiteral("pelzo_");
    // Each character that is not an ASCII letter or digit becomes one '_' and case is kept, so the
    // node part has the prefix's length.
    for (const QChar ch : prefix) node += ch.isLetterOrNumber() && ch.unicode() < 128 ? ch : QLatin1Char('_');
    return node;
}

QString Version() { return QStringLiteral(PELZO_VERSION); }

QByteArray ConfigTopic(const char* component, const QString& node, const QString& entity)
{
    // Discovery topics take the form homeassistant/<component>/<node>/<entity>/config.
    return QByteArray("homeassistant/") + component + '/' + node.toUtf8() + '/' + entity.toUtf8() + "/config";
}

QString Lower(Weighting w) { return QString::fromLatin1(WeightingText(w)).toLower(); }

QJsonObject Device(const Topics& t)
{
    // The node serves as the device identifier, so every entity of one station groups under one
    // device; the device name falls back to the prefix.
    return {{QStringLiteral("identifiers"), QJsonArray{t.node}},
            {QStringLiteral("name"), QStringLiteral("Pelzo station ") + t.name.value_or(t.prefix)},
            {QStringLiteral("manufacturer"), QStringLiteral("Pelzo")},
            {QStringLiteral("model"), QStringLiteral("Sound level meter")},
            {QStringLiteral("sw_version"), Version()}};
}

// The program that sent the discovery. No support address: the program has none of its own.
QJsonObject Origin() { return {{QStringLiteral("name"), QStringLiteral("pelzo")}, {QStringLiteral("sw_version"), Version()}}; }

QJsonObject StatusAvailability(const Topics& t)
{
    return {{QStringLiteral("topic"), QString::fromUtf8(t.status)},
            {QStringLiteral("payload_available"), QStringLiteral("online")},
            {QStringLiteral("payload_not_available"), QStringLiteral("offline")}};
}

// Available while the messages on `topic` are of weighting `w`: an entity of the other
// weighting shows no value of this one.
QJsonObject WeightingAvailability(const QByteArray& topic, Weighting w)
{
    return {{QStringLiteral("topic"), QString::fromUtf8(topic)},
            {QStringLiteral("value_template"),
             QStringLiteral("{{ 'online' if value_json.weighting == '%1' else 'offline' }}").arg(QLatin1String(WeightingText(w)))}};
}

struct Sensor {
    QString entity, name;
    QByteArray state;
    QString value;
    int expireAfter;
};

Retained SensorMessage(const Topics& t, Weighting w, const Sensor& s)
{
    // The unique id and the default entity id both carry the node, so entities of two stations
    // never clash.
    const QString id = t.node + QLatin1Char('_') + s.entity;
    const QJsonObject o{{QStringLiteral("name"), s.name},
                        {QStringLiteral("unique_id"), id},
                        {QStringLiteral("default_entity_id"), QStringLiteral("sensor.") + id},
                        {QStringLiteral("state_topic"), QString::fromUtf8(s.state)},
                        {QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(s.value)},
                        {QStringLiteral("unit_of_measurement"), w == Weighting::C ? QStringLiteral("dB") : QStringLiteral("dBA")},
                        {QStringLiteral("device_class"), QStringLiteral("sound_pressure")},
                        {QStringLiteral("state_class"), QStringLiteral("measurement")},
                        {QStringLiteral("suggested_display_precision"), 1},
                        {QStringLiteral("expire_after"), s.expireAfter},
                        {QStringLiteral("availability"), QJsonArray{StatusAvailability(t), WeightingAvailability(s.state, w)}},
                        {QStringLiteral("availability_mode"), QStringLiteral("all")},
                        {QStringLiteral("json_attributes_topic"), QString::fromUtf8(s.state)},
                        {QStringLiteral("device"), Device(t)},
                        {QStringLiteral("origin"), Origin()}};
    return {ConfigTopic("sensor", t.node, s.entity), QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

}  // namespace

Topics::Topics(const QString& p, const std::optional<QString>& n) : prefix(p), name(n)
{
    const QByteArray base = p.toUtf8();
    level = base + "/level";
    interval = base + "/interval";
    intervalLatest = base + "/interval/latest";
    event = base + "/event";
    eventLatest = base + "/event/latest";
    status = base + "/status";
    log = base + "/status/log";
    // With a name, the readable part is built from the name and then the prefix: name "Garden" and
    // prefix "noise/site-1" give "garden_noise_site_1".
    const QString readable = Readable(name ? *name + QLatin1Char(' ') + p : p);
    const QString hash = Fingerprint(p, n);
    // An empty readable part drops its '_', leaving "pelzo_" followed by the hash.
    node = QStringLiteral("pelzo_") + (readable.isEmpty() ? QString() : readable + QLatin1Char('_')) + hash;
    clientId = node;
    // Replacing every '_' also replaces those from the readable part, so the client id has no
    // underscores.
    clientId.replace(QLatin1Char('_'), QLatin1Char('-'));
}

std::vector<Retained> WeightingDiscovery(const Topics& t, Weighting w, int intervalMinutes)
{
    const QString letter = QLatin1String(WeightingText(w));
    std::vector<Retained> out{
        SensorMessage(t, w, {QStringLiteral("level_") + Lower(w), QStringLiteral("Sound level ") + letter, t.level, QStringLiteral("level"), LevelExpirySeconds})};
    // An interval of zero or less gives no interval sensor.
    if (intervalMinutes > 0)
        out.push_back(SensorMessage(t, w,
                                    {QStringLiteral("interval_") + Lower(w), QStringLiteral("L%1eq %2 min").arg(letter).arg(intervalMinutes),
                                     t.intervalLatest, QStringLiteral("leq"), intervalMinutes * 60 + 60}));
    return out;
}

Retained EventDiscovery(const Topics& t)
{
    const QString id = t.node + QStringLiteral("_event");
    const QJsonObject o{{QStringLiteral("name"), QStringLiteral("Level over threshold")},
                        {QStringLiteral("unique_id"), id},
                        {QStringLiteral("default_entity_id"), QStringLiteral("event.") + id},
                        {QStringLiteral("state_topic"), QString::fromUtf8(t.eventLatest)},
                        {QStringLiteral("event_types"), QJsonArray{QStringLiteral("over_threshold")}},
                        // The event's own fields become the attributes of the one event type.
                        {QStringLiteral("value_template"), QStringLiteral("{{ dict(value_json, event_type='over_threshold') | to_json }}")},
                        {QStringLiteral("availability"), QJsonArray{StatusAvailability(t)}},
                        {QStringLiteral("device"), Device(t)},
                        {QStringLiteral("origin"), Origin()}};
    return {ConfigTopic("event", t.node, QStringLiteral("event")), QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

std::vector<QByteArray> LegacyDiscoveryTopics(const Topics& t)
{
    const QString legacy = LegacyNode(t.prefix);
    // Earlier versions used the plain entity names level and interval under the legacy node.
    return {ConfigTopic("sensor", legacy, QStringLiteral("level")), ConfigTopic("sensor", legacy, QStringLiteral("interval"))};
}

std::vector<QByteArray> RetainedTopics(const Topics& t)
{
    std::vector<QByteArray> out;
    // Both weightings are listed whatever the current setup, so entities of a weighting no longer
    // in use are covered too.
    for (const char* entity : {"level_a", "level_c", "interval_a", "interval_c"})
        out.push_back(ConfigTopic("sensor", t.node, QLatin1String(entity)));
    out.push_back(ConfigTopic("event", t.node, QStringLiteral("event")));
    for (const QByteArray& topic : LegacyDiscoveryTopics(t)) out.push_back(topic);
    // Of the state topics only the newest interval and the status are listed; the level and event
    // topics are not.
    out.push_back(t.intervalLatest);
    out.push_back(t.status);
    return out;
}

}  // namespace pelzo::station
