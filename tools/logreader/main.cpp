// SPDX-License-Identifier: GPL-3.0-or-later
// tss-logreader: prints a client log with every encrypted value
// ("LicenseLogEncryptSign" + Base64) replaced by its plain text.
#include "tools/logreader/logdecryptor.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    // The application object must exist before QCommandLineParser::process, which reads its
    // arguments and ends the process itself for --help or unknown options.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tss-logreader"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Decrypts the encrypted values of a service-and-support client log.\n"
        "Exit status: 0 when every value was decrypted, 3 when some stayed encrypted, 1 on errors."));
    parser.addHelpOption();
    QCommandLineOption keyOption({QStringLiteral("k"), QStringLiteral("key")},
                                 QStringLiteral("PEM private key of the log key pair."), QStringLiteral("file"));
    parser.addOption(keyOption);
    parser.addPositionalArgument(QStringLiteral("log"), QStringLiteral("Log file; standard input when absent or \"-\"."));
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    // The key is required and at most one log may be named; showHelp prints usage and ends the
    // process with status 1.
    if (!parser.isSet(keyOption) || args.size() > 1)
        parser.showHelp(1);

    QFile keyFile(parser.value(keyOption));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tss-logreader: cannot read %s: %s\n", qPrintable(keyFile.fileName()),
                     qPrintable(keyFile.errorString()));
        return 1;
    }
    const LogDecryptor decryptor(keyFile.readAll());
    // The decryptor is invalid for an encrypted, public or non-RSA key, or for bytes that are not
    // PEM.
    if (!decryptor.isValid()) {
        std::fprintf(stderr, "tss-logreader: %s is no unencrypted RSA private key\n", qPrintable(keyFile.fileName()));
        return 1;
    }

    QFile input;
    const bool fromStdin = args.isEmpty() || args.constFirst() == QLatin1String("-");
    // The comma expression sets the file name before opening, so both branches yield just the
    // result of open.
    const bool opened = fromStdin ? input.open(stdin, QIODevice::ReadOnly)
                                  : (input.setFileName(args.constFirst()), input.open(QIODevice::ReadOnly));
    if (!opened) {
        // With no argument, value(0, "-") names standard input "-" in the message.
        std::fprintf(stderr, "tss-logreader: cannot read %s: %s\n", qPrintable(args.value(0, QStringLiteral("-"))),
                     qPrintable(input.errorString()));
        return 1;
    }

    // Line by line, so that a followed or huge log streams; a value never
    // spans lines.
    int failures = 0;
    while (!input.atEnd()) {
        int lineFailures = 0;
        // readLine keeps each line's newline, and decryptText copies all other bytes through, so
        // the output keeps the log's line endings.
        const QByteArray line = decryptor.decryptText(input.readLine(), &lineFailures);
        failures += lineFailures;
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    }
    // A failed flush, for example on a closed pipe, returns 1 before the failure count is checked,
    // so a write error outranks status 3.
    if (std::fflush(stdout) != 0)
        return 1;
    if (failures > 0) {
        std::fprintf(stderr, "tss-logreader: %d value(s) could not be decrypted with this key\n", failures);
        return 3;
    }
    return 0;
}
