// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The application icon as it is installed for menus, docks and software centres: each size that the install
// and the package list, and the scalable drawing, which must show the same picture as the pixel sizes.

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

#include <cstdlib>

namespace {

const QString kIconFolder = QStringLiteral(CYCLORA_SOURCE_DIR "/data/icons");
// The mean difference per colour channel, out of 255, that still counts as the same picture: the scalable
// drawing is rasterised by another renderer, which smooths edges a little differently.
constexpr double kSamePictureTolerance = 4.0;

QStringList packageContents()
{
    QFile file(QStringLiteral(CYCLORA_SOURCE_DIR "/data/package/contents"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

double meanChannelDifference(const QImage &a, const QImage &b)
{
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0.0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * left.width() * left.height());
}

} // namespace

class DesktopIconsTest : public QObject
{
    Q_OBJECT

private slots:
    void pixelSizes_data();
    void pixelSizes();
    void scalableShowsTheSamePicture_data();
    void scalableShowsTheSamePicture();
};

void DesktopIconsTest::pixelSizes_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

void DesktopIconsTest::pixelSizes()
{
    QFETCH(int, size);
    const QImage icon(QStringLiteral("%1/%2/cyclora.png").arg(kIconFolder).arg(size));
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
    // The rounded tile leaves the corners clear.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QVERIFY(packageContents().contains(
        QStringLiteral("-rw-r--r-- ./usr/share/icons/hicolor/%1x%1/apps/cyclora.png").arg(size)));
}

void DesktopIconsTest::scalableShowsTheSamePicture_data()
{
    QTest::addColumn<int>("size");
    QTest::addRow("as large as drawn") << 256;
    QTest::addRow("as a dock shows it") << 64;
}

void DesktopIconsTest::scalableShowsTheSamePicture()
{
    QFETCH(int, size);
    QSvgRenderer svg(kIconFolder + QStringLiteral("/scalable/cyclora.svg"));
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBox(), QRect(0, 0, 256, 256));
    QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        svg.render(&painter);
    }
    const QImage pixels(QStringLiteral("%1/%2/cyclora.png").arg(kIconFolder).arg(size));
    const double difference = meanChannelDifference(drawn, pixels);
    QVERIFY2(difference < kSamePictureTolerance, qPrintable(QString::number(difference)));
    QVERIFY(
        packageContents().contains(QStringLiteral("-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/cyclora.svg")));
}

QTEST_GUILESS_MAIN(DesktopIconsTest)
#include "DesktopIconsTest.moc"
