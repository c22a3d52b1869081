// The phone's queue against the stand-in through a link that breaks: a loopback proxy drops
// connections after a request has reached the service (before or after its answer), delays
// answers, and the app is killed and started again (a new client on the store file as the disk
// held it) at random moments, while the rider edits and deletes machines whose creations are
// on their way. Afterwards the service holds exactly one of everything, every point once and in
// order, and the phone's queue is empty. With a fixed seed, a few seconds.
#include <unistd.h>

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <iostream>
#include <random>

#include "api_client/http_response_reader.h"
#include "dev_service_fixture.h"

namespace kelvaro::dev {
namespace {

using testing::wait_until;

// A man in the middle on 127.0.0.1 that forwards whole requests to the service, one at a
// time per connection, and then loses or delays what comes back as its dice say.
class ChaosProxy : public QObject {
public:
    ChaosProxy(quint16 upstream_port, std::uint32_t seed) : upstream_(upstream_port), dice_(seed) {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* phone = server_.nextPendingConnection()) adopt(phone);
        });
    }

    QString base_url() const {
        return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(server_.serverPort());
    }
    bool faults = false;
    int dropped_before_answer = 0;
    int dropped_after_answer = 0;
    int delayed = 0;
    int forwarded = 0;

private:
    struct Link {
        QTcpSocket* phone = nullptr;
        QTcpSocket* service = nullptr;
        QByteArray request;  // bytes from the phone not yet forwarded
        std::unique_ptr<HttpResponseReader> answer;
        QByteArray answer_bytes;
        enum class Fate { relay, drop_before, drop_after, delay } fate = Fate::relay;
        bool waiting = false;  // a request is with the service
    };

    void adopt(QTcpSocket* phone) {
        auto link = std::make_shared<Link>();
        link->phone = phone;
        link->service = new QTcpSocket(phone);
        phone->setParent(this);
        link->service->connectToHost(QHostAddress::LocalHost, upstream_);
        connect(phone, &QTcpSocket::readyRead, this, [this, link] { from_phone(link); });
        connect(link->service, &QTcpSocket::readyRead, this, [this, link] { from_service(link); });
        connect(phone, &QTcpSocket::disconnected, phone, &QObject::deleteLater);
    }

    // One whole request at the front of `bytes` (head and Content-Length body), or 0.
    static qsizetype whole_request(const QByteArray& bytes) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0) return 0;
        qsizetype length = 0;
        for (const QByteArray& line : bytes.left(end).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-length:"))
                length = trimmed.mid(15).trimmed().toLongLong();
        }
        return bytes.size() >= end + 4 + length ? end + 4 + length : 0;
    }

    void from_phone(const std::shared_ptr<Link>& link) {
        link->request += link->phone->readAll();
        if (link->waiting) return;
        const qsizetype size = whole_request(link->request);
        if (size == 0) return;
        link->waiting = true;
        link->answer = std::make_unique<HttpResponseReader>(link->request.startsWith("HEAD "));
        link->answer_bytes.clear();
        const int roll = faults ? int(dice_() % 100) : 99;
        link->fate = roll < 9    ? Link::Fate::drop_before
                     : roll < 18 ? Link::Fate::drop_after
                     : roll < 33 ? Link::Fate::delay
                                 : Link::Fate::relay;
        ++forwarded;
        link->service->write(link->request.left(size));
        link->request.remove(0, size);
        if (link->fate == Link::Fate::drop_before) {
            // The service has the request on its way; the phone hears nothing more.
            ++dropped_before_answer;
            link->phone->abort();
        }
    }

    void from_service(const std::shared_ptr<Link>& link) {
        QByteArray input = link->service->readAll();
        link->answer_bytes += input;
        if (!link->answer) return;
        link->answer->feed(input);
        (void)link->answer->take_body();
        if (link->answer->state() != HttpResponseReader::State::Done) return;
        link->answer.reset();
        link->waiting = false;
        switch (link->fate) {
            case Link::Fate::drop_before:
                link->service->abort();
                return;
            case Link::Fate::drop_after:
                ++dropped_after_answer;
                link->service->abort();
                link->phone->abort();
                return;
            case Link::Fate::delay: {
                ++delayed;
                QPointer<QTcpSocket> phone = link->phone;
                QTimer::singleShot(int(5 + dice_() % 40), this, [this, phone, link] {
                    if (!phone) return;
                    phone->write(link->answer_bytes);
                    from_phone(link);
                });
                return;
            }
            case Link::Fate::relay:
                link->phone->write(link->answer_bytes);
                from_phone(link);
                return;
        }
    }

    QTcpServer server_;
    quint16 upstream_;
    std::mt19937 dice_;
};

