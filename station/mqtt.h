// The station's link to an MQTT broker: the broker's address with the topic prefix, the
// credentials, and a client whose network loop runs in its own thread, so that the one-second
// tick never waits on the network.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace pelzo::station {

struct BrokerUrl {
    bool tls = false;
    QString host;
    int port = 1883;
    QString prefix;  // topic levels, no '/' at either end
};

// `mqtt://host[:port]/prefix` or `mqtts://…` (port 8883 unless given). The prefix is one or more
// topic levels that PrefixRefusal() takes; a user name or password in the address is refused.
// Returns the reason when refused.
std::variant<BrokerUrl, QString> ParseBrokerUrl(const QString& url);

// Why `prefix` cannot start the station's topics, or nothing. MQTT's rules for a topic name: no
// NUL, no control characters, no wildcard ('+', '#'), at most 65,535 bytes of UTF-8 (with the
// longest level the station puts below it); besides, no empty level and no leading '$' (those
// topics are the broker's own, and it drops what clients publish there).
std::optional<QString> PrefixRefusal(const QString& prefix);

struct MqttMessage {
    QByteArray topic, payload;
};

struct Credentials {
    QString user, password;
};

// The user name and password from a file (the first line the user name, the second the
// password) or, without a file, from PELZO_MQTT_USER and PELZO_MQTT_PASSWORD. Nothing when
// neither names a user. Returns the reason when the file cannot be used.
std::variant<std::optional<Credentials>, QString> ReadCredentials(const QString& passwordFile);

struct LinkSetup {
    BrokerUrl url;
    std::optional<Credentials> credentials;
    QString caFile;    // for mqtts: the certificate authority; empty: the system's
    QString clientId;
    QByteArray willTopic, willPayload;  // published retained by the broker when the link dies
    std::vector<QByteArray> subscriptions;  // subscribed to anew at each connect
};

class MqttLink {
public:
    explicit MqttLink(LinkSetup setup);
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Starts connecting in the background; the loop reconnects on its own after a loss. The
    // reason when the client could not even be set up (a CA file that cannot be read, …).
    std::optional<QString> start();
    bool connected() const;

    // Changes of the connection since the last call, in order: true for each connect, false
    // for each loss.
    std::vector<bool> takeConnectionChanges();
    // Why the broker refused a connection or could not be reached, once per new reason since the
    // last call.
    std::vector<QString> takeRefusals();
    // The message ids the broker acknowledged (QoS 1) since the last call.
    std::vector<int> takeAcks();
    // The messages received on the subscriptions since the last call, in order.
    std::vector<MqttMessage> takeMessages();
    // Waits until there is an acknowledgement, a message or a connection change, or until `deadline`.
    void waitUntil(std::chrono::steady_clock::time_point deadline);

    // Hands a message to the client; its message id, or nothing when it was not taken. A QoS 1
    // message taken while the link is down is sent when it is up again.
    std::optional<int> publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain);

    // Publishes `payload` retained on `topic`, waits up to `wait` for its acknowledgement,
    // then disconnects and stops the loop.
    void close(const QByteArray& topic, const QByteArray& payload, std::chrono::milliseconds wait);

private:
    // Tries to connect until it can, then starts the client's own loop, which reconnects after
    // a loss by itself.
    void connectLoop();
    void stopConnecting();
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* m);

    struct Free {
        void operator()(mosquitto* m) const;
    };
    LinkSetup setup_;
    std::unique_ptr<mosquitto, Free> client_;
    std::thread connector_;
    std::atomic<bool> loopRunning_ = false;
    bool closing_ = false;  // under mutex_
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool connected_ = false;
    std::vector<bool> changes_;
    std::vector<QString> refusals_;
    int lastRefusal_ = 0;
    std::vector<int> acks_;
    std::vector<MqttMessage> messages_;
};

}  // namespace pelzo::station
