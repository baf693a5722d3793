// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include <QtTest>

#include <QImageReader>
#include <QtEndian>

// Every picture the style sheets and labels name, the icon and the alarm must be
// compiled in: a missing one shows up only as a blank button at run time.
class ResourcesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void imageLoads_data();
    void imageLoads();
    void pictureHasTwiceTheSizeTwin_data();
    void pictureHasTwiceTheSizeTwin();
    void iconHoldsSeveralSizes();
    void alarmIsSixteenBitPcm();
};

void ResourcesTest::initTestCase()
{
    // Registers the compiled-in resource collection so that paths under ":/Resources/" resolve in
    // this test binary; every test below reads through those paths.
    Q_INIT_RESOURCE(cyclora);
}

namespace {

// The pictures the style sheets and labels name, each drawn as designed.
QStringList pictureNames()
{
    // Names are relative to ":/Resources/" and may include a subfolder, as the "buttons/" entries
    // do. Each name must also have an "@2x" twin, which pictureHasTwiceTheSizeTwin checks, so a
    // picture added here needs both files in the resources.
    return {"app-bg.png",
            "blank.png",
            "buttons/pause-active.png",
            "buttons/play-active.png",
            "buttons/refresh-active.png",
            "buttons/stop-active.png",
            "cancel-down.png",
            "cancel-up.png",
            "delete-down.png",
            "delete-up.png",
            "horizontal-arrow-left-down.png",
            "horizontal-arrow-left-up.png",
            "horizontal-arrow-right-down.png",
            "horizontal-arrow-right-up.png",
            "ico-1.png",
            "ico-2.png",
            "ico-3.png",
            "ico-hot.png",
            "inner-tabs-bg.png",
            "input-bg.png",
            "logo.png",
            "logo1.png",
            "main-tab-active.png",
            "main-tab-unactive.png",
            "make-copy-down.png",
            "make-copy-up.png",
            "new-protocol-down.png",
            "new-protocol-up.png",
            "ok-down.png",
            "ok-up.png",
            "pause-down.png",
            "pause-up.png",
            "play-down.png",
            "play-up.png",
            "progress-bg.png",
            "progress.png",
            "protocol-name-list-bg.png",
            "protocol-name-top_indycator-down.png",
            "protocol-name-top_indycator-up.png",
            "refresh-down.png",
            "refresh-up.png",
            "rename-down.png",
            "rename-up.png",
            "save-down.png",
            "save-up.png",
            "schema.png",
            "select-arrow-down.png",
            "select-arrow-up.png",
            "select-bg.png",
            "separator-down.png",
            "stop-down.png",
            "stop-up.png",
            "tab-bg.png",
            "tab-content-active.png",
            "tab-inner-2.png",
            "top-menu-bg.png",
            "update-down.png",
            "update-up.png",
            "upload-down.png",
            "upload-up.png",
            "vertical-arrow-bottom-down.png",
            "vertical-arrow-bottom-up.png",
            "vertical-arrow-top-down.png",
            "vertical-arrow-top-up.png",
            "vertical-scroll-up.png"};
}

} // namespace

void ResourcesTest::imageLoads_data()
{
    QTest::addColumn<QString>("path");
    // The icon joins only this list. Its decoding is checked here and its sizes in
    // iconHoldsSeveralSizes, but it has no "@2x" twin, so the twin test uses pictureNames() alone.
    const QStringList images = pictureNames() << QStringLiteral("winIcon.ico");
    for (const QString &image : images)
        QTest::newRow(qPrintable(image)) << QStringLiteral(":/Resources/") + image;
}

void ResourcesTest::imageLoads()
{
    QFETCH(QString, path);
    // Checking existence first separates a file left out of the resources from one that is present
    // but cannot be decoded, whose reason the next check reports.
    QVERIFY2(QFile::exists(path), qPrintable(path + " is not compiled in"));
    QImageReader reader(path);
    const QImage image = reader.read();
    // errorString() is taken from the same reader after read(), so the failure message carries the
    // decoder's own reason.
    QVERIFY2(!image.isNull(), qPrintable(path + ": " + reader.errorString()));
    QVERIFY(image.width() > 0 && image.height() > 0);
}

void ResourcesTest::pictureHasTwiceTheSizeTwin_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &image : pictureNames())
        QTest::newRow(qPrintable(image)) << QStringLiteral(":/Resources/") + image;
}

// On a screen scaled by 150 % or more, Qt takes "name@2x.png" for "name.png" and
// shows it at half its pixel size: a twin of any other size would change the
// layout, and a missing one leaves the picture blurred.
void ResourcesTest::pictureHasTwiceTheSizeTwin()
{
    QFETCH(QString, path);
    const QString twin = path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral("@2x.png");
    QVERIFY2(QFile::exists(twin), qPrintable(twin + " is not compiled in"));
    // A 20 by 30 picture needs a 40 by 60 twin; any other size fails even when both files decode.
    QCOMPARE(QImageReader(twin).size(), QImageReader(path).size() * 2);
}

void ResourcesTest::iconHoldsSeveralSizes()
{
    QImageReader reader(QStringLiteral(":/Resources/winIcon.ico"));
    QVERIFY(reader.canRead());
    // At least three images must be present, and the count is printed on failure. Widths 16 and 32
    // must be among them; the others may be any size.
    QVERIFY2(reader.imageCount() >= 3, qPrintable(QString::number(reader.imageCount())));
    QSet<int> widths;
    for (int i = 0; i < reader.imageCount(); ++i) {
        // The reader jumps to each image by index before reading, so the widths come from every
        // entry in the file rather than the first one read repeatedly.
        QVERIFY(reader.jumpToImage(i));
        widths.insert(reader.read().width());
    }
    QVERIFY(widths.contains(16));
    QVERIFY(widths.contains(32));
}

void ResourcesTest::alarmIsSixteenBitPcm()
{
    QFile file(QStringLiteral(":/Resources/alarms.wav"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    // 44 bytes is the canonical RIFF/WAVE header: a 16-byte "fmt " chunk followed by the "data"
    // chunk header. The fixed offsets below assume that layout.
    QVERIFY(wav.size() > 44);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    // Bytes 8 to 15 hold "WAVE" followed directly by the "fmt " chunk id, so the format chunk must
    // come first for the offsets below to hold.
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    const auto *bytes = reinterpret_cast<const uchar *>(wav.constData());
    // Offset 20 is the audio-format field, where 1 means uncompressed PCM; offset 34 is bits per
    // sample.
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 20), quint16(1)); // PCM
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 34), quint16(16));
    // The sample rate is at offset 24 and the byte rate, the bytes per second of sound, at offset
    // 28; both are 32-bit little-endian.
    const quint32 sampleRate = qFromLittleEndian<quint32>(bytes + 24);
    const quint32 byteRate = qFromLittleEndian<quint32>(bytes + 28);
    // At least 8000 samples a second are required. The check after this one requires the bytes
    // past the header to number at least byteRate, that is, at least one second of sound.
    QVERIFY(sampleRate >= 8000);
    // A few seconds of sound, not a click.
    QVERIFY(wav.size() - 44 >= int(byteRate));
}

QTEST_MAIN(ResourcesTest)
#include "ResourcesTest.moc"
