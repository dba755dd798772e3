// What a station is called on the broker and in Home Assistant: its topics, its client id, its
// discovery node, and the retained discovery messages that make its entities in Home Assistant.
#pragma once

#include "core/sample.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace pelzo::station {

// Where Home Assistant announces itself ("online" when it starts) and looks for discovery.
inline constexpr const char* HomeAssistantStatus = "homeassistant/status";

// The topics under a prefix, and the names that tell this station from every other: the node
// and the client id are one-to-one with the prefix and, when the station is given a name, with
// the name too, and stay the same from one run to the next.
struct Topics {
    explicit Topics(const QString& prefix, const std::optional<QString>& name = std::nullopt);
    QByteArray level, interval, event, status, log;
    // Retained, the newest interval only: what Home Assistant's interval entities read, so that
    // intervals sent again after an outage never enter its history at the wrong time.
    QByteArray intervalLatest;
    // Each event as it finishes, never a queued one: what Home Assistant's event entity reads.
    QByteArray eventLatest;
    QString prefix;
    std::optional<QString> name;
    QString node;      // "pelzo_<readable part>_<8 hex digits>", lower case
    QString clientId;  // "pelzo-<readable part>-<8 hex digits>"
};

struct Retained {
    QByteArray topic, payload;
};

// The discovery messages of the entities of one weighting: the level, and the interval level
// when there are intervals. The unit is dBA for A and dB for C (the only units Home Assistant
// takes for a sound pressure); each weighting has entities of its own, so that an entity's unit
// never changes.
std::vector<Retained> WeightingDiscovery(const Topics& t, Weighting w, int intervalMinutes);
// The discovery message of the entity for events over the threshold.
Retained EventDiscovery(const Topics& t);
// The discovery topics under which earlier versions announced a station of this prefix.
std::vector<QByteArray> LegacyDiscoveryTopics(const Topics& t);
// Every retained topic a station under these topics may have left on the broker: the discovery
// of all its entities (also as earlier versions named them), its status and its newest interval.
std::vector<QByteArray> RetainedTopics(const Topics& t);

}  // namespace pelzo::station
