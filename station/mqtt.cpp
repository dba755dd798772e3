/*
 * Wraps the mosquitto client for the station: ParseBrokerUrl and PrefixRefusal check the broker
 * address, ReadCredentials finds the login, and MqttLink owns the client. start() sets the client
 * up and launches a connector thread that retries mosquitto_connect with a growing delay until it
 * succeeds, then hands over to the library's own network thread. The library's callbacks run on
 * that thread and queue connection changes, refusals, acknowledgements and messages under mutex_,
 * signalling changed_. The station's thread collects these with the take calls or sleeps in
 * waitUntil(). close() and the destructor stop the connector first, then disconnect.
 */
#include "station/mqtt.h"

#include <QFile>
#include <QUrl>

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

namespace pelzo::station {

namespace {

// The library is set up once per process and kept until it ends.
void InitLibrary()
{
    // A function-local static is initialized once even when several threads arrive together, so
    // mosquitto_lib_init runs a single time.
    static const bool done = [] {
        mosquitto_lib_init();
        return true;
    }();
    (void)done;
}

}  // namespace

std::variant<BrokerUrl, QString> ParseBrokerUrl(const QString& text)
{
    // StrictMode makes a malformed address invalid instead of repairing it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return QStringLiteral("not a broker address: ") + text;
    BrokerUrl b;
    // mqtts sets the default to 8883 before url.port() is read below, so a port given in the
    // address still wins; mqtt keeps BrokerUrl's 1883.
    if (url.scheme() == QLatin1String("mqtts")) {
        b.tls = true;
        b.port = 8883;
    } else if (url.scheme() != QLatin1String("mqtt")) {
        return QStringLiteral("the address must start with mqtt:// or mqtts://");
    }
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return QStringLiteral("no user name or password in the address: use --password-file or the environment");
    // '#' would otherwise start the address's fragment.
    if (url.hasFragment()) return QStringLiteral("the topic prefix may not hold + or #: ") + url.path() + QLatin1Char('#') + url.fragment();
    if (url.hasQuery()) return QStringLiteral("the address takes no ? part");
    b.host = url.host();
    // An address without a port keeps the scheme's default.
    b.port = url.port(b.port);
    if (b.port < 1 || b.port > 65535) return QStringLiteral("no such port");
    // FullyDecoded turns percent escapes back into characters, so a prefix written with %2B is
    // still checked as '+'.
    QString path = url.path(QUrl::FullyDecoded);
    // Only one leading slash is dropped: a path of //a leaves /a, whose empty first level
    // PrefixRefusal refuses.
    if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    if (path.isEmpty()) return QStringLiteral("the address needs a topic prefix: mqtt://host:port/prefix");
    if (const auto why = PrefixRefusal(path)) return *why;
    b.prefix = path;
    return b;
}

std::optional<QString> PrefixRefusal(const QString& prefix)
{
    // Shown as it would be typed in the address: a control character never breaks the line.
    const QString shown = QString::fromLatin1(QUrl::toPercentEncoding(prefix, "/$+#!*'()~:@&=,;"));
    if (prefix.isEmpty()) return QStringLiteral("the topic prefix is empty");
    for (const QChar ch : prefix) {
        const char16_t u = ch.unicode();
        // The C0 controls, NUL among them, then DEL and the C1 range.
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return QStringLiteral("the topic prefix may not hold NUL or other control characters: ") + shown;
    }
    if (prefix.startsWith(QLatin1Char('$')))
        return QStringLiteral("the topic prefix may not start with $ (such topics are the broker's own): ") + shown;
    for (const QString& level : prefix.split(QLatin1Char('/'))) {
        if (level.isEmpty()) return QStringLiteral("the topic prefix has an empty level: ") + shown;
        if (level.contains(QLatin1Char('+')) || level.contains(QLatin1Char('#')))
            return QStringLiteral("the topic prefix may not hold + or #: ") + shown;
    }
    // MQTT's limit for a whole topic, with the longest level put below the prefix.
    constexpr qsizetype Limit = 65535, Longest = sizeof("/interval/latest") - 1;
    const qsizetype bytes = prefix.toUtf8().size();
    if (bytes + Longest > Limit)
        return QStringLiteral("the topic prefix is too long: %1 bytes of UTF-8, at most %2").arg(bytes).arg(Limit - Longest);
    return std::nullopt;
}

std::variant<std::optional<Credentials>, QString> ReadCredentials(const QString& passwordFile)
{
    // Without a file, an unset or empty PELZO_MQTT_USER means no credentials at all; the password
    // may be empty or unset.
    if (passwordFile.isEmpty()) {
        const QString user = qEnvironmentVariable("PELZO_MQTT_USER");
        if (user.isEmpty()) return std::optional<Credentials>();
        return std::optional<Credentials>(Credentials{user, qEnvironmentVariable("PELZO_MQTT_PASSWORD")});
    }
    QFile f(passwordFile);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read the password file ") + passwordFile;
    // Only the first 64 KiB is read. Lines after the second are ignored, and a missing second line
    // gives an empty password.
    const QList<QByteArray> lines = f.read(64 * 1024).split('\n');
    const auto line = [&](int i) {
        QByteArray l = i < lines.size() ? lines[i] : QByteArray();
        // A trailing CR is dropped, so files with CRLF line ends give the same user and password.
        if (l.endsWith('\r')) l.chop(1);
        return QString::fromUtf8(l);
    };
    if (line(0).isEmpty()) return QStringLiteral("the password file has no user name on its first line: ") + passwordFile;
    return std::optional<Credentials>(Credentials{line(0), line(1)});
}

void MqttLink::Free::operator()(mosquitto* m) const { mosquitto_destroy(m); }

MqttLink::MqttLink(LinkSetup setup) : setup_(std::move(setup)) { InitLibrary(); }

MqttLink::~MqttLink()
{
    // The connector is joined first: it uses client_, and destroying a joinable std::thread ends
    // the program.
    stopConnecting();
    if (client_ && loopRunning_) {
        mosquitto_disconnect(client_.get());
        // true cancels the network thread instead of waiting for it to end.
        mosquitto_loop_stop(client_.get(), true);
    }
}

std::optional<QString> MqttLink::start()
{
    const QByteArray id = setup_.clientId.toUtf8();
    // A clean session, with this link as the user data that each static callback casts back to
    // MqttLink.
    client_.reset(mosquitto_new(id.constData(), true, this));
    if (!client_) return QStringLiteral("the MQTT client could not be made");
    mosquitto* m = client_.get();
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Up to 1000 QoS 1 messages may await acknowledgement at once.
    mosquitto_max_inflight_messages_set(m, 1000);
    // After a loss the library waits 1 s before reconnecting, with exponential backoff up to 10 s.
    mosquitto_reconnect_delay_set(m, 1, 10, true);
    mosquitto_connect_callback_set(m, &MqttLink::OnConnect);
    mosquitto_disconnect_callback_set(m, &MqttLink::OnDisconnect);
    mosquitto_publish_callback_set(m, &MqttLink::OnPublish);
    mosquitto_message_callback_set(m, &MqttLink::OnMessage);
    if (setup_.credentials) {
        const QByteArray user = setup_.credentials->user.toUtf8(), password = setup_.credentials->password.toUtf8();
        // An empty password is passed as null, so only the user name is sent.
        if (mosquitto_username_pw_set(m, user.constData(), password.isEmpty() ? nullptr : password.constData()) != MOSQ_ERR_SUCCESS)
            return QStringLiteral("the user name could not be set");
    }
    // The will goes out with QoS 1 and retained.
    if (!setup_.willTopic.isEmpty() &&
        mosquitto_will_set(m, setup_.willTopic.constData(), int(setup_.willPayload.size()), setup_.willPayload.constData(), 1,
                           true) != MOSQ_ERR_SUCCESS)
        return QStringLiteral("the last will could not be set");
    if (setup_.url.tls) {
        const QByteArray ca = QFile::encodeName(setup_.caFile);
        // Without a CA file, the system's certificate directory is used.
        const int rc = setup_.caFile.isEmpty() ? mosquitto_tls_set(m, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                                               : mosquitto_tls_set(m, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return QStringLiteral("the CA certificate cannot be used: ") + setup_.caFile;
    }
    // A broker that is not there yet is no failure: it is tried again and again, away from the tick.
    connector_ = std::thread([this] { connectLoop(); });
    // Success here only means the client is set up; the outcome of connecting arrives later
    // through takeConnectionChanges() and takeRefusals().
    return std::nullopt;
}

void MqttLink::connectLoop()
{
    const QByteArray host = setup_.url.host.toUtf8();
    auto delay = std::chrono::seconds(1);
    for (;;) {
        // This thread may wait on the network; the tick never does.
        const int rc = mosquitto_connect(client_.get(), host.constData(), setup_.url.port, 30);
        // errno is saved at once, before locking or anything else can overwrite it.
        const int error = errno;
        std::unique_lock lock(mutex_);
        // closing_ is checked under the mutex after each attempt, so stopConnecting() waits at
        // most one attempt before the join returns.
        if (closing_) return;
        if (rc == MOSQ_ERR_SUCCESS) {
            lock.unlock();
            // From here the library's thread reconnects by itself; loopRunning_ is atomic because
            // close() and the destructor read it from another thread.
            loopRunning_ = mosquitto_loop_start(client_.get()) == MOSQ_ERR_SUCCESS;
            return;
        }
        // Library codes are shifted by 1000 so they never equal a CONNACK code, which OnConnect
        // stores in the same lastRefusal_.
        const int reason = 1000 + rc;  // apart from the broker's own refusals
        // A reason the same as the last one is not queued again; only a change is reported.
        if (reason != lastRefusal_)
            refusals_.push_back(QStringLiteral("unreachable: ") +
                                QString::fromLocal8Bit(rc == MOSQ_ERR_ERRNO ? std::strerror(error) : mosquitto_strerror(rc)));
        lastRefusal_ = reason;
        changed_.notify_all();
        // The wait ends early when closing_ is set. The delay doubles 1, 2, 4, 8 s, then stays at
        // 10 s.
        changed_.wait_for(lock, delay, [this] { return closing_; });
        if (closing_) return;
        delay = std::min(delay * 2, std::chrono::seconds(10));
    }
}

void MqttLink::stopConnecting()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    // close() and the destructor both call this; the second call finds the thread already joined.
    if (connector_.joinable()) connector_.join();
}

bool MqttLink::connected() const
{
    std::lock_guard lock(mutex_);
    return connected_;
}

std::vector<bool> MqttLink::takeConnectionChanges()
{
    std::lock_guard lock(mutex_);
    // exchange hands over what was collected and leaves the vector empty for the callbacks.
    return std::exchange(changes_, {});
}

std::vector<QString> MqttLink::takeRefusals()
{
    std::lock_guard lock(mutex_);
    return std::exchange(refusals_, {});
}

std::vector<int> MqttLink::takeAcks()
{
    std::lock_guard lock(mutex_);
    return std::exchange(acks_, {});
}

std::vector<MqttMessage> MqttLink::takeMessages()
{
    std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
}

void MqttLink::waitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    // Returns at once when anything is already waiting.
    changed_.wait_until(lock, deadline,
                        [this] { return !acks_.empty() || !changes_.empty() || !refusals_.empty() || !messages_.empty(); });
}

std::optional<int> MqttLink::publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain)
{
    if (!client_) return std::nullopt;
    int mid = 0;
    const int rc = mosquitto_publish(client_.get(), &mid, topic.constData(), int(payload.size()), payload.constData(), qos, retain);
    // A QoS 1 message is queued by the client even when the link is down at this moment.
    if (rc == MOSQ_ERR_SUCCESS || (qos > 0 && rc == MOSQ_ERR_NO_CONN)) return mid;
    return std::nullopt;
}

