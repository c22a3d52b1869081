// Draws the splash logo: a trail winding over two ridges inside a rounded badge, in the app's
// palette. Run once to regenerate assets/logo-splash.png:
//   cmake --build <build> --target kelvaro_make_logo && <build>/src/main/kelvaro_make_logo out.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("logo-splash.png");
    const QColor bg(0x0e, 0x12, 0x0f), surface(0x19, 0x1f, 0x1a), line(0x33, 0x3d, 0x35),
        green(0x8c, 0xc6, 0x3f), green_dark(0x41, 0x64, 0x21), orange(0xdd, 0x93, 0x42),
        text(0xf4, 0xf2, 0xea);

    QImage image(960, 560, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF badge(40, 20, 880, 520);
    p.setPen(QPen(line, 6));
    p.setBrush(surface);
    p.drawRoundedRect(badge, 90, 90);
    p.setClipPath([&] {
        QPainterPath clip;
        clip.addRoundedRect(badge.adjusted(3, 3, -3, -3), 88, 88);
        return clip;
    }());

    // Sun behind the ridges.
    p.setPen(Qt::NoPen);
    p.setBrush(orange);
    p.drawEllipse(QPointF(640, 230), 86, 86);

    // Far ridge, then near ridge.
    QPainterPath far;
    far.moveTo(40, 400);
    far.lineTo(230, 210);
    far.lineTo(360, 320);
    far.lineTo(520, 150);
    far.lineTo(760, 380);
    far.lineTo(920, 260);
    far.lineTo(920, 560);
    far.lineTo(40, 560);
    far.closeSubpath();
    p.setBrush(green_dark);
    p.drawPath(far);

    QPainterPath near;
    near.moveTo(40, 470);
    near.cubicTo(220, 360, 380, 430, 520, 380);
    near.cubicTo(660, 330, 800, 420, 920, 370);
    near.lineTo(920, 560);
    near.lineTo(40, 560);
    near.closeSubpath();
    p.setBrush(bg);
    p.drawPath(near);

    // The trail, dashed like a recorded breadcrumb track, with a start and a finish marker.
    QPainterPath trail;
    trail.moveTo(150, 520);
    trail.cubicTo(300, 470, 240, 430, 400, 420);
    trail.cubicTo(560, 410, 520, 360, 700, 370);
    QPen dash(green, 16, Qt::CustomDashLine, Qt::RoundCap);
    dash.setDashPattern({1.4, 1.6});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawPath(trail);
    p.setPen(Qt::NoPen);
    p.setBrush(text);
    p.drawEllipse(QPointF(150, 520), 18, 18);
    p.setBrush(green);
    p.drawEllipse(QPointF(700, 370), 24, 24);
    p.setBrush(bg);
    p.drawEllipse(QPointF(700, 370), 10, 10);
    p.end();

    if (!image.save(out, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
