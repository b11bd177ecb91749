#include "ProxyPromptDialog.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The library reads at most this many characters of each box.
constexpr int kMaxInput = 259;

// Dialog units of the template in pixels of the dialog's font, the way
// Windows converts them (a quarter of the average character width across,
// an eighth of the character height down).
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        QFontMetricsF fm(font);
        mBaseX = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
        mBaseY = fm.height();
    }
    int x(int units) const { return qRound(units * mBaseX / 4.0); }
    int y(int units) const { return qRound(units * mBaseY / 8.0); }

private:
    double mBaseX = 6;
    double mBaseY = 13;
};

QString ButtonText(const QString& text)
{
    // The texts carry no mnemonics.
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The proxy name comes from outside: never read it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

}  // namespace

ProxyPromptDialog::ProxyPromptDialog(const PromptTexts& texts, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                  Qt::WindowStaysOnTopHint)
{
    setWindowTitle(texts.title);
    setModal(true);
    const DialogUnits du(font());

    mpOkButton = new QPushButton(ButtonText(texts.ok), this);
    mpCancelButton = new QPushButton(ButtonText(texts.cancel), this);
    mpUserNameLabel = PlainLabel(texts.userNameLabel, this);
    mpPasswordLabel = PlainLabel(texts.passwordLabel, this);
    mpUserNameBox = new QLineEdit(this);
    mpPasswordBox = new QLineEdit(this);
    mpProxyLabel = PlainLabel(texts.proxy, this);

    mpOkButton->setDefault(true);
    mpOkButton->setAutoDefault(true);
    mpCancelButton->setAutoDefault(false);
    mpOkButton->setMinimumSize(du.x(70), du.y(14));
    mpCancelButton->setMinimumSize(du.x(63), du.y(14));
    mpPasswordBox->setEchoMode(QLineEdit::Password);
    for (QLineEdit* box : {mpUserNameBox, mpPasswordBox}) {
        box->setMaxLength(kMaxInput);
        box->setMinimumSize(du.x(119), du.y(14));
    }
    mpProxyLabel->setMinimumSize(du.x(133), du.y(12));

    auto* fields = new QGridLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setHorizontalSpacing(0);
    fields->setVerticalSpacing(du.y(7));
    fields->setColumnMinimumWidth(0, du.x(44 - 27));
    fields->setColumnMinimumWidth(1, du.x(125 - 44));
    fields->setColumnMinimumWidth(3, du.x(14 - 7));
    fields->addWidget(mpUserNameLabel, 0, 1);
    fields->addWidget(mpUserNameBox, 0, 2);
    fields->addWidget(mpPasswordLabel, 1, 1);
    fields->addWidget(mpPasswordBox, 1, 2);
    fields->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addSpacing(du.x(92 - 27));
    buttons->addWidget(mpOkButton);
    buttons->addSpacing(du.x(188 - 162));
    buttons->addWidget(mpCancelButton);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.x(27), du.y(20), du.x(7), du.y(7));
    layout->setSpacing(0);
    layout->addWidget(mpProxyLabel);
    layout->addSpacing(du.y(2));
    layout->addLayout(fields);
    layout->addSpacing(du.y(16));
    layout->addLayout(buttons);

    setTabOrder(mpOkButton, mpCancelButton);
    setTabOrder(mpCancelButton, mpUserNameBox);
    setTabOrder(mpUserNameBox, mpPasswordBox);

    connect(mpOkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(mpCancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // The template's size, or more when a translation needs it; the frame
    // is not resizable.
    layout->activate();
    setFixedSize(sizeHint().expandedTo(QSize(du.x(258), du.y(106))));
    mpOkButton->setFocus();
}

QString ProxyPromptDialog::userName() const { return mpUserNameBox->text(); }

QString ProxyPromptDialog::password() const { return mpPasswordBox->text(); }

void ProxyPromptDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr && parentWidget() == nullptr) {
        QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    raise();
    activateWindow();
}