void MqttLink::close(const QByteArray& topic, const QByteArray& payload, std::chrono::milliseconds wait)
{
    stopConnecting();
    // There is nothing to disconnect when the loop was never started, for example when the broker
    // was never reached.
    if (!client_ || !loopRunning_) return;
    if (connected()) {
        // The final message goes out only while connected, with QoS 1 and retained. Its id is
        // awaited among acks_ for at most `wait`, and OnPublish wakes the wait.
        if (const auto mid = publish(topic, payload, 1, true)) {
            const auto deadline = std::chrono::steady_clock::now() + wait;
            std::unique_lock lock(mutex_);
            changed_.wait_until(lock, deadline, [&] { return std::find(acks_.begin(), acks_.end(), *mid) != acks_.end(); });
        }
    }
    mosquitto_disconnect(client_.get());
    // false lets the network thread end on its own after the disconnect.
    mosquitto_loop_stop(client_.get(), false);
    loopRunning_ = false;
}

void MqttLink::OnConnect(mosquitto* m, void* self, int rc)
{
    auto* link = static_cast<MqttLink*>(self);
    // A clean session: the subscriptions are made again at each connect.
    if (rc == 0)
        for (const QByteArray& topic : link->setup_.subscriptions) mosquitto_subscribe(m, nullptr, topic.constData(), 1);
    std::lock_guard lock(link->mutex_);
    if (rc != 0) {
        // The loop tries again and again: a reason is told once until another one comes.
        if (rc != link->lastRefusal_) link->refusals_.push_back(QStringLiteral("refused the connection: ") + QString::fromUtf8(mosquitto_connack_string(rc)));
        link->lastRefusal_ = rc;
        link->changed_.notify_all();
        return;
    }
    // Cleared, so a failure after a success is reported even when its reason matches an earlier
    // one.
    link->lastRefusal_ = 0;
    link->connected_ = true;
    link->changes_.push_back(true);
    link->changed_.notify_all();
}

