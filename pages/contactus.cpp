// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contactus.h"

#include "common/logcategory.h"
#include "htk/commandlinkbutton.h"
#include "htk/fontmanager.h"
#include "htk/frame.h"
#include "htk/iconbutton.h"
#include "htk/label.h"
#include "htk/messagemanager.h"
#include "pages/pagekeys.h"
#include "pages/weblinks.h"
#include "supportdata/devicetree.h"

#include <QApplication>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextDocument>
#include <QVBoxLayout>

// The generated official-account QR code lives in this library's own
// resource; a static library's resources need registering by hand.
static void initAccountQRResource()
{
    // Q_INIT_RESOURCE must be used at global scope, not inside a namespace, so this wrapper sits
    // outside the anonymous namespace.
    Q_INIT_RESOURCE(accountqrcode);
}

namespace {

// Every QR image shown, the built-in one and each category's, is scaled to this square side in
// pixels. Aspect ratio is ignored, so a non-square image is stretched.
constexpr int kQRSide = 135;
const char kAccountQRCode[] = ":/icons/tcc_accountqrcode_135px.png";

// Converts a category image already loaded by chooseQRCode into the fixed kQRSide square used by
// m_qrImage.
QPixmap scaledQR(const QImage &image)
{
    return QPixmap::fromImage(
        image.scaled(kQRSide, kQRSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Side of each row icon in pixels. It also sets a row's minimum height and, together with the gap,
// its left text margin.
constexpr int kRowIconSide = 16;

// One contact channel: its icon painted in the row's left margin, the text
// (and any button) laid out beside it.  The icon is decoration - the text
// says what the row is - so it is no widget of its own and never appears on
// the accessibility bus as something to press.
class ContactRow : public QWidget
{
public:
    // The constructor installs the row's only layout. contactRow later fetches it through layout()
    // and adds the text and any button to it.
    ContactRow(const QString &iconName, int gap, QWidget *parent)
        : QWidget(parent)
        , m_iconName(iconName)
    {
        // Keeps the icon, which paintEvent centres vertically, from being clipped when the text is
        // shorter than the icon.
        setMinimumHeight(kRowIconSide);
        auto *layout = new QHBoxLayout(this);
        // For example, a gap of 10 makes the text start 26 px from the left edge: 16 px for the
        // icon plus the gap.
        layout->setContentsMargins(kRowIconSide + gap, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // (height - 16) / 2 centres the icon vertically. In a 20 px row it covers y 2 to 17.
        const QRect target(0, (height() - kRowIconSide) / 2, kRowIconSide, kRowIconSide);
        // Looked up at each paint: the theme may change with the palette.
        QIcon::fromTheme(m_iconName).paint(&painter, target, Qt::AlignCenter,
                                           isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }

private:
    QString m_iconName;
};

// Names longer than the fixed width end in "…" instead of being cut off.
class CategoryCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    // Draws the frame and arrow first. It then draws the label from the same style option, with
    // the current text elided to fit.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // The edit-field rectangle comes from the current style, so the elision width follows the
        // style's own padding and arrow size.
        const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, text.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// Builds each of the three selectors the same way. `name` and `description` are what the
// accessibility bus reports for the combo.
QComboBox *categoryCombo(QWidget *parent, const QString &name, const QString &description)
{
    auto *combo = new CategoryCombo(parent);
    combo->setFixedWidth(161);
    Htk::FontManager::instance()->bind(combo, Htk::FontManager::T6);
    PageKeys::tabFocusOnly(combo);
    // The fixed width cuts long names: the list and the tool tip show them whole.
    combo->view()->setTextElideMode(Qt::ElideNone);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The combo is the context object, so the connection goes away with the combo.
    // convertFromPlainText escapes the name, so the tool tip shows it literally and does not wrap
    // it.
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, [combo](const QString &text) {
        combo->setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap));
        // The list is at least as wide as the combo and as wide as its widest item plus 24 px. For
        // example, items 200 px wide give a 224 px list beside the 161 px combo.
        combo->view()->setMinimumWidth(qMax(combo->width(), combo->view()->sizeHintForColumn(0) + 24));
    });
    combo->setAccessibleName(name);
    combo->setAccessibleDescription(description);
    return combo;
}

} // namespace

// initUI reads m_organisation and m_websiteUrl for every contact widget, so both are set in the
// initializer list before it runs.
ContactUs::ContactUs(Devicetree *store, const Organisation &organisation, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_organisation(organisation)
    , m_websiteUrl(organisation.websiteUrl)
{
    // Registration comes before initUI, which loads the account QR pixmap from this resource.
    initAccountQRResource();
    initUI();
}

ContactUs::~ContactUs() = default;

// Builds the whole page once inside a scroll area: title, intro, a row of three chained selectors,
// then channel rows on the left and the QR image with its caption on the right. The combos start
// empty; initComboBox or updateComboBox fill them later.
void ContactUs::initUI()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With resizing on and horizontal scrolling off, the content follows the page width and
    // scrolls only vertically.
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);

    auto *title = new Htk::Label(tr("Contact Us"), content);
    title->setAlignment(Qt::AlignCenter);
    Htk::FontManager::instance()->bind(title, Htk::FontManager::T2, 75);

    auto *intro = new Htk::Label(
        tr("After selecting the category you want to consult below, the contact information of the matching support "
           "team member will be shown. You can call, email, or scan the QR code via your personal WeChat, and seek "
           "online one-to-one consulting services."),
        content);
    intro->setFixedWidth(480);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignCenter);
    intro->setForegroundRole(Htk::Palette::TextTips);
    Htk::FontManager::instance()->bind(intro, Htk::FontManager::T8);

