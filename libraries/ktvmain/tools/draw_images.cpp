// Draws the dialog server's images with QPainter into a folder: the icon
// table's icons, the light theme's button and check-box faces, the detail
// arrows, the branding, the hero image and the frames of the wait animation
// (wait_frame_NN.png, which make-images.sh joins into wait_animation.gif).
//
//     ktvmain_draw_images FOLDER
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

const QColor kError(0xd1, 0x24, 0x2f);
const QColor kWarning(0xf0, 0xa3, 0x0a);
const QColor kInfo(0x1f, 0x6f, 0xd1);
const QColor kPass(0x1a, 0x7f, 0x37);
const QColor kAccent(0x2f, 0x6f, 0xdf);
const QColor kInk(0x1f, 0x23, 0x28);
const QColor kGrey(0x6e, 0x77, 0x81);

QString gFolder;

void save(const char* name, int w, int h, const std::function<void(QPainter&)>& draw)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p);
    p.end();
    const QString path = gFolder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    if (!image.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A round badge with a soft lower shade and a white glyph.
void badge(QPainter& p, int s, const QColor& colour)
{
    QRadialGradient g(s * 0.4, s * 0.35, s * 0.7);
    g.setColorAt(0, colour.lighter(118));
    g.setColorAt(1, colour.darker(108));
    p.setPen(QPen(colour.darker(130), s / 40.0));
    p.setBrush(g);
    p.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
}

void glyph(QPainter& p, int s, const QString& text, double size = 0.62)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(static_cast<int>(s * size));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, s, s * 1.02), Qt::AlignCenter, text);
}

void cross(QPainter& p, const QRectF& r, const QColor& colour, double width)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void tick(QPainter& p, double s, const QColor& colour, double width)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(s * 0.24, s * 0.52);
    path.lineTo(s * 0.43, s * 0.70);
    path.lineTo(s * 0.76, s * 0.32);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void warningTriangle(QPainter& p, int s)
{
    QPainterPath t;
    t.moveTo(s * 0.5, s * 0.06);
    t.lineTo(s * 0.96, s * 0.90);
    t.lineTo(s * 0.04, s * 0.90);
    t.closeSubpath();
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, kWarning.lighter(115));
    g.setColorAt(1, kWarning.darker(105));
    p.setPen(QPen(kWarning.darker(135), s / 32.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPath(t);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(static_cast<int>(s * 0.52));
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(QRectF(0, s * 0.24, s, s * 0.64), Qt::AlignCenter, QStringLiteral("!"));
}

void pushButtonFace(const char* name, const QColor& top, const QColor& bottom, const QColor& border)
{
    save(name, 24, 24, [&](QPainter& p) {
        QLinearGradient g(0, 0, 0, 24);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.setPen(QPen(border, 1));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 4, 4);
    });
}

