// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QIcon>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QStringList>

class QTranslator;

namespace Htk {

class SingleInstance;

// Application object of toolkit programs: installs the toolkit style and
// palette and offers the one-instance-per-session claim.
class Application : public QApplication
{
    Q_OBJECT
    Q_DISABLE_COPY(Application)

public:
    Application(int &argc, char **argv);
    ~Application() override;

    static Application *instance();

    // Claims the key for this user; false when another process holds it.
    // That process then receives newProcessInstance() with our pid and
    // arguments.  Claiming again in the holder returns true.
    bool setSingleInstance(const QString &key);
    bool isSingleInstanceHolder() const;

    // Loads the toolkit's own translations ("htk_<locale>.qm") for the first
    // locale that has them, looking in `folders` (where the program installs
    // its translations) before the toolkit's own places; false when none
    // exist (the toolkit then stays untranslated).  Qt's own catalogue for
    // that locale comes along where installed: the texts of Qt's dialogs and
    // context menus (file dialog, Copy, Paste...).
    bool loadTranslator(const QList<QLocale> &locales = {QLocale::system()}, const QStringList &folders = {});

    void setProductIcon(const QIcon &icon);
    QIcon productIcon() const;

    void setApplicationDescription(const QString &description);
    QString applicationDescription() const;

Q_SIGNALS:
    void newProcessInstance(qint64 pid, const QStringList &arguments);
    void productIconChanged();

private:
    void loadQtTranslator(const QLocale &locale);

    SingleInstance *m_singleInstance = nullptr;
    QString m_singleInstanceKey;
    QTranslator *m_translator = nullptr;
    QTranslator *m_qtTranslator = nullptr;
    QIcon m_productIcon;
    QString m_description;
};

} // namespace Htk