    layout->addSpacing(30);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(5);
    auto *introRow = new QHBoxLayout;
    introRow->addStretch();
    introRow->addWidget(intro);
    introRow->addStretch();
    layout->addLayout(introRow);
    // This stretch sits between the intro and the two frames added at the end of initUI.
    layout->addStretch();

    // Category selectors.
    auto *categoryFrame = new Htk::Frame(content);
    categoryFrame->setFixedWidth(600);
    categoryFrame->setLineWidth(0);
    categoryFrame->setBackgroundRole(Htk::Palette::ItemBackground);
    auto *categoryRow = new QHBoxLayout(categoryFrame);
    categoryRow->setContentsMargins(0, 10, 0, 10);
    categoryRow->setSpacing(0);
    auto *categoryLabel = new Htk::Label(tr("Category"), categoryFrame);
    categoryLabel->setToolTip(tr("Category"));
    categoryLabel->setWordWrap(true);
    categoryLabel->setFixedWidth(60);
    categoryLabel->setElideMode(Qt::ElideRight);
    Htk::FontManager::instance()->bind(categoryLabel, Htk::FontManager::T6);
    const QString comboHelp = tr("The support contact of the chosen product category is shown below.");
    // All three combos share one help text but get distinct accessible names, which the hidden
    // labels below reuse.
    m_systemCombo = categoryCombo(categoryFrame, tr("Product category"), comboHelp);
    m_blockCombo = categoryCombo(categoryFrame, tr("Product series"), comboHelp);
    m_itemCombo = categoryCombo(categoryFrame, tr("Product model"), comboHelp);
    m_systemCombo->setObjectName(QStringLiteral("systemCombo"));
    m_blockCombo->setObjectName(QStringLiteral("blockCombo"));
    m_itemCombo->setObjectName(QStringLiteral("itemCombo"));
    categoryLabel->setBuddy(m_systemCombo);
    // On this platform a combo box is named on the accessibility bus by the
    // label it is the buddy of (its own name is its current item), so the
    // two lower combos get labels of their own; they say what the visible
    // "Category" label says for the first and need no room on the page.
    for (QComboBox *combo : {m_blockCombo, m_itemCombo}) {
        // Uses the accessible name set in categoryCombo, so this loop must follow those calls. The
        // labels are never added to categoryRow and take no room.
        auto *label = new QLabel(combo->accessibleName(), categoryFrame);
        label->setObjectName(combo->objectName() + QStringLiteral("Label"));
        label->setBuddy(combo);
        label->hide();
    }
    categoryRow->addSpacing(8);
    categoryRow->addWidget(categoryLabel);
    categoryRow->addSpacing(5);
    categoryRow->addStretch();
    categoryRow->addWidget(m_systemCombo);
    categoryRow->addSpacing(16);
    categoryRow->addWidget(m_blockCombo);
    categoryRow->addSpacing(16);
    categoryRow->addWidget(m_itemCombo);
    categoryRow->addSpacing(10);

    // Channels and the QR code.
    auto *contactFrame = new Htk::Frame(content);
    contactFrame->setFixedSize(600, 304);
    contactFrame->setLineWidth(0);
    contactFrame->setBackgroundRole(Htk::Palette::ItemBackground);
    auto *contactRowLayout = new QHBoxLayout(contactFrame);
    contactRowLayout->setContentsMargins(0, 0, 0, 0);
    contactRowLayout->setSpacing(0);

