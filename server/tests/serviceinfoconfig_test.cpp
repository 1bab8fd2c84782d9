// SPDX-License-Identifier: GPL-3.0-or-later
// Server address from the configuration file, the signed query and the JSON
// text forms handed on by the client.
#include "server/jsontext.h"
#include "server/serviceinfoconfig.h"
#include "server/urlsigner.h"
#include "testing/support/testutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

// Drives the ServiceInfoConfig singleton through its file. Its values carry over from one test
// function to the next, so each test writes the file it needs before loading.
class ServiceInfoConfigTest : public QObject
{
    Q_OBJECT

private:
    // The same path that DSocketClientTestBase::useServiceConfig writes to.
    static QString configFile() { return ServiceInfoConfig::configDir() + QStringLiteral("service_support_config.json"); }

    static void writeConfig(const QByteArray &text)
    {
        QDir().mkpath(ServiceInfoConfig::configDir());
        QFile file(configFile());
        // Truncate, so a shorter text leaves no tail of the previous file.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The folder checked below is a fixed system path that these tests remove, rewrite and
        // delete, so they run only under this guard.
        TSS_REQUIRE_SANDBOX();
        // The expected folder contains the application name, so the name is set before configDir
        // is compared.
        QCoreApplication::setApplicationName(QStringLiteral("tarvo-service-support"));
        QCOMPARE(ServiceInfoConfig::configDir(), QStringLiteral("/usr/share/tarvo-service-support/ini/"));
    }

    void loadConfig_createsMissingFolder()
    {
        // Start without the folder, so loadConfig has to create it.
        QDir(ServiceInfoConfig::configDir()).removeRecursively();
        ServiceInfoConfig::instance()->loadConfig();
        QVERIFY(QDir(ServiceInfoConfig::configDir()).exists());
    }

    void loadConfig_readsStringValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("port");

