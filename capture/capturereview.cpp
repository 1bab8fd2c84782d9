// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/capturereview.h"

#include <QSaveFile>

namespace {

// Text bytes for HTML: invalid UTF-8 shows as U+FFFD here only; the file
// gets the bytes as they are.
QString escaped(const char *data, int size)
{
    // Decoding turns invalid UTF-8 into U+FFFD and escaping turns markup characters into entities,
    // so captured text cannot inject tags into the preview.
    return QString::fromUtf8(data, size).toHtmlEscaped();
}

} // namespace

CaptureReview::CaptureReview(const QByteArray &text, const Redactor::Identity &identity)
    : m_text(text)
    , m_redactor(identity)
{
    // Matches are found once, here; later switches only choose which of them apply. The counts
    // cover every match, whether or not its kind is enabled.
    m_matches = m_redactor.find(m_text);
    for (const Redactor::Match &match : qAsConst(m_matches))
        ++m_counts[match.kind];
}

void CaptureReview::setEnabled(Redactor::Kind kind, bool on)
{
    if (on)
        m_kinds |= Redactor::bit(kind);
    else
        m_kinds &= ~Redactor::bit(kind);
}

QString CaptureReview::previewHtml(int maxBytes, bool *cut) const
{
    // Indexed by Redactor::Kind, so the order of these class names follows the order of the kinds.
    static const char *const classes[Redactor::kKindCount] = {"user", "host", "home", "ipv4", "ipv6", "mac", "email"};
    QString html;
    html.reserve(qMin(maxBytes, m_text.size()) + 1024);
    html += QStringLiteral("<pre>");
    // Cut at the end of the line where maxBytes falls.
    qint64 end = qMin<qint64>(maxBytes, m_text.size());
    // For example, with maxBytes 100, a byte 99 that is not '\n' and the next '\n' at 130, end
    // becomes 131. With no later newline the whole text is shown.
    if (end < m_text.size() && end > 0 && m_text.at(int(end - 1)) != '\n') {
        const int nl = m_text.indexOf('\n', int(end));
        end = nl < 0 ? m_text.size() : nl + 1;
    }
    qint64 at = 0;
    // The break on the first match at or past end relies on m_matches being in offset order.
    for (const Redactor::Match &m : m_matches) {
        if (m.offset >= end)
            break;
        // A match of a disabled kind stays in the text as it is, copied with the next gap.
        if (!(m_kinds & Redactor::bit(m.kind)))
            continue;
        html += escaped(m_text.constData() + at, int(m.offset - at));
        html += QStringLiteral("<span class=\"%1\">").arg(QLatin1String(classes[m.kind]));
        html += QString::fromLatin1(Redactor::placeholder(m)).toHtmlEscaped();
        html += QStringLiteral("</span>");
        at = m.offset + m.length;
    }
    // A match that starts before end may run past it; raising end to at keeps the last copy's
    // length non-negative and shows that match whole.
    end = qMax(at, end);
    html += escaped(m_text.constData() + at, int(end - at));
    html += QStringLiteral("</pre>");
    if (cut)
        *cut = end < m_text.size();
    return html;
}

bool CaptureReview::write(const QString &path, QString *error) const
{
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(redactedText()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