    auto *left = new QVBoxLayout;
    // Margins of 83 px above and below, inside the 304 px high frame, leave 138 px for the four
    // rows and the stretches between them.
    left->setContentsMargins(0, 83, 0, 83);
    left->setSpacing(0);

    auto *team = new Htk::Label(tr("TARVO Support Team"), contactFrame);
    Htk::FontManager::instance()->bind(team, Htk::FontManager::T5);

    auto *hotline = new Htk::Label(m_organisation.hotline, contactFrame);
    hotline->setObjectName(QStringLiteral("hotline"));
    // Distributor text, never markup.
    hotline->setTextFormat(Qt::PlainText);
    hotline->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hotline->setAccessibleName(tr("Support hotline"));
    // The description carries the number itself, so a screen reader can read it without selecting
    // the text.
    hotline->setAccessibleDescription(m_organisation.hotline);
    Htk::FontManager::instance()->bind(hotline, Htk::FontManager::T5);
    auto *copyHotline = new Htk::IconButton(QIcon::fromTheme(QStringLiteral("tss_copy")), contactFrame);
    copyHotline->setObjectName(QStringLiteral("copyHotline"));
    copyHotline->setFlat(true);
    copyHotline->setToolTip(tr("Copy the hotline number"));
    copyHotline->setAccessibleName(tr("Copy the hotline number"));
    copyHotline->setAccessibleDescription(tr("Puts %1 on the clipboard").arg(m_organisation.hotline));
    // With no hotline the copy button is disabled, and copyToClipboard would ignore the empty text
    // anyway.
    copyHotline->setEnabled(!m_organisation.hotline.isEmpty());
    connect(copyHotline, &QAbstractButton::clicked, this,
            [this] { copyToClipboard(m_organisation.hotline, tr("Hotline number copied")); });

    auto *email = new Htk::CommandLinkButton(m_organisation.email, contactFrame);
    email->setObjectName(QStringLiteral("email"));
    email->setToolTip(tr("Write an e-mail to %1").arg(m_organisation.email));
    email->setAccessibleName(tr("Support e-mail: %1").arg(m_organisation.email));
    email->setAccessibleDescription(tr("Opens your mail program"));
    email->setEnabled(!m_organisation.email.isEmpty());
    Htk::FontManager::instance()->bind(email, Htk::FontManager::T5);
    connect(email, &QAbstractButton::clicked, this, [this] { WebLinks::openMail(m_organisation.email); });
    auto *copyEmail = new Htk::IconButton(QIcon::fromTheme(QStringLiteral("tss_copy")), contactFrame);
    copyEmail->setObjectName(QStringLiteral("copyEmail"));
    copyEmail->setFlat(true);
    copyEmail->setToolTip(tr("Copy the e-mail address"));
    copyEmail->setAccessibleName(tr("Copy the e-mail address"));
    copyEmail->setAccessibleDescription(tr("Puts %1 on the clipboard").arg(m_organisation.email));
    copyEmail->setEnabled(!m_organisation.email.isEmpty());
    connect(copyEmail, &QAbstractButton::clicked, this,
            [this] { copyToClipboard(m_organisation.email, tr("E-mail address copied")); });

    auto *website = new Htk::CommandLinkButton(m_organisation.websiteText, contactFrame);
    website->setObjectName(QStringLiteral("website"));
    website->setToolTip(m_websiteUrl);
    website->setAccessibleName(tr("Support website: %1").arg(m_organisation.websiteText));
    website->setAccessibleDescription(tr("Opens the website in your web browser"));
    website->setEnabled(!m_websiteUrl.isEmpty());
    Htk::FontManager::instance()->bind(website, Htk::FontManager::T7);
    connect(website, &QAbstractButton::clicked, this, [this] { WebLinks::openWebAddress(m_websiteUrl); });

