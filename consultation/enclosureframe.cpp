// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/enclosureframe.h"

#include "consultation/attachmentlist.h"
#include "htk/dialogclosebutton.h"
#include "htk/fontmanager.h"
#include "htk/label.h"

#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
constexpr int kNameWidth = 130;
constexpr int kIconSize = 32;
} // namespace

// Each frame is a fixed 251 by 48 pixel tile. The attachment grid can therefore place frames
// without asking for their size hints.
EnclosureFrame::EnclosureFrame(const QString &path, QWidget *parent)
    : Htk::Frame(parent)
    , m_filePath(path)
    , m_fileName(QFileInfo(path).fileName())
{
    setLineWidth(0);
    setBackgroundRole(Htk::Palette::ItemBackground);
    setFixedSize(kWidth, kHeight);

    QFont tipFont = font();
    tipFont.setPointSize(10);
    // The tool tip's text is wrapped once here, for a 10-point font and the frame's full width.
    // Hovering later only sets this stored string and measures nothing.
    m_wrappedName = AttachmentList::wrapName(m_fileName, QFontMetrics(tipFont), kWidth);

    auto *fonts = Htk::FontManager::instance();
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(kIconSize, kIconSize);
    m_iconLabel->setScaledContents(true);
    // The icon is the one the platform's icon provider gives for the file's type. It is rendered
    // at 32 pixels and scaled into the label's fixed square.
    m_iconLabel->setPixmap(QFileIconProvider().icon(QFileInfo(path)).pixmap(kIconSize, kIconSize));

    m_nameLabel = new QLabel(this);
    fonts->bind(m_nameLabel, Htk::FontManager::T6);
    // Elided in the middle to 130 pixels, so both the start of a long name and its extension stay
    // visible.
    m_nameLabel->setText(m_nameLabel->fontMetrics().elidedText(m_fileName, Qt::ElideMiddle, kNameWidth));
    m_sizeLabel = new Htk::Label(sizeText(), this);
    m_sizeLabel->setForegroundRole(Htk::Palette::TextTips);
    fonts->bind(m_sizeLabel, Htk::FontManager::T7);

    m_closeButton = new Htk::DialogCloseButton(this);
    m_closeButton->setIconSize(QSize(kIconSize, kIconSize));
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setAccessibleName(tr("Remove %1").arg(m_fileName));

    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    text->addWidget(m_nameLabel);
    text->addSpacing(2);
    text->addWidget(m_sizeLabel);

    auto *row = new QHBoxLayout(this);
    row->setSpacing(10);
    row->setContentsMargins(11, 5, 11, 5);
    // Stretch factors 2, 7 and 1 share any spare width among the icon, the name-and-size column
    // and the close button.
    row->addWidget(m_iconLabel, 2);
    row->addLayout(text, 7);
    row->addStrut(5);
    row->addWidget(m_closeButton, 1);

    m_nameLabel->installEventFilter(this);
    m_closeButton->installEventFilter(this);
}

EnclosureFrame::~EnclosureFrame() = default;

QString EnclosureFrame::sizeText() const
{
    return AttachmentList::sizeText(QFileInfo(m_filePath).size());
}

// The name label and the close button both report their events to this frame, so one filter serves
// both.
bool EnclosureFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_nameLabel && event->type() == QEvent::Enter) {
        // The tool tip is set on the frame itself when the pointer enters the name label. It is
        // set again on every entry.
        setToolTip(m_wrappedName);
    } else if (watched == m_closeButton && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left-button release asks for removal, and only while the frame is removable. In
        // every case the event goes on to the base class's filter and is not consumed here.
        if (mouse->button() == Qt::LeftButton && m_removable)
            Q_EMIT updateFrameInfo(this, m_filePath);
    }
    return Htk::Frame::eventFilter(watched, event);
}
