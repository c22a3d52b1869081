// Every text the rider reads goes through tr(): this scan of src/main finds string literals that
// read as words (letters and a space, or one capitalised word such as "EDIT") outside tr(),
// QCoreApplication::translate() and the QT_TR_NOOP markers. Log lines, style sheets and the
// literals of kAllowed are not the rider's.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// Texts kept as they stand: keys and stored values that are also shown (mark kinds, vehicle
// types, trail sources), the app's name, and file-dialog filters handed to the system.
const QSet<QString> kAllowed{
    QStringLiteral("DIRT BIKE"),
    QStringLiteral("DEEP WATER"),
    QStringLiteral("TREE DOWN"),
    QStringLiteral("TRAIL CLOSED"),
    QStringLiteral("BROKEN BRIDGE"),
    QStringLiteral("SCENIC SPOT"),
    QStringLiteral("USDA MVUM"),
    QStringLiteral("Current Ride Group"),
    // Unit symbols, the same in every language; a GPX file's own fields; a log's detail.
    QStringLiteral(" km"),
    QStringLiteral(" mi"),
    QStringLiteral("Severity %1"),
    QStringLiteral("(not a URL)"),
    // The names of the coordinate grids, the same in every language.
    QStringLiteral("\\nUTM "),
    QStringLiteral("UPS %1"),
    // The UTM latitude bands.
    QStringLiteral("CDEFGHJKLMNPQRSTUVWX"),
    // The sample emergency contact of the SOS screenshot: a profile's value, not the app's text.
    QStringLiteral("Jane Doe +1 501 555 0100"),
};

// Single words that are keys and stored values (statuses, roles, kinds, tabs, formats, class
// names), shown as the service sends them where they are shown at all; and the app's name.
const QSet<QString> kKeys{
    QStringLiteral("ACCEPTED"),   QStringLiteral("ADMIN"),     QStringLiteral("ATV"),
    QStringLiteral("CAMP"),       QStringLiteral("CLEANUP"),   QStringLiteral("CLOSED"),
    QStringLiteral("COMMUNITY"),  QStringLiteral("COMPLETED"), QStringLiteral("DECLINED"),
    QStringLiteral("DIFFICULT"),  QStringLiteral("EASY"),      QStringLiteral("EVENT"),
    QStringLiteral("EXTREME"),    QStringLiteral("FRIENDS"),   QStringLiteral("FUEL"),
    QStringLiteral("GARAGE"),     QStringLiteral("GOING"),     QStringLiteral("GROUPS"),
    QStringLiteral("HAZARD"),     QStringLiteral("HOME"),      QStringLiteral("INTERESTED"),
    QStringLiteral("JOINED"),     QStringLiteral("JPEG"),      QStringLiteral("KELVARO"),
    QStringLiteral("Kelvaro"),    QStringLiteral("MAP"),       QStringLiteral("MEETUP"),
    QStringLiteral("MEMBER"),     QStringLiteral("MODERATE"),  QStringLiteral("MUD"),
    QStringLiteral("NOBODY"),     QStringLiteral("Nobody"),    QStringLiteral("NONE"),
    QStringLiteral("OFFICIAL"),   QStringLiteral("OPEN"),      QStringLiteral("OTHER"),
    QStringLiteral("OWNER"),      QStringLiteral("PARKING"),   QStringLiteral("PAUSED"),
    QStringLiteral("PENDING"),    QStringLiteral("PNG"),       QStringLiteral("POST"),
    QStringLiteral("PROFILE"),    QStringLiteral("PUBLIC"),    QStringLiteral("QAbstractButton"),
    QStringLiteral("RALLY"),      QStringLiteral("RECORDING"), QStringLiteral("RESTRICTED"),
    QStringLiteral("SOS"),        QStringLiteral("TRAINING"),  QStringLiteral("UNKNOWN"),
    QStringLiteral("UNVERIFIED"), QStringLiteral("UPDATE"),    QStringLiteral("UTV"),
    QStringLiteral("VERIFIED"),   QStringLiteral("WASHOUT"),   QStringLiteral("WELCOME"),
};
// Kind fallbacks shown where the service names none are the service's words too ("UPDATE" as a
// notice's category); a button or a toast saying them still goes through tr().
const QRegularExpression kServiceFallback(QStringLiteral(R"(\btext(_or)?\([^;]*$)"));

// Files whose texts are for developers: the command line's errors, printed to the terminal.
const QSet<QString> kDeveloperFiles{QStringLiteral("app/launch_options.cpp")};

// Statements whose texts are for developers: logs, style sheets, patterns.
const QRegularExpression kDeveloperStatement(QStringLiteral(
    R"(log_(warning|info|error|debug)|q(Warning|Debug|Fatal|Critical|Info)|fprintf|setStyleSheet|QRegularExpression|style_sheet|static_assert|Q_ASSERT)"));
