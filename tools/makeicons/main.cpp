// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the two status-bar lights as small bitmaps: makeicons OUTDIR
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

static bool light(const QString &path, QColor color)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(212, 208, 200)); // the status bar's face colour
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(6, 6), 8);
    g.setColorAt(0, color.lighter(170));
    g.setColorAt(1, color.darker(130));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.end();
    return image.save(path, "BMP");
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    return light(dir + "/redlight.bmp", QColor(220, 0, 0)) &&
                   light(dir + "/greenlight.bmp", QColor(0, 200, 0))
               ? 0
               : 1;
}