void MqttLink::OnDisconnect(mosquitto*, void* self, int)
{
    auto* link = static_cast<MqttLink*>(self);
    std::lock_guard lock(link->mutex_);
    // A loss is reported only after a connect, so changes_ alternates true and false.
    if (!link->connected_) return;
    link->connected_ = false;
    link->changes_.push_back(false);
    link->changed_.notify_all();
}

void MqttLink::OnMessage(mosquitto*, void* self, const mosquitto_message* m)
{
    auto* link = static_cast<MqttLink*>(self);
    std::lock_guard lock(link->mutex_);
    // A flood on a subscription never grows without end.
    if (link->messages_.size() >= 1000) link->messages_.erase(link->messages_.begin());
    // Topic and payload are copied into QByteArrays, as the library frees its message after the
    // callback returns.
    link->messages_.push_back({QByteArray(m->topic), QByteArray(static_cast<const char*>(m->payload), m->payloadlen)});
    link->changed_.notify_all();
}

void MqttLink::OnPublish(mosquitto*, void* self, int mid)
{
    auto* link = static_cast<MqttLink*>(self);
    std::lock_guard lock(link->mutex_);
    // close() waits for its message's id here; for QoS 1 the callback comes with the broker's
    // acknowledgement.
    link->acks_.push_back(mid);
    link->changed_.notify_all();
}

}  // namespace pelzo::station
