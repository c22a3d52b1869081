// Saving and restoring the session (QSettings INI through a scratch file, then an atomic
// replace), beside a plain atomic write of the same bytes, and the cost of a resource lookup
// with and without an overlay root in front. Run a Release build.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app_state/app_state.h"
#include "platform/files.h"
#include "platform/resources.h"

using namespace kelvaro;

namespace {

class MemoryStore : public CredentialStore {
public:
    QString read(const QString& key) override { return entries.value(key); }
    void write(const QString& key, const QString& value) override { entries.insert(key, value); }
    QHash<QString, QString> entries;
};

// A full service profile: a few dozen keys, nested contact and a list of styles.
Map service_profile() {
    Map profile = AppState::default_profile();
    profile.insert("display_name", "Jo Ellis");
    profile.insert("bio", QString(400, QLatin1Char('x')));
    profile.insert("riding_styles", List{"MUD", "ROCK_CRAWL", "TRAIL", "DUNES"});
    profile.insert("emergency_contact", Map{{"name", "Sam"}, {"phone", "+1 501 555 0100"}});
    for (int i = 0; i < 30; ++i) profile.insert(QStringLiteral("field_%1").arg(i), i * 1.5);
    return profile;
}

// A signed-in session with a full profile, saved once into `dir`.
struct SavedSession {
    QTemporaryDir dir;
    MemoryStore store;
    QString path = dir.filePath("session.cfg");
    AppState app{{path, &store}};
    SavedSession() {
        app.user = service_profile();
        app.access_token = "access";
        app.save_session();
    }
    qint64 file_size() const { return read_whole_file(path)->size(); }
};

void BM_SaveSession(benchmark::State& state) {
    SavedSession session;
    for (auto _ : state) session.app.save_session();
    state.SetBytesProcessed(state.iterations() * session.file_size());
}
BENCHMARK(BM_SaveSession)->Unit(benchmark::kMicrosecond);

void BM_PlainAtomicWriteOfTheSameBytes(benchmark::State& state) {
    SavedSession session;
    const QByteArray bytes = *read_whole_file(session.path);
    const QString plain = session.dir.filePath("plain.cfg");
    for (auto _ : state) write_file_atomically(plain, bytes);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_PlainAtomicWriteOfTheSameBytes)->Unit(benchmark::kMicrosecond);

void BM_RestoreSession(benchmark::State& state) {
    SavedSession session;
    for (auto _ : state) {
        AppState app({session.path, &session.store});
        benchmark::DoNotOptimize(app.user.size());
    }
}
BENCHMARK(BM_RestoreSession)->Unit(benchmark::kMicrosecond);

void BM_ResourcePath(benchmark::State& state) {
    set_resource_overlay_root(state.range(0) ? QStringLiteral(":/kelvaro-dev") : QString());
    const QString name = QStringLiteral("assets/logo-splash.png");
    for (auto _ : state) benchmark::DoNotOptimize(resource_path(name));
    set_resource_overlay_root(QString());
    state.SetLabel(state.range(0) ? "overlay root set, not holding the file" : "no overlay");
}
BENCHMARK(BM_ResourcePath)->Arg(0)->Arg(1);

}  // namespace