constexpr int kRides = 20, kPoints = 320, kReports = 30, kVehicles = 10;

Map chaos_ride(const QString& tag, int ride) {
    List points;
    for (int i = 0; i < kPoints; ++i) {
        points.append(Map{{"client_id", QString("%1-r%2-p%3").arg(tag).arg(ride).arg(i)},
                          {"latitude", 34.7 + i * 1e-4},
                          {"longitude", -92.3},
                          {"recorded_at", QString("2026-05-01T10:%1:%2")
                                              .arg(i / 60, 2, 10, QChar('0'))
                                              .arg(i % 60, 2, 10, QChar('0'))}});
    }
    const List marks{Map{{"id", QString("%1-r%2-m").arg(tag).arg(ride)},
                         {"latitude", 34.7},
                         {"longitude", -92.3},
                         {"kind", "HAZARD"}}};
    return Map{{"id", QString("%1-ride-%2").arg(tag).arg(ride)},
               {"name", QString("%1 ride %2").arg(tag).arg(ride)},
               {"started_at", "2026-05-01T10:00:00"},
               {"points", points},
               {"waypoints", marks}};
}

class Chaos : public DevServiceTest {
protected:
    void SetUp() override {
        DevServiceTest::SetUp();
        proxy = std::make_unique<ChaosProxy>(dev->port(), 20270104);
        client->base_url = proxy->base_url();
    }

    void TearDown() override {
        std::cout << "chaos: " << kills << " kills, " << proxy->dropped_before_answer
                  << " connections dropped before the answer, " << proxy->dropped_after_answer
                  << " after it, " << proxy->delayed << " answers delayed, " << proxy->forwarded
                  << " requests, " << edits << " vehicle edits, " << deletes << " deletes\n";
        DevServiceTest::TearDown();
    }

    // The app dies and starts again: what the disk held at this moment is all the next run has.
    void kill_and_restart() {
        ++kills;
        restarted = true;
        const QString next = dir.filePath(QString("kelvaro_offline-%1.json").arg(kills));
        // The same store file (a second name for it, as the journal knows it by its inode) and
        // a copy of its journal as it stands.
        ASSERT_EQ(::link(QFile::encodeName(store->path()).constData(),
                         QFile::encodeName(next).constData()),
                  0);
        if (QFile::exists(store->path() + ".journal")) {
            ASSERT_TRUE(QFile::copy(store->path() + ".journal", next + ".journal"));
        }
        client.reset();
        store.reset();
        store = std::make_unique<OfflineStore>(OfflineStore::Options{next, &clock, &random});
        make_client();
        client->base_url = proxy->base_url();
    }

    // A new vehicle on the phone, queued for the account as the garage does.
    void add_queued_vehicle(const QString& id, const QString& model) {
        const Map vehicle{{"id", id}, {"year", 2021}, {"make", "Polaris"}, {"model", model}};
        store->add_vehicle(vehicle);
        store->queue_operation("create_vehicle", vehicle);
    }

    // The rider edits or deletes one of the machines still on the phone.
    void touch_a_vehicle(std::mt19937& dice, QHash<QString, QString>& expected) {
        const List on_phone = store->data.list(u"vehicles");
        if (on_phone.empty()) return;
        const Map vehicle = on_phone.at(qsizetype(dice() % on_phone.size())).to_map();
        const QString id = vehicle.text(u"id");
        if (dice() % 3 == 0) {
            ++deletes;
            store->remove_vehicle(id);
            store->withdraw_queued_vehicle(id);
            expected.remove(id);
            return;
        }
        ++edits;
        Map edited = vehicle.deep_copy();
        edited.insert("model", vehicle.text(u"model") + "+");
        store->add_vehicle(edited);
        store->update_queued_vehicle(id, edited);
        expected.insert(id, edited.text(u"model"));
    }

    // Operations queued for the account signed in now (or for whoever signs in next).
    qsizetype pending_here() const {
        qsizetype count = 0;
        for (const Value& op : store->data.list(u"pending")) {
            const QString user = op.to_map().text(u"user");
            count += user.isEmpty() || user == app->account_id;
        }
        return count;
    }

