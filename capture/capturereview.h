// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "capture/redactor.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>

/*
 * A captured text on its way to the user's consent: what the redactor found
 * in it, which kinds of replacement are switched on, and the text that
 * would leave with those switches. Only redactedText() is ever written out.
 */
class CaptureReview
{
public:
    CaptureReview() = default;
    CaptureReview(const QByteArray &text, const Redactor::Identity &identity);

    const QByteArray &originalText() const { return m_text; }
    // Occurrences found of kind, and how many different values they are.
    int occurrences(Redactor::Kind kind) const { return m_counts[kind]; }
    int distinctValues(Redactor::Kind kind) const { return m_redactor.distinctValues(kind); }

    quint32 enabledKinds() const { return m_kinds; }
    bool isEnabled(Redactor::Kind kind) const { return m_kinds & Redactor::bit(kind); }
    void setEnabled(Redactor::Kind kind, bool on);

    // The text with the enabled replacements made: what gets attached.
    QByteArray redactedText() const { return Redactor::apply(m_text, m_matches, m_kinds); }

    // The redacted text as HTML for the preview, every replacement marked
    // (<span class="KIND">), cut after about maxBytes of text; *cut tells.
    QString previewHtml(int maxBytes, bool *cut = nullptr) const;

    // Writes redactedText() to path; false with *error on failure.
    bool write(const QString &path, QString *error) const;

private:
    QByteArray m_text;
    Redactor m_redactor;
    QVector<Redactor::Match> m_matches;
    std::array<int, Redactor::kKindCount> m_counts{};
    quint32 m_kinds = Redactor::kAllKinds;
};