void checkBoxFace(const char* name, bool checked, bool hover, bool enabled)
{
    save(name, 18, 18, [&](QPainter& p) {
        const QColor border = !enabled ? QColor(0xc8, 0xcd, 0xd2) : hover ? kAccent : QColor(0x8c, 0x95, 0x9f);
        const QColor fill = checked && enabled ? (hover ? kAccent.lighter(110) : kAccent) : QColor(Qt::white);
        p.setPen(QPen(checked && enabled ? fill.darker(115) : border, 1.2));
        p.setBrush(checked && !enabled ? QColor(0xe6, 0xe9, 0xec) : fill);
        p.drawRoundedRect(QRectF(1, 1, 16, 16), 3, 3);
        if (checked) tick(p, 18, enabled ? Qt::white : QColor(0x9a, 0xa1, 0xa9), 2.2);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ktvmain_draw_images FOLDER\n");
        return 2;
    }
    gFolder = QString::fromLocal8Bit(argv[1]);

    save("erroricon", 64, 64, [](QPainter& p) {
        badge(p, 64, kError);
        cross(p, QRectF(22, 22, 20, 20), Qt::white, 6);
    });
    save("warningIcon", 64, 64, [](QPainter& p) { warningTriangle(p, 64); });
    save("informationIcon", 64, 64, [](QPainter& p) {
        badge(p, 64, kInfo);
        glyph(p, 64, QStringLiteral("i"), 0.58);
    });
    save("questionIcon", 64, 64, [](QPainter& p) {
        badge(p, 64, kInfo);
        glyph(p, 64, QStringLiteral("?"), 0.56);
    });
    save("erroricon2", 64, 64, [](QPainter& p) {
        badge(p, 64, kError);
        glyph(p, 64, QStringLiteral("!"), 0.6);
    });
    save("flat_closebtn", 16, 16, [](QPainter& p) { cross(p, QRectF(4, 4, 8, 8), kGrey, 1.8); });
    save("icon_internet", 64, 64, [](QPainter& p) {
        QRadialGradient g(24, 22, 40);
        g.setColorAt(0, kInfo.lighter(140));
        g.setColorAt(1, kInfo);
        p.setPen(QPen(kInfo.darker(130), 2));
        p.setBrush(g);
        p.drawEllipse(QRectF(4, 4, 56, 56));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 210), 2));
        p.drawEllipse(QRectF(18, 4, 28, 56));
        p.drawLine(QPointF(32, 4), QPointF(32, 60));
        p.drawLine(QPointF(4, 32), QPointF(60, 32));
        p.drawArc(QRectF(8, -8, 48, 28), 200 * 16, 140 * 16);
        p.drawArc(QRectF(8, 44, 48, 28), 20 * 16, 140 * 16);
    });
    save("test_fail", 20, 20, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kError);
        p.drawEllipse(QRectF(1, 1, 18, 18));
        cross(p, QRectF(7, 7, 6, 6), Qt::white, 2);
    });
    save("test_pass", 20, 20, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kPass);
        p.drawEllipse(QRectF(1, 1, 18, 18));
        tick(p, 20, Qt::white, 2.2);
    });
    auto chevron = [](QPainter& p, bool down) {
        p.setPen(QPen(kGrey, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        path.moveTo(4, down ? 6 : 10);
        path.lineTo(8, down ? 10 : 6);
        path.lineTo(12, down ? 6 : 10);
        p.drawPath(path);
    };
    save("showdetails", 16, 16, [&](QPainter& p) { chevron(p, true); });
    save("hidedetails", 16, 16, [&](QPainter& p) { chevron(p, false); });
    save("greenpointer", 16, 16, [](QPainter& p) {
        QPainterPath path;
        path.moveTo(4, 2);
        path.lineTo(13, 8);
        path.lineTo(4, 14);
        path.closeSubpath();
        p.setPen(QPen(kPass.darker(120), 1));
        p.setBrush(kPass);
        p.drawPath(path);
    });
    save("product_branding", 160, 40, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(2, 6, 28, 28), 6, 6);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 12, 14, 4));
        p.drawRect(QRectF(14, 12, 4, 16));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kInk);
        p.drawText(QRectF(38, 0, 122, 40), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tessarin"));
    });
    save("hero_image", 480, 120, [](QPainter& p) {
        QLinearGradient g(0, 0, 480, 120);
        g.setColorAt(0, QColor(0xe8, 0xf0, 0xfd));
        g.setColorAt(1, QColor(0xc9, 0xdb, 0xfa));
        p.fillRect(QRect(0, 0, 480, 120), g);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 6; ++i) {
            p.setBrush(QColor(47, 111, 223, 18 + i * 8));
            p.drawEllipse(QPointF(380 + i * 14, 60 - i * 6), 80 - i * 10, 80 - i * 10);
        }
    });

    pushButtonFace("light_pushbtn_normal", QColor(0xfd, 0xfd, 0xfe), QColor(0xef, 0xf1, 0xf4), QColor(0xb6, 0xbd, 0xc5));
    pushButtonFace("light_pushbtn_hover", QColor(0xf5, 0xf9, 0xff), QColor(0xe3, 0xed, 0xfc), kAccent);
    pushButtonFace("light_pushbtn_pressed", QColor(0xd9, 0xe5, 0xf9), QColor(0xe6, 0xee, 0xfb), kAccent.darker(115));
    pushButtonFace("light_pushbtn_disabled", QColor(0xf6, 0xf7, 0xf8), QColor(0xf6, 0xf7, 0xf8), QColor(0xd8, 0xdc, 0xe0));
    pushButtonFace("light_pushbtn_focus", QColor(0xfd, 0xfd, 0xfe), QColor(0xef, 0xf1, 0xf4), kAccent);
    checkBoxFace("light_checkbox_unchecked", false, false, true);
    checkBoxFace("light_checkbox_unchecked_hover", false, true, true);
    checkBoxFace("light_checkbox_checked", true, false, true);
    checkBoxFace("light_checkbox_checked_hover", true, true, true);
    checkBoxFace("light_checkbox_unchecked_disabled", false, false, false);
    checkBoxFace("light_checkbox_checked_disabled", true, false, false);

    // Twelve dots on a ring, a bright head walking clockwise.
    for (int frame = 0; frame < 12; ++frame) {
        const QByteArray name = QStringLiteral("wait_frame_%1").arg(frame, 2, 10, QLatin1Char('0')).toLatin1();
        save(name.constData(), 32, 32, [frame](QPainter& p) {
            p.setPen(Qt::NoPen);
            for (int dot = 0; dot < 12; ++dot) {
                const int age = (frame - dot + 12) % 12;
                const double a = dot * M_PI / 6 - M_PI / 2;
                QColor c = kAccent;
                c.setAlphaF(age < 6 ? 1.0 - age * 0.14 : 0.18);
                p.setBrush(c);
                p.drawEllipse(QPointF(16 + 11 * qCos(a), 16 + 11 * qSin(a)), 2.6, 2.6);
            }
        });
    }
    return 0;
}