    // The casts give the initializer list a single element type, since the icon buttons and link
    // buttons are different Htk types.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(copyHotline), static_cast<QAbstractButton *>(email),
                                    static_cast<QAbstractButton *>(copyEmail), static_cast<QAbstractButton *>(website)}) {
        PageKeys::tabFocusOnly(button);
        PageKeys::clickOnEnter(button);
    }
    for (auto *button : {copyHotline, copyEmail}) {
        button->setPadding(2);
        button->setIconSize(QSize(16, 16));
    }
    // Links keep their whole text; the rows have room for it.
    for (auto *link : {email, website})
        link->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    // contactRow moves each text widget, and its copy button if any, from contactFrame into a new
    // row. The last number is the gap between icon and text: 10, or 5 for the website row.
    left->addWidget(contactRow(QStringLiteral("tss_team"), team, 10));
    left->addStretch();
    left->addWidget(contactRow(QStringLiteral("tss_connectustwo"), hotline, 10, copyHotline));
    left->addStretch();
    left->addWidget(contactRow(QStringLiteral("tss_mail"), email, 10, copyEmail));
    left->addStretch();
    left->addWidget(contactRow(QStringLiteral("tss_website"), website, 5));

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    // m_qrImage and m_qrCaption are the two widgets that updateQRCode and setQRVisible change
    // later. Until a category is chosen they show the built-in account code.
    m_qrImage = new QLabel(contactFrame);
    m_qrImage->setObjectName(QStringLiteral("qrImage"));
    const QPixmap account = QPixmap(QString::fromLatin1(kAccountQRCode))
                                .scaled(kQRSide, kQRSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_qrImage->setPixmap(account);
    m_qrImage->setScaledContents(true);
    // If the resource image is missing, the pixmap is null and the label still keeps a kQRSide
    // square, so the layout does not shift.
    m_qrImage->setFixedSize(account.isNull() ? QSize(kQRSide, kQRSide) : account.size());
    m_qrImage->setAccessibleName(tr("QR code: %1").arg(tr("Official Accounts")));
    m_qrImage->setAccessibleDescription(tr("Scan it with your phone to follow the support organisation."));
    m_qrCaption = new Htk::Label(tr("Official Accounts"), contactFrame);
    m_qrCaption->setObjectName(QStringLiteral("qrCaption"));
    m_qrCaption->setToolTip(tr("Official Accounts"));
    // Captions come from file names the server chose.
    m_qrCaption->setTextFormat(Qt::PlainText);
    m_qrCaption->setElideMode(Qt::ElideRight);
    m_qrCaption->setAlignment(Qt::AlignCenter);
    Htk::FontManager::instance()->bind(m_qrCaption, Htk::FontManager::T8);
    right->addStretch();
    right->addWidget(m_qrImage, 0, Qt::AlignHCenter);
    right->addSpacing(5);
    right->addWidget(m_qrCaption, 0, Qt::AlignHCenter);
    right->addStretch();

    contactRowLayout->addSpacing(45);
    contactRowLayout->addLayout(left);
    contactRowLayout->addStretch();
    contactRowLayout->addLayout(right);
    contactRowLayout->addStretch();

    layout->addWidget(categoryFrame, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addWidget(contactFrame, 0, Qt::AlignHCenter);
    // Set only once the content is fully built; with widgetResizable on, the scroll area sizes it.
    scroll->setWidget(content);

    // Index changes rather than text changes: an empty leaf name must still
    // select its category, though the text stays "" when it appears.
    connect(m_systemCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { onSystemComboBoxIndexChanged(m_systemCombo->itemText(index)); });
    // These connections form a cascade. A new system refills the block combo; its index change
    // refills the item combo; the item's index change chooses the category's QR code.
    connect(m_blockCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { onBlockComboBoxIndexChanged(m_blockCombo->itemText(index)); });
    connect(m_itemCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { onItemComboBoxIndexChanged(m_itemCombo->itemText(index)); });

    // Focus runs left to right through the selectors, then down the channel buttons in the order
    // the rows are shown.
    setTabOrder(m_systemCombo, m_blockCombo);
    setTabOrder(m_blockCombo, m_itemCombo);
    setTabOrder(m_itemCombo, copyHotline);
    setTabOrder(copyHotline, email);
    setTabOrder(email, copyEmail);
    setTabOrder(copyEmail, website);
}

// The row is first made a child of the text's current parent (contactFrame here). The static_cast
// relies on ContactRow's constructor having installed a QHBoxLayout. The trailing stretch keeps
// the text and button packed to the left.
QWidget *ContactUs::contactRow(const QString &iconName, QWidget *text, int gap, QAbstractButton *extra)
{
    auto *row = new ContactRow(iconName, gap, text->parentWidget());
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    text->setParent(row);
    layout->addWidget(text);
    if (extra) {
        extra->setParent(row);
        layout->addSpacing(4);
        layout->addWidget(extra);
    }
    layout->addStretch();
    return row;
}

// Returns the text currently under the QR image: the account name, a category caption, or a status
// line.
QString ContactUs::qrCaption() const
{
    return m_qrCaption->text();
}

// Empty text leaves the clipboard as it was and shows no notice.
void ContactUs::copyToClipboard(const QString &text, const QString &notice)
{
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
    Htk::MessageManager::instance()->sendMessage(this, QIcon::fromTheme(QStringLiteral("tss_success")), notice);
}

// Fills the top selector from the store only when it is still empty. Making item 0 current starts
// the cascade down to the first leaf. m_comboFilled is set in both cases.
void ContactUs::initComboBox()
{
    // A server tree may have filled the selectors already; adding the names
    // again would list every category twice.
    if (m_systemCombo->count() == 0) {
        m_systemCombo->addItems(m_store->topNames());
        m_systemCombo->setCurrentIndex(0);
    }
    m_comboFilled = true;
}

// Unlike initComboBox, this always clears and refills. clear() first moves the index to -1, which
// calls onSystemComboBoxIndexChanged with an empty name before the new items arrive.
void ContactUs::updateComboBox()
{
    m_systemCombo->clear();
    m_systemCombo->addItems(m_store->topNames());
    m_systemCombo->setCurrentIndex(0);
}

void ContactUs::onSystemComboBoxIndexChanged(const QString &value)
{
    // Clearing sends the block index to -1. That reaches onBlockComboBoxIndexChanged with "",
    // which clears the item combo, whose slot then returns on index -1. Only after this do the new
    // names cascade down.
    m_blockCombo->clear();
    m_blockCombo->addItems(m_store->middleNames(value));
    m_blockCombo->setCurrentIndex(0);
}

void ContactUs::onBlockComboBoxIndexChanged(const QString &value)
{
    m_itemCombo->clear();
    m_itemCombo->addItems(m_store->leafNames(value));
    m_itemCombo->setCurrentIndex(0);
}

void ContactUs::onItemComboBoxIndexChanged(const QString &value)
{
    // While the item combo is being emptied there is no category.
    if (m_itemCombo->currentIndex() < 0)
        return;
    // The upper two names are read from the combos at this moment. `value` is the leaf name, which
    // may be empty and still forms a path.
    refreshCategoryQRCode(m_systemCombo->currentText(), m_blockCombo->currentText(), value);
}

// Makes the path the current category, queues its downloads, and at once shows whatever is already
// stored for it. An empty path leaves m_categoryKey and the display as they were.
void ContactUs::refreshCategoryQRCode(const QString &system, const QString &block, const QString &item)
{
    const QString path = ContactChannels::categoryPath(system, block, item);
    if (path.isEmpty())
        return;
    // m_categoryKey must be set before updateQRCode and before any download callback reads it.
    m_categoryKey = path;
    // With no codes nothing is queued, and updateQRCode shows a stored image or the no-code line.
    const QRCodeMap codes = m_store->qrCodes(path);
    if (codes.isEmpty())
        qCWarning(appLog) << "QRCodde url is empty!";
    else
        queueDownloads(ContactChannels::plannedDownloads(path, codes));
    updateQRCode();
}

// `downloads` must not be empty, because first() is read. refreshCategoryQRCode calls this only
// with non-empty codes, and plannedDownloads yields one download per code.
void ContactUs::queueDownloads(const QList<ContactChannels::Download> &downloads)
{
    // A new choice of a category replaces its downloads that have not begun;
    // it starts again with emptying the folder, so nothing of an earlier set
    // is lost or mixed in.
    const QString type = downloads.first().qrCodeType;
    // Removes only this category's waiting entries. A download of it already running is no longer
    // in m_pending and runs to its end.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [&type](const ContactChannels::Download &d) { return d.qrCodeType == type; }),
                    m_pending.end());
    m_pending.append(downloads);
    startNextDownload();
}

