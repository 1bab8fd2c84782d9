// SPDX-License-Identifier: GPL-3.0-or-later
// Test helper: names the exact exception a call throws, so tables can state
// kind and text in one column ("runtime_error: CRC-24 mismatch").
#pragma once

#include <QString>

#include <stdexcept>
#include <typeinfo>

template<typename Fn>
QString thrownBy(Fn &&fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        // Compare exact types: domain_error is also a logic_error, and the
        // kind is part of the library's contract.
        const std::type_info &t = typeid(e);
        QString kind = QStringLiteral("other exception");
        if (t == typeid(std::runtime_error))
            kind = QStringLiteral("runtime_error");
        else if (t == typeid(std::domain_error))
            kind = QStringLiteral("domain_error");
        else if (t == typeid(std::logic_error))
            kind = QStringLiteral("logic_error");
        return kind + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("non-standard exception");
    }
    return QString();
}
