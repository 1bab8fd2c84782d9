// SPDX-License-Identifier: GPL-3.0-or-later
// tss-keysplit: turns the PEM public key that encrypts log values into the
// three share texts the client embeds (threshold 3, share numbers 1..3).
#include "sharequorum/base64.h"
#include "sharequorum/secretkeysplit.h"
#include "sharequorum/share.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <exception>

namespace {

// With a threshold equal to the share count, all three share texts are needed to rebuild the key.
constexpr unsigned threshold = 3;
constexpr unsigned shareCount = 3;

// Prints the message with the tool's prefix and returns 1, which main passes on as the exit
// status.
int fail(const QString &message)
{
    std::fprintf(stderr, "tss-keysplit: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tss-keysplit"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Splits a PEM public key into the three share texts (K = 3) the client rebuilds it from.\n"
        "One text per line is written to standard output or to --output."));
    parser.addHelpOption();
    QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Write the share texts to <file>."), QStringLiteral("file"));
    parser.addOption(outputOption);
    parser.addPositionalArgument(QStringLiteral("key"), QStringLiteral("PEM public key (\"BEGIN PUBLIC KEY\" or \"BEGIN RSA PUBLIC KEY\")."));
    parser.process(app);
    // Anything other than exactly one key file shows the help text and exits with status 1.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(1);

    QFile keyFile(parser.positionalArguments().constFirst());
    if (!keyFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(keyFile.fileName(), keyFile.errorString()));
    const QByteArray pem = keyFile.readAll();
    if (!pem.contains("BEGIN RSA PUBLIC KEY") && !pem.contains("BEGIN PUBLIC KEY"))
        return fail(QStringLiteral("%1 holds no PEM public key").arg(keyFile.fileName()));
    // A PEM file that also holds a private key is refused, even when it contains a public key
    // block.
    if (pem.contains("PRIVATE KEY"))
        return fail(QStringLiteral("%1 contains a private key; give the public half only").arg(keyFile.fileName()));

    QStringList texts;
    try {
        // The receiving side drops the last rebuilt byte: append it here.
        std::vector<sharequorum::byte> secret(pem.begin(), pem.end());
        secret.push_back(0);
        // Each share becomes the text threshold-x-data-crc. Share 2 reads "3-2-<data>-<crc>", and
        // its checksum covers the threshold, the share number and the data.
        for (const sharequorum::share &s : sharequorum::secret_share(secret, threshold, shareCount)) {
            const std::string text = std::to_string(threshold) + '-' + std::to_string(s.x) + '-'
                + sharequorum::share_to_text(threshold, s, false) + '-'
                + sharequorum::crc24_to_text(sharequorum::compute_crc24(threshold, s.x, s.data));
            texts << QString::fromStdString(text);
        }
        // Never hand out shares that do not rebuild the key byte for byte.
        if (SecretkeySplit::recoverSecretKey(texts) != pem)
            return fail(QStringLiteral("the shares do not rebuild the key"));
    } catch (const std::exception &e) {
        // Any std::exception from splitting, formatting or rebuilding is reported and ends the
        // tool with status 1.
        return fail(QString::fromUtf8(e.what()));
    }

    // One share text per line, with a final line feed after the last one.
    const QByteArray out = texts.join(QLatin1Char('\n')).toLatin1() + '\n';
    if (!parser.isSet(outputOption)) {
        std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
        // A failed flush means the texts may not have reached standard output, so the exit status
        // becomes 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write never leaves a partial file behind.
    QSaveFile file(parser.value(outputOption));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    return 0;
}