        QTest::newRow("both strings") << QByteArray(R"({"service_url": "support.example.org", "service_port": "443"})")
                                      << "support.example.org" << "443";
        QTest::newRow("white space around, other keys")
            << QByteArray("\n  {\"other\": 1, \"service_url\": \"192.0.2.10\", \"service_port\": \"8080\"}  \n\n")
            << "192.0.2.10" << "8080";
        // Only JSON strings are read: a numeric port gives an empty text, not "443".
        QTest::newRow("numeric port reads empty") << QByteArray(R"({"service_url": "h.example", "service_port": 443})")
                                                  << "h.example" << "";
        QTest::newRow("missing keys read empty") << QByteArray("{}") << "" << "";
    }

    void loadConfig_readsStringValues()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, url);
        QFETCH(QString, port);
        writeConfig(text);
        ServiceInfoConfig::instance()->loadConfig();
        QCOMPARE(ServiceInfoConfig::instance()->serviceUrl(), url);
        QCOMPARE(ServiceInfoConfig::instance()->servicePort(), port);
    }

    void loadConfig_failureKeepsPreviousValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("warning");

        QTest::newRow("no file") << QByteArray() << false << QByteArray("open service config json file fail");
        QTest::newRow("broken JSON") << QByteArray(R"({"service_url": "x.example",)") << true
                                     << QByteArray("json error!");
        QTest::newRow("array, not object") << QByteArray(R"(["x.example", "1"])") << true
                                           << QByteArray("json error!");
    }

    void loadConfig_failureKeepsPreviousValues()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, warning);

        // A good file is loaded first, so the values that must survive the failed load are known.
        writeConfig(R"({"service_url": "good.example", "service_port": "8443"})");
        ServiceInfoConfig::instance()->loadConfig();
        if (fileExists)
            writeConfig(text);
        else
            QVERIFY(QFile::remove(configFile()));

        // ignoreMessage both silences and requires the warning: the test fails if loadConfig does
        // not print it.
        QTest::ignoreMessage(QtWarningMsg, warning.constData());
        ServiceInfoConfig::instance()->loadConfig();
        // A failed load leaves the previous values in place rather than clearing them.
        QCOMPARE(ServiceInfoConfig::instance()->serviceUrl(), QStringLiteral("good.example"));
        QCOMPARE(ServiceInfoConfig::instance()->servicePort(), QStringLiteral("8443"));
    }

    // A file that cannot be used gets, beside the fixed message, one line
    // naming it and what was wrong, for whoever reads the user's log.
    void loadConfig_damagedFileNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("fixed");     // the fixed message; empty: none
        QTest::addColumn<QString>("problem");      // regular expression after "<file>: "

        QTest::newRow("broken JSON") << "file" << QByteArray(R"({"service_url": "x.example",)")
                                     << QByteArray("json error!") << "not valid JSON: .* at byte \\d+";
        QTest::newRow("array") << "file" << QByteArray(R"(["x"])") << QByteArray("json error!")
                               << "holds an array, not an object";
        // qint64(50) << 20 = 52428800 bytes, above the 65536-byte limit that the message names;
        // resize makes a file of that size without writing its content.
        QTest::newRow("50 MB") << "large" << QByteArray() << QByteArray("open service config json file fail")
                               << "52428800 bytes, more than 65536";
        QTest::newRow("a folder") << "folder" << QByteArray() << QByteArray("open service config json file fail")
                                  << "a folder, not a file";
        // Wrong value types give no fixed message, only the line naming the damaged file.
        QTest::newRow("port a number") << "file" << QByteArray(R"({"service_url": "h.example", "service_port": 443})")
                                       << QByteArray() << "service_port is a number, not a text";
        QTest::newRow("address an object") << "file" << QByteArray(R"({"service_url": {}, "service_port": "1"})")
                                           << QByteArray() << "service_url is an object, not a text";
    }

    void loadConfig_damagedFileNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, fixed);
        QFETCH(QString, problem);

        // Both a file and a folder may be left at this path by earlier rows, since the "a folder"
        // row puts a folder there.
        QFile::remove(configFile());
        QDir(configFile()).removeRecursively();
        if (kind == QLatin1String("folder")) {
            // mkpath on the file's own path leaves a folder where the file should be.
            QVERIFY(QDir().mkpath(configFile()));
        } else if (kind == QLatin1String("large")) {
            QFile file(configFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(50) << 20));
        } else {
            writeConfig(text);
        }
        if (!fixed.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, fixed.constData());
        // The fixed prefix with the file path is escaped so its dots and slashes match literally,
        // while problem stays a pattern; the anchors require the whole line.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(
            QStringLiteral("Damaged data in ") + configFile() + QStringLiteral(": ")) + problem + QLatin1Char('$')));
        ServiceInfoConfig::instance()->loadConfig();

        // Clean up, so later rows and tests find neither the folder nor the 50 MB file.
        QFile::remove(configFile());
        QDir(configFile()).removeRecursively();
    }

    // Expected digests computed apart from this code (sha256sum over the
    // Latin-1 bytes of uname&word&timestamp); the server checks the same.
    void signature_data()
    {
        QTest::addColumn<QString>("uname");
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<QString>("sign");

        QTest::newRow("empty name starts with &")
            << "" << "4294967295" << "b0afbf0eb12fbbe052979d4aee60ed94930edd8bc25b404907b9f47119a5b8aa";
        QTest::newRow("plain name") << "demo" << "4294967295"
                                    << "ff16bf911e6f9834621ccf24ad392233893b4c403e1ca8de037a5a20989a44b3";
        QTest::newRow("ticket timestamp") << "demo" << "4294967294"
                                          << "78bd63e97edfd91998a4bece01ec091ed124f3b518cc4ef0138ce72e3df14f63";
        QTest::newRow("Latin-1 letter is one byte")
            << QStringLiteral("Jos\u00e9") << "4294967295"
            << "e89b52b8baf4ae5eeacf0c434639b8dc115e449a082f2352d01a4d10e2f73ac2";
        QTest::newRow("CJK hashed as ?") << QStringLiteral("\u5f20\u4e09") << "4294967295"
                                         << "84d5b9522453d424d407a43cd29d2a573c4ca23b77953c6bf640d3913c77671c";
        QTest::newRow("astral char is two ?") << QString::fromUtf8("\xf0\x9f\x98\x80") << "4294967295"
                                              << "84d5b9522453d424d407a43cd29d2a573c4ca23b77953c6bf640d3913c77671c";
        // With no timestamp the signature is empty.
        QTest::newRow("empty timestamp, empty sign") << "demo" << "" << "";
    }

    void signature()
    {
        QFETCH(QString, uname);
        QFETCH(QString, timestamp);
        QFETCH(QString, sign);
        QCOMPARE(UrlSigner::signature(uname, timestamp), sign);
    }

    void signedQuery_appendsNameUnencoded()
    {
        // The test expects fixed timestamps, which keeps the digests above comparable.
        QCOMPARE(UrlSigner::signingTimestamp(), QStringLiteral("4294967295"));
        QCOMPARE(UrlSigner::ticketTimestamp(), QStringLiteral("4294967294"));
        // The name goes into the query as is: neither + nor the space is percent-encoded.
        QCOMPARE(UrlSigner::signedQuery(QStringLiteral("a+b c"), QStringLiteral("4294967295")),
                 QStringLiteral("uname=a+b c&timestamp=4294967295&sign="
                                "278ac95bec67dbc86cf90ce9436b9e759c8457c0611a3c454cc1f142b0e01be7"));
    }

    void localAccountName_emptyWithoutAccountService()
    {
        // NO_SERVICES: nothing answers on the system bus stand-in.
        QCOMPARE(UrlSigner::localAccountName(), QString());
    }

    void normalizedJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("normalized");

        // The normalized form puts one space inside braces and brackets, after colons and after
        // commas.
        QTest::newRow("object") << QByteArray(R"({"a":1,"b":[2,3]})") << QByteArray(R"({ "a": 1, "b": [ 2, 3 ] })");
        QTest::newRow("empty object") << QByteArray("{}") << QByteArray("{ }");
        QTest::newRow("nested") << QByteArray(R"({"o":{"k":"v"}})") << QByteArray(R"({ "o": { "k": "v" } })");
        QTest::newRow("blanks inside strings kept")
            << QByteArray(R"({"t":"a   b  "})") << QByteArray(R"({ "t": "a   b  " })");
        // The normalizer must not treat an escaped quote as the end of a string; otherwise the
        // blanks after it would be handled as if they were outside the string.
        QTest::newRow("escaped quote does not end string")
            << QByteArray("{\"t\":\"say \\\"  hi\\\"  \"}") << QByteArray("{ \"t\": \"say \\\"  hi\\\"  \" }");
        QTest::newRow("line break stays escaped") << QByteArray(R"({"t":"1\n2"})") << QByteArray(R"({ "t": "1\n2" })");
        // An escaped backslash right before the closing quote does end the string, so the next key
        // and the blanks inside its value are read correctly.
        QTest::newRow("backslash before quote")
            << QByteArray("{\"t\":\"x\\\\\",\"u\":\"  y\"}") << QByteArray("{ \"t\": \"x\\\\\", \"u\": \"  y\" }");
    }

    void normalizedJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, normalized);
        const QJsonDocument doc = QJsonDocument::fromJson(json);
        QVERIFY(!doc.isNull());
        QCOMPARE(JsonText::normalized(doc), normalized);
        // Normalizing changes only the spacing: parsing the result again gives the same document.
        QCOMPARE(QJsonDocument::fromJson(JsonText::normalized(doc)), doc);
    }
};

QTEST_GUILESS_MAIN(ServiceInfoConfigTest)
#include "serviceinfoconfig_test.moc"