    // Replays with the faults on, killing the app now and then, until nothing is left for this
    // account (or `rounds` have passed), then once more without faults.
    void replay_through_chaos(std::mt19937& dice, const std::function<void()>& meanwhile = {},
                              int rounds = 600) {
        proxy->faults = true;
        for (int round = 0; round < rounds && pending_here() > 0; ++round) {
            app->is_online = true;
            (void)client->sync_pending();  // started, not awaited
            const int ms = int(dice() % 40);
            wait_until([&] { return !client->busy(); }, ms);
            if (meanwhile) meanwhile();
            if (dice() % 2 == 0) {
                kill_and_restart();
            } else {
                wait_until([&] { return !client->busy(); }, 10'000);
            }
        }
        proxy->faults = false;
        if (rounds < 600) return;
        for (int round = 0; round < 5 && pending_here() > 0; ++round)
            (void)testing::run(client->sync_pending());
    }

    // A pass is on its way through the faults when the rider signs out; the next signs in.
    void sign_in_as(const QString& username, std::mt19937* cut_short = nullptr) {
        if (cut_short && app->is_signed_in()) {
            proxy->faults = true;
            (void)client->sync_pending();
            wait_until([] { return false; }, int((*cut_short)() % 40));
            proxy->faults = false;
        }
        app->logout();
        ASSERT_TRUE(wait_until([&] { return !client->busy(); }, 10'000));
        ASSERT_TRUE(testing::run(client->login(username, "trail-pass-1")));
        ASSERT_TRUE(wait_until([&] { return !client->busy(); }, 10'000));
    }

    // What the service holds for the account signed in now.
    void expect_account_holds(const QString& tag, int rides, int reports,
                              const QHash<QString, QString>& vehicles) {
        const List server_rides = testing::run(client->load_collection("/rides/"));
        ASSERT_EQ(server_rides.size(), rides) << tag.toStdString();
        QSet<QString> names;
        for (const Value& item : server_rides) {
            const Map summary = item.to_map();
            names.insert(summary.text(u"name"));
            const Map ride =
                testing::run(client->request("/rides/" + summary.text(u"id") + "/")).data.to_map();
            EXPECT_EQ(ride.text(u"status"), "FINISHED") << summary.text(u"name").toStdString();
            const List points = ride.list(u"points");
            ASSERT_EQ(points.size(), kPoints) << summary.text(u"name").toStdString();
            const QString ride_key = ride.list(u"points").at(0).to_map().text(u"client_id");
            const QString prefix = ride_key.left(ride_key.lastIndexOf(u'-'));
            for (int i = 0; i < kPoints; ++i) {
                ASSERT_EQ(points.at(i).to_map().text(u"client_id"),
                          QString("%1-p%2").arg(prefix).arg(i));
            }
            EXPECT_EQ(ride.list(u"waypoints").size(), 1);
        }
        for (int i = 0; i < rides; ++i)
            EXPECT_TRUE(names.contains(QString("%1 ride %2").arg(tag).arg(i))) << i;

        QSet<QString> report_texts;
        int mine = 0;
        for (const Value& item : testing::run(client->load_collection("/conditions/"))) {
            const Map report = item.to_map();
            if (report.text(u"user") != app->account_id) continue;
            ++mine;
            report_texts.insert(report.text(u"description"));
            EXPECT_TRUE(report.text(u"description").startsWith(tag + " "))
                << report.text(u"description").toStdString();
        }
        EXPECT_EQ(mine, reports) << tag.toStdString();
        EXPECT_EQ(report_texts.size(), reports) << tag.toStdString();

        QHash<QString, QString> held;
        for (const Value& item : testing::run(client->load_collection("/vehicles/"))) {
            const Map vehicle = item.to_map();
            EXPECT_FALSE(held.contains(vehicle.text(u"client_id"))) << "twice";
            held.insert(vehicle.text(u"client_id"), vehicle.text(u"model"));
        }
        EXPECT_EQ(held, vehicles) << tag.toStdString();
    }

    // After a kill, the phone holds what reached its disk: an edit or delete of the last
    // moment may be gone, and then the phone's copy is what the account must end up with.
    void adopt_phone_vehicles(QHash<QString, QString>& expected) {
        if (!std::exchange(restarted, false)) return;
        for (const Value& item : store->data.list(u"vehicles")) {
            const Map vehicle = item.to_map();
            expected.insert(vehicle.text(u"id"), vehicle.text(u"model"));
        }
    }

    std::unique_ptr<ChaosProxy> proxy;
    bool restarted = false;
    int kills = 0;
    int edits = 0;
    int deletes = 0;
};

TEST_F(Chaos, EverythingQueuedArrivesExactlyOnceThroughDropsDelaysAndKills) {
    ASSERT_TRUE(
        testing::run(client->register_account("rider", "", "trail-pass-1", "")).boolean(u"ok"));
    ASSERT_TRUE(wait_until([&] { return !client->busy(); }));
    std::mt19937 dice(4242);
    QHash<QString, QString> vehicles;  // client id: model expected on the account
    for (int i = 0; i < kRides; ++i) {
        const Map ride = chaos_ride("A", i);
        if (i % 3 == 0) store->create_ride(ride);  // created while recording
        store->finish_ride(ride);
    }
    for (int i = 0; i < kReports; ++i)
        store->add_report(Map{{"kind", "MUD"}, {"description", QString("A report %1").arg(i)}});
    for (int i = 0; i < kVehicles; ++i) {
        add_queued_vehicle(QString("veh-%1").arg(i), QString("RZR %1").arg(i));
        vehicles.insert(QString("veh-%1").arg(i), QString("RZR %1").arg(i));
    }

    store->flush();  // recorded a while before the first kill
    int rounds = 0;
    replay_through_chaos(dice, [&] {
        adopt_phone_vehicles(vehicles);
        // Early on, while most creations are still queued or on their way.
        if (++rounds <= 6 || dice() % 3 == 0) touch_a_vehicle(dice, vehicles);
    });
    adopt_phone_vehicles(vehicles);

    EXPECT_EQ(store->pending_count(), 0);
    EXPECT_GT(kills, 2);
    EXPECT_GT(proxy->dropped_before_answer + proxy->dropped_after_answer, 10);
    EXPECT_GT(edits + deletes, 3);
    expect_account_holds("A", kRides, kReports, vehicles);
}

TEST_F(Chaos, TwoRidersOnOnePhoneGetOnlyTheirOwn) {
    for (const char* name : {"bea", "cal"}) {
        ASSERT_TRUE(
            testing::run(client->register_account(name, "", "trail-pass-1", "")).boolean(u"ok"));
        ASSERT_TRUE(wait_until([&] { return !client->busy(); }));
    }
    std::mt19937 dice(777);
    QHash<QString, int> rides, reports;
    QHash<QString, QHash<QString, QString>> vehicles;
    const auto tag_of = [](const QString& who) { return who == "bea" ? "B" : "C"; };
    const auto record = [&](const QString& tag, int turn) {
        for (int i = 0; i < 2; ++i) store->finish_ride(chaos_ride(tag, rides[tag]++));
        for (int i = 0; i < 3; ++i) {
            store->add_report(
                Map{{"kind", "ROCK"},
                    {"description", QString("%1 report %2").arg(tag).arg(reports[tag]++)}});
        }
        const QString vehicle = QString("%1-veh-%2").arg(tag).arg(turn);
        add_queued_vehicle(vehicle, "X");
        vehicles[tag].insert(vehicle, "X");
        store->flush();  // recorded a while before the next kill
    };
    // Each rider records while signed in, and a few passes go through the faults before the
    // other rider takes the phone, cutting the last pass short. What is recorded while the
    // phone is signed out goes with the next rider to sign in.
    const QString riders[] = {"bea", "cal"};
    for (int turn = 0; turn < 8; ++turn) {
        const QString who = riders[turn % 2];
        if (turn % 3 == 2) {
            app->logout();
            ASSERT_TRUE(wait_until([&] { return !client->busy(); }, 10'000));
            record(tag_of(who), turn);
        }
        sign_in_as(who, &dice);
        if (turn % 3 != 2) record(tag_of(who), turn);
        replay_through_chaos(dice, {}, 6);
    }
    for (const QString& who : riders) {
        sign_in_as(who);
        replay_through_chaos(dice);
        EXPECT_EQ(pending_here(), 0);
        expect_account_holds(tag_of(who), rides[tag_of(who)], reports[tag_of(who)],
                             vehicles[tag_of(who)]);
    }
    EXPECT_EQ(store->pending_count(), 0);
    EXPECT_GT(kills, 1);
}

}  // namespace
}  // namespace kelvaro::dev
