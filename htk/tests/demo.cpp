// SPDX-License-Identifier: GPL-3.0-or-later
// A window with the toolkit's widgets.  With "--grab LIGHT.png DARK.png" it
// saves a picture of itself in each theme and exits.
#include "htk/application.h"
#include "htk/commandlinkbutton.h"
#include "htk/dialogclosebutton.h"
#include "htk/floatingmessage.h"
#include "htk/fontmanager.h"
#include "htk/frame.h"
#include "htk/guiapplicationhelper.h"
#include "htk/iconbutton.h"
#include "htk/label.h"
#include "htk/lineedit.h"
#include "htk/listview.h"
#include "htk/mainwindow.h"
#include "htk/messagedialog.h"
#include "htk/palettehelper.h"
#include "htk/spinner.h"
#include "htk/suggestbutton.h"
#include "htk/switchbutton.h"
#include "htk/textedit.h"
#include "htk/titlebar.h"
#include "htk/widgetutil.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Draws a rounded square of the given colour, 28 px wide with a 4 px margin, on a transparent
// 36×36 pixmap. Every icon in the window comes from this function.
QIcon dotIcon(const QColor &color)
{
    QPixmap pm(36, 36);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 28, 28), 8, 8);
    return QIcon(pm);
}

} // namespace

int main(int argc, char **argv)
{
    // Keeps the settings file, which setPaletteType writes below, apart from the user's real
    // configuration.
    QStandardPaths::setTestModeEnabled(true);
    Htk::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("htk-demo"));
    app.setProductIcon(dotIcon(QColor(0x00, 0x81, 0xFF)));
    auto *fonts = Htk::FontManager::instance();

    Htk::MainWindow window;
    // Drops the maximize hint; the window also gets a fixed size further down.
    window.setWindowFlags(window.windowFlags() & ~Qt::WindowMaximizeButtonHint);
    window.titlebar()->setIcon(app.productIcon());
    // The window is the menu's parent and deletes it.
    window.titlebar()->setMenu(new QMenu(&window));
    auto *user = new Htk::IconButton(dotIcon(QColor(0x8A, 0xA1, 0xB4)));
    user->setFlat(true);
    user->setIconSize(QSize(24, 24));
    user->setFixedSize(50, 34);
    // Puts the extra button on the right side of the title bar.
    window.titlebar()->addWidget(user, Qt::AlignRight);

    auto *central = new QWidget;
    auto *outer = new QHBoxLayout(central);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(10);

    // The window is the model's parent and keeps it alive for the list view.
    auto *model = new QStandardItemModel(&window);
    const QColor colors[] = {QColor(0x3D, 0x9B, 0xFF), QColor(0x2E, 0xC2, 0x7E), QColor(0xFF, 0x9F, 0x1A),
                             QColor(0xE8, 0x5A, 0x40)};
    const char *rows[] = {"Self-Service", "Consults", "Online Support", "Contact Us"};
    // Four rows, one for each entry of colors and rows.
    for (int i = 0; i < 4; ++i) {
        auto *item = new QStandardItem(dotIcon(colors[i]), QString::fromLatin1(rows[i]));
        model->appendRow(item);
    }
    auto *list = new Htk::ListView;
    list->setModel(model);
    list->setItemSize(QSize(162, 48));
    list->setIconSize(QSize(19, 18));
    list->setItemSpacing(0);
    list->setFixedWidth(180);
    list->setViewportMargins(9, 10, 9, 10);
    // Starts with the second row selected.
    list->setCurrentIndex(model->index(1, 0));
    fonts->bind(list, Htk::FontManager::T6);
    outer->addWidget(list);

    auto *page = new QVBoxLayout;
    page->setSpacing(10);
    auto *title = new Htk::Label(QStringLiteral("Contact Us"));
    fonts->bind(title, Htk::FontManager::T2, QFont::Bold);
    page->addWidget(title, 0, Qt::AlignHCenter);
    auto *tips = new Htk::Label(QStringLiteral("Tip text painted in the palette's tips colour, elided when too long for the space"));
    tips->setElideMode(Qt::ElideRight);
    // The tip text is painted in the palette's TextTips colour instead of the usual text colour.
    tips->setForegroundRole(Htk::Palette::TextTips);
    fonts->bind(tips, Htk::FontManager::T8);
    page->addWidget(tips);

    auto *edit = new Htk::LineEdit;
    edit->setPlaceholderText(QStringLiteral("(Required) Write down your email"));
    edit->setText(QStringLiteral("someone@"));
    edit->setAlert(true);
    page->addWidget(edit);
    page->addSpacing(30);

    auto *text = new Htk::TextEdit;
    text->setPlaceholderText(QStringLiteral("(Required)\n* Please write the detailed description"));
    text->setFixedHeight(80);
    page->addWidget(text);

    // ItemBackground as its background role, so it follows the theme's extra colour.
    auto *frame = new Htk::Frame;
    frame->setBackgroundRole(Htk::Palette::ItemBackground);
    frame->setFixedHeight(48);
    auto *frameRow = new QHBoxLayout(frame);
    frameRow->setContentsMargins(12, 0, 6, 0);
    frameRow->addWidget(new Htk::Label(QStringLiteral("screenshot.png")));
    frameRow->addStretch();
    auto *close = new Htk::DialogCloseButton;
    close->setFixedSize(32, 32);
    frameRow->addWidget(close);
    page->addWidget(frame);

    auto *switchRow = new QHBoxLayout;
    switchRow->addWidget(new Htk::Label(QStringLiteral("Upload log")));
    switchRow->addStretch();
    auto *sw = new Htk::SwitchButton;
    sw->setChecked(true);
    switchRow->addWidget(sw);
    // A second switch left unchecked, so both states are on screen.
    switchRow->addWidget(new Htk::SwitchButton);
    page->addLayout(switchRow);

    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Category"), QStringLiteral("Other")});
    page->addWidget(combo);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new Htk::CommandLinkButton(QStringLiteral("Add attachments")));
    auto *spinner = new Htk::Spinner;
    spinner->setFixedSize(24, 24);
    spinner->start();
    buttons->addWidget(spinner);
    buttons->addStretch();
    auto *again = new QPushButton(QStringLiteral("Write Again"));
    again->setFixedWidth(130);
    buttons->addWidget(again);
    auto *done = new Htk::SuggestButton(QStringLiteral("Done"));
    done->setFixedWidth(130);
    buttons->addWidget(done);
    page->addLayout(buttons);
    page->addStretch();
    outer->addLayout(page, 1);

    window.setCentralWidget(central);
    window.setFixedSize(720, 560);
    Htk::moveToCenter(&window);
    window.show();
    // Called after window.show(), once the field is on screen.
    edit->showAlertMessage(QStringLiteral("Please enter a valid e-mail address"), 0);
    // Posts a floating message over the central widget.
    Htk::MessageManager::instance()->sendMessage(central, dotIcon(QColor(0x2E, 0xC2, 0x7E)),
                                                 QStringLiteral("Submitted successfully"));

    const QStringList args = app.arguments();
    // indexOf gives -1 when the option is missing. Two file names must follow it, so "--grab a"
    // alone just runs the window normally.
    const int grab = args.indexOf(QStringLiteral("--grab"));
    if (grab >= 0 && args.size() > grab + 2) {
        auto *helper = Htk::GuiApplicationHelper::instance();
        // Three steps 300 ms apart give the window time to repaint after each theme switch: light
        // at 300 ms, the light picture and a switch to dark at 600 ms, the dark picture and quit
        // at 900 ms. The lambdas capture main's locals by reference, which works because
        // app.exec() returns only after quit().
        QTimer::singleShot(300, &app, [&] {
            helper->setPaletteType(Htk::GuiApplicationHelper::LightType);
            QTimer::singleShot(300, &app, [&] {
                window.grab().save(args.at(grab + 1));
                helper->setPaletteType(Htk::GuiApplicationHelper::DarkType);
                QTimer::singleShot(300, &app, [&] {
                    window.grab().save(args.at(grab + 2));
                    // Clears the choice before quitting, so no palette type stays stored.
                    helper->setPaletteType(Htk::GuiApplicationHelper::UnknownType);
                    app.quit();
                });
            });
        });
    }
    return app.exec();
}
