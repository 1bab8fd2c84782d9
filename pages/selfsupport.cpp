// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/selfsupport.h"

#include "htk/accessible.h"
#include "htk/commandlinkbutton.h"
#include "htk/fontmanager.h"
#include "htk/iconbutton.h"
#include "htk/label.h"
#include "htk/paintutil.h"
#include "htk/palettehelper.h"
#include "pages/pagekeys.h"
#include "pages/selfsupportlinks.h"
#include "pages/weblinks.h"
#include "platform/dbusinterface.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Screen readers meet a tile as the button it behaves like, with a press
// action, rather than as a plain frame.
class TileAccessible : public QAccessibleWidget
{
public:
    explicit TileAccessible(SelfSupportModule *tile)
        : QAccessibleWidget(tile, QAccessible::Button)
    {
    }

    QStringList actionNames() const override { return {pressAction()}; }
    // The only action is press, and it calls open(): the same path as a mouse release or
    // Enter/Space on the tile.
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            static_cast<SelfSupportModule *>(widget())->open();
    }
};

// Factory that QAccessible consults for objects. It answers only for widgets whose class name is
// SelfSupportModule and returns nullptr for everything else, so Qt's default interfaces still
// apply to them.
QAccessibleInterface *tileAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("SelfSupportModule") && object && object->isWidgetType())
        return new TileAccessible(static_cast<SelfSupportModule *>(object));
    return nullptr;
}

} // namespace

SelfSupportModule::SelfSupportModule(QWidget *parent, const QString &iconName, const QString &title,
                                     const QString &url)
    : Htk::Frame(parent)
    , m_iconName(iconName)
    , m_title(title)
    , m_url(url)
{
    // A function-local static is initialised only once, so the comma expression installs the
    // factory when the first tile is built and never again for later tiles.
    static const bool accessibleFactory = (QAccessible::installFactory(tileAccessible), true);
    Q_UNUSED(accessibleFactory)
    setFixedSize(140, 140);
    setLineWidth(0);
    PageKeys::tabFocusOnly(this);
    setAccessibleName(title);
    setAccessibleDescription(tr("Opens %1 in your web browser").arg(title));

    auto *icon = new Htk::IconButton(QIcon::fromTheme(iconName), this);
    icon->setFlat(true);
    icon->setPadding(0);
    icon->setFixedSize(90, 90);
    icon->setIconSize(QSize(90, 90));
    // The tile is the button; its picture only illustrates it.
    Htk::setDecorative(icon);

    auto *label = new Htk::Label(title, this);
    label->setToolTip(title);
    label->setElideMode(Qt::ElideRight);
    label->setAlignment(Qt::AlignCenter);
    Htk::FontManager::instance()->bind(label, Htk::FontManager::T9);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(5);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch();

    // The tile filters its own events instead of overriding the handlers; eventFilter passes
    // events of any other watched object straight to the base class.
    installEventFilter(this);
}

bool SelfSupportModule::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this)
        return Htk::Frame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        // Hover highlight: entering switches the background role to ItemBackground, and leaving
        // sets it back to NColorTypes.
        setBackgroundRole(Htk::Palette::ItemBackground);
        break;
    case QEvent::Leave:
        setBackgroundRole(Htk::Palette::NColorTypes);
        break;
    case QEvent::MouseButtonRelease:
        // Opens on release whatever the button, and the event still goes on to Htk::Frame
        // afterwards.
        open();
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // These keys return true so they do not propagate further. An auto-repeat is swallowed
        // without opening, so holding the key opens the address only once.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
            if (!key->isAutoRepeat())
                open();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Repaints on each focus change so that paintEvent draws or removes the focus ring.
        update();
        break;
    default:
        break;
    }
    return Htk::Frame::eventFilter(watched, event);
}

void SelfSupportModule::paintEvent(QPaintEvent *event)
{
    Htk::Frame::paintEvent(event);
    // The ring is drawn over the frame's own painting, inset by one pixel so the 2-pixel stroke
    // stays inside the widget, and it follows the frame's corner radius.
    if (Htk::PaintUtil::showFocusRing(this)) {
        QPainter painter(this);
        const QColor ring = palette().color(Htk::PaintUtil::colorGroup(this), QPalette::Highlight);
        Htk::PaintUtil::strokeRoundedRect(&painter, QRectF(rect()).adjusted(1, 1, -1, -1), radius(), ring, 2.0);
    }
}

void SelfSupportModule::open()
{
    // opened is emitted only when openWebAddress reports success, so an empty or refused address
    // emits nothing.
    if (WebLinks::openWebAddress(m_url))
        Q_EMIT opened(m_url);
}

