// kelvaro_dev_service: the development stand-in for the Kelvaro REST service.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>

#include "dev_service.h"

using namespace kelvaro::dev;

int main(int argc, char** argv) {
    // Tiles are drawn with QPainter into images; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("kelvaro_dev_service");

    QCommandLineParser parser;
    parser.setApplicationDescription("Development stand-in for the Kelvaro REST service.");
    parser.addHelpOption();
    parser.addOption({"port", "Port on 127.0.0.1 (0 picks a free one).", "port", "8765"});
    parser.addOption({"local-tiles", "Serve generated map tiles and point /config/ at them."});
    parser.addOption({"data",
                      "Keep accounts and rides in this SQLite database (a JSON state file of "
                      "earlier versions there is imported once).",
                      "file"});
    parser.addOption({"user",
                      "Create (or reset) the account NAME with PASSWORD at start; may repeat. "
                      "KELVARO_DEV_USER gives one more.",
                      "name:password"});
    parser.process(app);

    DevService::Options options;
    bool port_ok = false;
    const uint port = parser.value("port").toUInt(&port_ok);
    if (!port_ok || port > 65535) {
        std::fprintf(stderr, "kelvaro_dev_service: --port takes 0..65535\n");
        return 2;
    }
    options.port = quint16(port);
    options.local_tiles = parser.isSet("local-tiles");
    options.data_file = parser.value("data");
    // Accounts made at start are development accounts: give them riders to be friends with.
    options.seed_neighbours = true;
    QStringList users = parser.values("user");
    if (const QString env = qEnvironmentVariable("KELVARO_DEV_USER"); !env.isEmpty()) {
        users.append(env);
    }
    for (const QString& text : users) {
        const auto account = parse_account(text);
        if (!account) {
            std::fprintf(stderr, "kelvaro_dev_service: an account is NAME:PASSWORD\n");
            return 2;
        }
        options.accounts.append(*account);
    }

    DevService service(options);
    if (!service.start()) {
        std::fprintf(stderr, "kelvaro_dev_service: %s\n", qPrintable(service.error_text()));
        return 1;
    }
    // One line on stdout, so a script can read the address when the port was picked.
    std::printf("Listening on %s\n", qPrintable(service.base_url()));
    std::fflush(stdout);
    return app.exec();
}
