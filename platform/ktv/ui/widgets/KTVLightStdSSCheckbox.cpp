#include "KTVLightStdSSCheckbox.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QPen>
#include <QStylePainter>

namespace {
// Width the text wraps at when no layout gives one.
const int kPreferredTextWidth = 420;
}  // namespace

KTVLightStdSSCheckbox::KTVLightStdSSCheckbox(QWidget* parent) : QCheckBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    setSizePolicy(policy);
}

QSize KTVLightStdSSCheckbox::indicatorSize() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return {style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this),
            style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this)};
}

int KTVLightStdSSCheckbox::textLeft() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return indicatorSize().width() + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
}

QRect KTVLightStdSSCheckbox::textRect(int width) const
{
    const int left = textLeft();
    const int textWidth = qMax(1, width - left);
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, text());
    // Centred on the box when it fits in one line, from the top otherwise.
    const int top = qMax(0, (indicatorSize().height() - fontMetrics().height()) / 2);
    return {left, top, textWidth, bounds.height()};
}

int KTVLightStdSSCheckbox::heightForWidth(int width) const
{
    return qMax(indicatorSize().height(), textRect(width).bottom() + 1) + 2;
}

QSize KTVLightStdSSCheckbox::sizeHint() const
{
    const int oneLine = textLeft() + fontMetrics().horizontalAdvance(text()) + 2;
    const int width = qMin(oneLine, textLeft() + kPreferredTextWidth);
    return {width, heightForWidth(width)};
}

QSize KTVLightStdSSCheckbox::minimumSizeHint() const
{
    const QSize box = indicatorSize();
    return {box.width(), box.height()};
}

bool KTVLightStdSSCheckbox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void KTVLightStdSSCheckbox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QSize box = indicatorSize();
    option.rect = QRect(QPoint(0, 0), box);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, option);

    const QRect text = textRect(width());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, this->text());
    if (hasFocus()) {
        // A ring of the theme's accent: the style's own focus frame is too
        // faint to tell which control has the keyboard.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x2f, 0x6f, 0xdf), 1));
        painter.setBrush(Qt::NoBrush);
        const QRect used = fontMetrics().boundingRect(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                                                      this->text());
        const QRect ring = used.adjusted(-3, -1, 3, 1) & rect();
        painter.drawRoundedRect(QRectF(ring).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}