// Holds its own copy of the organisation. "Read More" starts at the default service address until
// updateWebUrl replaces it, and the UI language list is read once from the default locale.
SelfSupport::SelfSupport(const Organisation &organisation, QWidget *parent)
    : QWidget(parent)
    , m_organisation(organisation)
    , m_webUrl(organisation.defaultServiceUrl)
    , m_uiLanguages(QLocale().uiLanguages())
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget(this);
    outer->addWidget(inner);
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *title = new Htk::Label(tr("Self-Service"), inner);
    title->setAlignment(Qt::AlignCenter);
    Htk::FontManager::instance()->bind(title, Htk::FontManager::T2, 75);
    auto *subtitle = new Htk::Label(tr("Search and read document center and FAQ to resolve issues."), inner);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setForegroundRole(Htk::Palette::TextTips);
    Htk::FontManager::instance()->bind(subtitle, Htk::FontManager::T8);

    m_documentTile = new SelfSupportModule(inner, QStringLiteral("tss_documentCenter"), tr("Document Center"),
                                           organisation.documentCenterUrl);
    m_faqTile = new SelfSupportModule(inner, QStringLiteral("tss_FAQ"), tr("FAQ"), organisation.faqUrl);
    // Only this tile is given m_webUrl, so updateWebUrl can later retarget it with setUrl; the
    // document and FAQ tiles keep the addresses they were built with.
    m_moreTile = new SelfSupportModule(inner, QStringLiteral("tss_people"), tr("Read More"), m_webUrl);
    m_documentTile->setObjectName(QStringLiteral("documentTile"));
    m_faqTile->setObjectName(QStringLiteral("faqTile"));
    m_moreTile->setObjectName(QStringLiteral("moreTile"));

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(0);
    tiles->addStretch();
    tiles->addWidget(m_documentTile);
    tiles->addStretch();
    tiles->addWidget(m_faqTile);
    tiles->addStretch();
    tiles->addWidget(m_moreTile);
    tiles->addStretch();

    auto *learn = new Htk::Label(tr("Learn about the"), inner);
    auto *andLabel = new Htk::Label(tr("and"), inner);
    m_privacyButton = new Htk::CommandLinkButton(tr("Privacy Policy"), inner);
    m_agreementButton = new Htk::CommandLinkButton(tr("TARVO ID Service Agreement"), inner);
    m_privacyButton->setObjectName(QStringLiteral("privacyButton"));
    m_agreementButton->setObjectName(QStringLiteral("agreementButton"));
    m_privacyButton->setAccessibleDescription(tr("Opens the privacy policy in your web browser"));
    m_agreementButton->setAccessibleDescription(tr("Opens the service agreement in your web browser"));
    for (Htk::Label *label : {learn, andLabel}) {
        label->setForegroundRole(Htk::Palette::TextTips);
        Htk::FontManager::instance()->bind(label, Htk::FontManager::T8);
    }
    // The link buttons get the same keyboard reach as the tiles: focus by Tab only, and
    // Enter/Return click them as well as Space.
    for (Htk::CommandLinkButton *button : {m_privacyButton, m_agreementButton}) {
        Htk::FontManager::instance()->bind(button, Htk::FontManager::T8);
        PageKeys::tabFocusOnly(button);
        PageKeys::clickOnEnter(button);
    }
    connect(m_privacyButton, &QAbstractButton::clicked, this, &SelfSupport::privacyClicked);
    connect(m_agreementButton, &QAbstractButton::clicked, this, &SelfSupport::agreementClicked);

    auto *links = new QHBoxLayout;
    links->setSpacing(4);
    links->addStretch();
    links->addWidget(learn);
    links->addWidget(m_privacyButton);
    links->addWidget(andLabel);
    links->addWidget(m_agreementButton);
    links->addStretch();

    layout->addSpacing(60);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(6);
    layout->addWidget(subtitle, 0, Qt::AlignHCenter);
    layout->addSpacing(44);
    layout->addLayout(tiles);
    layout->addStretch();
    layout->addLayout(links);
    layout->addSpacing(10);

    // The tab chain runs through the three tiles from left to right, then through the two links.
    setTabOrder(m_documentTile, m_faqTile);
    setTabOrder(m_faqTile, m_moreTile);
    setTabOrder(m_moreTile, m_privacyButton);
    setTabOrder(m_privacyButton, m_agreementButton);

    // The link buttons track their text as the font size changes; layouts
    // follow the font by themselves.
    connect(Htk::FontManager::instance(), &Htk::FontManager::fontChanged, this, &SelfSupport::onSizeModeChanged);
    // A change of the system font size resizes the link buttons, just as the font manager's signal
    // above does.
    connect(DBusInterface::instance(), &DBusInterface::systemFontSizeChanged, this, &SelfSupport::onSizeModeChanged);
    // Run once here so the fixed sizes already match the starting font before the page is first
    // shown.
    onSizeModeChanged();
}

void SelfSupport::updateWebUrl(const QString &linkUrl)
{
    m_webUrl = SelfSupportLinks::moreUrl(m_organisation.defaultServiceUrl, linkUrl);
    m_moreTile->setUrl(m_webUrl);
}

void SelfSupport::privacyClicked()
{
    // Only the first UI language counts. value(0) gives an empty string for an empty list, which
    // edition() maps to the English edition.
    WebLinks::openWebAddress(SelfSupportLinks::documentUrl(m_organisation.privacyPolicy, m_uiLanguages.value(0)));
}

void SelfSupport::agreementClicked()
{
    WebLinks::openWebAddress(SelfSupportLinks::documentUrl(m_organisation.serviceAgreement, m_uiLanguages.value(0)));
}

void SelfSupport::onSizeModeChanged()
{
    for (Htk::CommandLinkButton *button : {m_privacyButton, m_agreementButton}) {
        // Room for the focus ring around the text.
        // The ink's bounding box may be narrower than the advance the text
        // is laid out with (CJK texts are), so the button's own hint counts.
        const QRect text = QFontMetrics(button->font()).boundingRect(button->text());
        // Width is the larger of the ink width plus 4 and the button's own hint, and height is the
        // ink height plus 4. Example: ink 80×14 with hint 86 gives 86×18; with hint 70 it gives
        // 84×18.
        button->setFixedSize(qMax(text.width() + 4, button->sizeHint().width()), text.height() + 4);
    }
}