void ContactUs::startNextDownload()
{
    // One at a time: the agent must get the images in label order, the
    // folder-emptying first one before the others.
    if (m_downloading || m_pending.isEmpty())
        return;
    // takeFirst keeps first-in-first-out order, so a category's planned sequence, with its
    // delCacheFile entry first, reaches the agent unbroken.
    const ContactChannels::Download next = m_pending.takeFirst();
    m_downloading = true;
    // downloadsPendingFor checks m_runningType to count the running download, which has already
    // left m_pending.
    m_runningType = next.qrCodeType;
    // Each completion calls startNextDownload again, so the queue drains one download per callback
    // until it is empty.
    m_store->downloadQRCode(next.url, next.qrCodeType, next.saveName, next.delCacheFile, this, [this](bool ok) {
        m_downloading = false;
        m_runningType.clear();
        // After the last failed image "loading" is over; a stored one shows
        // once the agent has written it (the main window calls updateQRCode).
        if (!ok && !downloadsPendingFor(m_categoryKey))
            updateQRCode();
        startNextDownload();
    });
}

// Chooses from the folder of m_categoryKey what to show. Keep (no category yet) only makes the
// image and caption visible again with their current content. Code replaces both. NoCode hides the
// image and puts a status line in the caption.
void ContactUs::updateQRCode()
{
    const ContactChannels::QRChoice choice = ContactChannels::chooseQRCode(ContactChannels::qrRoot(), m_categoryKey);
    switch (choice.kind) {
    case ContactChannels::QRChoice::Keep:
        setQRVisible(true);
        break;
    case ContactChannels::QRChoice::Code:
        m_qrCaption->setText(choice.caption);
        // Tool tips take rich text on their own: names from the server stay text.
        m_qrCaption->setToolTip(Qt::convertFromPlainText(choice.caption, Qt::WhiteSpaceNoWrap));
        // Scaled to kQRSide, the same square as the built-in account code, so the fixed-size label
        // does not change.
        m_qrImage->setPixmap(scaledQR(choice.image));
        m_qrImage->setAccessibleName(tr("QR code: %1").arg(choice.caption));
        // The description names the category by its path, the same key the images are stored
        // under.
        m_qrImage->setAccessibleDescription(tr("Scan it with your phone to reach the support person of %1.")
                                                .arg(m_categoryKey));
        setQRVisible(true);
        break;
    case ContactChannels::QRChoice::NoCode: {
        // Another category's code must not stay up: a user would scan the
        // wrong team.  While its images are still on their way, say so.
        const QString line = downloadsPendingFor(m_categoryKey) ? tr("Loading the QR code…")
                                                                : tr("This category has no QR code.");
        // Only the image is hidden; the caption stays to carry the line. A later Code or Keep
        // shows the image again through setQRVisible.
        m_qrImage->setVisible(false);
        m_qrCaption->setText(line);
        m_qrCaption->setToolTip(line);
        m_qrCaption->setVisible(true);
        break;
    }
    }
}