// What may stand right before a text the rider reads.
const QRegularExpression kTranslated(QStringLiteral(
    R"((\btr|QT_TR_NOOP|QT_TRANSLATE_NOOP\(\s*"[^"]*"\s*,|translate\(\s*"[^"]*"\s*,|translate|QT_TRANSLATE_NOOP)\(?\s*$)"));
const QRegularExpression kWords(QStringLiteral(R"([A-Za-z]{2}.*\s|\s.*[A-Za-z]{2})"));
// A single word read as a label or a button: it starts with a capital ("EDIT", "Units"); keys
// and stored values are lower case ("primary", "vehicle_id").
const QRegularExpression kLabel(QStringLiteral(R"(^[A-Z][A-Za-z']+[.!?:]?$)"));

struct Literal {
    qsizetype start;  // offset of the opening quote of the first piece
    QString text;     // the pieces joined, escapes left as written
};

// The plain string literals of `source` (no u"" or R"" ones), adjacent pieces joined, with
// comments, character literals and #include lines skipped.
QList<Literal> literals_of(const QString& source) {
    QList<Literal> out;
    qsizetype last_end = -1;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'/' && i + 1 < source.size() && source[i + 1] == u'/') {
            while (i < source.size() && source[i] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < source.size() && source[i + 1] == u'*') {
            i = source.indexOf(QStringLiteral("*/"), i + 2);
            if (i < 0) break;
            ++i;
        } else if (c == u'#' && (i == 0 || source[i - 1] == u'\n')) {
            while (i < source.size() && source[i] != u'\n') ++i;
        } else if (c == u'\'') {
            ++i;
            while (i < source.size() && source[i] != u'\'') i += source[i] == u'\\' ? 2 : 1;
        } else if (c == u'"') {
            const bool prefixed =
                i > 0 && (source[i - 1].isLetterOrNumber() || source[i - 1] == u'_');
            const qsizetype open = i;
            ++i;
            QString text;
            while (i < source.size() && source[i] != u'"') {
                if (source[i] == u'\\' && i + 1 < source.size()) text += source[i++];
                text += source[i++];
            }
            if (prefixed) continue;  // u"", R"", u8"": keys and raw patterns
            const bool joins = last_end >= 0 && !out.isEmpty() &&
                               source.mid(last_end, open - last_end).trimmed().isEmpty();
            if (joins) {
                out.last().text += text;
            } else {
                out.append({open, text});
            }
            last_end = i + 1;
        }
    }
    return out;
}

// The statement before `at`: back to the last ';', '{' or '}'.
QString statement_before(const QString& source, qsizetype at) {
    qsizetype from = at;
    while (from > 0 && source[from - 1] != u';' && source[from - 1] != u'{' &&
           source[from - 1] != u'}')
        --from;
    return source.mid(from, at - from);
}

// A style declaration ("padding:8px 12px;") is not prose.
const QRegularExpression kStyle(QStringLiteral(R"(^[a-z-]+:[^ ;]*[^;]*;)"));

bool reads_as_words(const QString& text) {
    if (kLabel.match(text).hasMatch()) return !kKeys.contains(text);
    if (kStyle.match(text).hasMatch()) return false;
    if (!kWords.match(text).hasMatch()) return false;
    // Style sheets, URLs and markup are not prose.
    return !text.contains(u'{') && !text.contains(QStringLiteral("://")) && !text.startsWith(u'<');
}

TEST(Texts, EveryTextTheRiderReadsGoesThroughTr) {
    QStringList untranslated;
    QDirIterator files(QStringLiteral(KELVARO_MAIN_SOURCE_DIR), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        ++scanned;
        const QString name =
            file.fileName().mid(QStringLiteral(KELVARO_MAIN_SOURCE_DIR).size() + 1);
        if (kDeveloperFiles.contains(name)) continue;
        for (const Literal& literal : literals_of(source)) {
            if (!reads_as_words(literal.text) || kAllowed.contains(literal.text)) continue;
            const QString before = source.left(literal.start);
            if (kTranslated.match(before).hasMatch()) continue;
            const QString statement = statement_before(source, literal.start);
            if (kDeveloperStatement.match(statement).hasMatch()) continue;
            if (!literal.text.contains(u' ') && kServiceFallback.match(statement).hasMatch())
                continue;
            const qsizetype line = before.count(u'\n') + 1;
            untranslated << QStringLiteral("%1:%2: \"%3\"")
                                .arg(file.fileName().mid(
                                    QStringLiteral(KELVARO_MAIN_SOURCE_DIR).size() + 1))
                                .arg(line)
                                .arg(literal.text);
        }
    }
    EXPECT_GT(scanned, 50);
    EXPECT_TRUE(untranslated.isEmpty())
        << "Texts the rider reads without tr() (wrap them, or add a key to kAllowed):\n"
        << untranslated.join(u'\n').toStdString();
}

}  // namespace
