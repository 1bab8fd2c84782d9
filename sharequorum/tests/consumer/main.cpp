// SPDX-License-Identifier: GPL-3.0-or-later
#include <sharequorum/sharequorum.h>

#include <cstdio>

int main()
{
    using namespace sharequorum;
    const std::string secret = "installed and linked";
    std::vector<byte> bytes(secret.begin(), secret.end());
    // The appended zero is the terminating byte that recoverSecretKey drops again, so the
    // recovered bytes compare equal to the secret's C string.
    bytes.push_back(0);
    QStringList texts;
    for (const share &s : secret_share(bytes, 2, 3)) {
        // Share 2 is skipped, so recovery uses shares 1 and 3 and shows that a gap in the share
        // numbers is fine at threshold two.
        if (s.x == 2)
            continue;
        texts << QString::fromStdString("2-" + std::to_string(s.x) + '-' + base64_enc(s.data) + '-'
                                        + crc24_to_text(compute_crc24(2, s.x, s.data)));
    }
    const QByteArray back = SecretkeySplit::recoverSecretKey(texts);
    std::printf("%s\n", back.constData());
    // The exit status is 0 only when the round trip gives back the exact text.
    return back == QByteArray(secret.c_str()) ? 0 : 1;
}