// True while any download for the category is running or waiting. updateQRCode and the download
// callback use it to choose between the loading line and the no-code line.
bool ContactUs::downloadsPendingFor(const QString &categoryPath) const
{
    if (m_downloading && m_runningType == categoryPath)
        return true;
    return std::any_of(m_pending.cbegin(), m_pending.cend(),
                       [&categoryPath](const ContactChannels::Download &d) { return d.qrCodeType == categoryPath; });
}

void ContactUs::setQRVisible(bool visible)
{
    m_qrImage->setVisible(visible);
    m_qrCaption->setVisible(visible);
}

// Parses a JSON object and stores its fields as the customer of the current category. Invalid JSON
// or an empty object gives an empty QJsonObject, and the store is left untouched. A missing key
// becomes an empty string.
void ContactUs::updateCustomerInfo(const QByteArray &data)
{
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    if (object.isEmpty())
        return;
    CustomerRecord record;
    record.name = object.value(QLatin1String("name")).toString();
    record.team = object.value(QLatin1String("team")).toString();
    record.moblie = object.value(QLatin1String("moblie")).toString();
    record.email = object.value(QLatin1String("email")).toString();
    record.qrcode = object.value(QLatin1String("qrcode")).toString();
    qCDebug(appLog) << "updateCustomerInfo QRCode" << record.qrcode;

    if (!record.qrcode.isEmpty()) {
        // Only the file's own name, looked up among the category's images.
        const QString local = ContactChannels::qrRoot() + QLatin1Char('/') + m_categoryKey + QLatin1Char('/')
            + QFileInfo(record.qrcode).fileName();
        QFile file(local);
        // QFileInfo::fileName keeps only the text after the last "/", so a value such as
        // "a/../b.png" is looked up as "b.png" in the category folder. A missing file or a
        // directory is only logged.
        if (!QFileInfo(local).isFile() || !file.open(QIODevice::ReadOnly)) {
            qCWarning(appLog) << " QRCode File open error";
        } else {
            qCDebug(appLog) << "QRCode File open!";
            QImageReader reader(&file);
            if (reader.read().isNull())
                qCDebug(appLog) << "load failed";
            else
                qCDebug(appLog) << "load success";
        }
    }
    // Runs whether or not the image opened. Before any category is chosen, m_categoryKey is an
    // empty string.
    m_store->setCustomer(m_categoryKey, record);
}
