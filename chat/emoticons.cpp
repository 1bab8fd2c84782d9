// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/emoticons.h"

#include "common/logcategory.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this free function, which
// loadEmoticonTable calls before it opens any resource file.
static void initEmotionResource()
{
    Q_INIT_RESOURCE(emotion);
}

namespace Emoticons {
namespace {

// The one process-wide table. byImage and byCode are the maps handed out publicly; the tag maps
// serve convertEmoticons and codesOfTags.
struct Table
{
    QMap<QString, QString> byImage;  // "N.png" -> code
    QMap<QString, QString> byCode;   // code -> "N.png"
    QHash<QString, QString> tagByCode; // code -> image tag of the image that wins
    QHash<QString, QString> tagByImage;
    QHash<QString, QString> codeByTag; // image tag -> code
    int longestCode = 0;
    bool loaded = false;
};

// Function-local static: it is empty, with loaded false, until loadEmoticonTable fills it.
Table &table()
{
    static Table t;
    return t;
}

// An image missing from the resources gives an empty tag instead of failing the load.
QString makeTag(const QString &imageName)
{
    QFile file(QStringLiteral(":/images/emotion/") + imageName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The images are stored as PNG already: their bytes are the PNG encoding.
    return QStringLiteral("<img class=\"expression-icon\" src = \"data:image/png;base64,")
        + QString::fromLatin1(file.readAll().toBase64()) + QStringLiteral("\"/>");
}

} // namespace

void loadEmoticonTable()
{
    initEmotionResource();
    // Built apart and moved in only at the end, so a missing table file (the early return) leaves
    // the previous table untouched.
    Table fresh;
    QFile file(QStringLiteral(":/images/emotion/emotion_escape.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(appLog) << "emoticon table missing:" << file.fileName();
        return;
    }
    int n = 0;
    while (!file.atEnd()) {
        const QString code = QString::fromUtf8(file.readLine()).trimmed();
        // n advances on every line, blank ones too, so line N stays paired with N.png.
        const QString image = QString::number(n++) + QStringLiteral(".png");
        fresh.byImage.insert(image, code);
        fresh.byCode.insert(code, image);
        fresh.tagByImage.insert(image, makeTag(image));
    }
    // A code listed twice shows the image that comes first in the table's
    // order; the reverse map keeps the same one.
    for (auto it = fresh.byImage.cbegin(); it != fresh.byImage.cend(); ++it) {
        // Blank codes get no tag and so are never converted. byImage is ordered by name as text:
        // "10.png" comes before "2.png", so if both carried one code, 10.png would win.
        if (it.value().isEmpty() || fresh.tagByCode.contains(it.value()))
            continue;
        fresh.tagByCode.insert(it.value(), fresh.tagByImage.value(it.key()));
        // Replaces the image the first loop left there (the last one read), so byCode agrees with
        // tagByCode.
        fresh.byCode.insert(it.value(), it.key());
        fresh.codeByTag.insert(fresh.tagByImage.value(it.key()), it.value());
        fresh.longestCode = qMax(fresh.longestCode, int(it.value().size()));
    }
    fresh.loaded = true;
    table() = std::move(fresh);
}

bool isLoaded()
{
    return table().loaded;
}

const QMap<QString, QString> &emoticonTable()
{
    return table().byImage;
}

const QMap<QString, QString> &reverseTable()
{
    return table().byCode;
}

QString imageTag(const QString &imageName)
{
    return table().tagByImage.value(imageName);
}

QString convertEmoticons(const QString &text)
{
    const Table &t = table();
    if (t.tagByCode.isEmpty() || text.isEmpty())
        return text;

    // Position -> length of the longest code found there.
    QMap<int, int> positions;
    // For example, with the codes "/:" and "/::)" and the text "a/::)b", both start at 1, and
    // position 1 keeps length 4.
    for (auto it = t.tagByCode.cbegin(); it != t.tagByCode.cend(); ++it) {
        const QString &code = it.key();
        // The search resumes past each match, so one code's matches never overlap, though
        // different codes may.
        for (int at = text.indexOf(code); at >= 0; at = text.indexOf(code, at + code.size())) {
            int &length = positions[at];
            length = qMax(length, int(code.size()));
        }
    }
    for (int at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1))
        positions.insert(at, 1);
    qCDebug(appLog) << "emtionPos.............." << positions;
    if (positions.isEmpty())
        return text;

    QString result;
    result.reserve(text.size() + positions.size() * 64);
    int done = 0;
    // QMap iterates by ascending position, so stretches are emitted left to right.
    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        // A stretch that starts inside the one before is part of it.
        if (it.key() < done)
            continue;
        result += text.midRef(done, it.key() - done);
        const QString piece = text.mid(it.key(), it.value());
        const auto tag = t.tagByCode.constFind(piece);
        result += tag != t.tagByCode.cend() ? *tag : piece;
        done = it.key() + it.value();
    }
    // The text after the last stretch.
    result += text.midRef(done);
    return result;
}

QStringList codesOfTags(const QString &html)
{
    static const QRegularExpression tag(QStringLiteral("<img class=\"expression-icon\" src = \"[^\"]*\"/>"));
    QStringList codes;
    for (auto it = tag.globalMatch(html); it.hasNext();)
        codes.append(table().codeByTag.value(it.next().captured(0)));
    return codes;
}

} // namespace Emoticons
