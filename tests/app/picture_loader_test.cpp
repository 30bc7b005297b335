// Loading pictures of every format: the colours a sprite gets, the alpha rule, the size limit
// enforced before decoding, the error texts, and files that are not regular files.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "bitmap/bmp_loader.h"
#include "picture_loader.h"
#include "window_test_support.h"

namespace {

// Checks LoadPicture and PictureFileFilter against real files on disk. The helpers build input
// bytes in memory, either through Qt's own encoders or by hand where the test needs a file that no
// encoder would write. Each test writes those bytes under a bare name in a folder that init() sets
// up afresh, loads them by the same name, and compares the sprite's pixels or the text of the
// LoadError. A slot ending in _data supplies the rows for the slot of the same name, and the
// columns it adds must match the QFETCH lines there.
QByteArray Encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

/// A picture of solid rectangles, one colour each, side by side: width `blockWidth` per colour.
QImage Blocks(const QList<QRgb>& colours, int blockWidth, int height)
{
    QImage image(blockWidth * static_cast<int>(colours.size()), height, QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < height; ++y) {
            image.setPixel(x, y, colours[x / blockWidth]);
        }
    }
    return image;
}

// Computes the CRC-32 that PNG chunks carry, bit by bit with the low bit first: the register
// starts at all ones and is inverted at the end.
std::uint32_t Crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the low bit from zero gives a mask of all ones when the bit is set and
            // zero when it is not, so the polynomial is mixed in only for a set bit.
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

// PNG stores its numbers with the highest byte first, whatever the machine's order: 100000 is
// 0x000186A0 and becomes 00 01 86 A0.
QByteArray BigEndian32(std::uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(value >> (24 - 8 * i));
    }
    return bytes;
}

// The length counts the body alone, while the checksum covers the type and the body. A chunk built
// otherwise would be rejected for its framing, not for what the test is about.
QByteArray PngChunk(const QByteArray& type, const QByteArray& body)
{
    return BigEndian32(static_cast<std::uint32_t>(body.size())) + type + body +
           BigEndian32(Crc32(type + body));
}

/// A PNG that declares a width x height 24-bit picture but holds only a few bytes of pixel data.
QByteArray DeclaredPng(std::uint32_t width, std::uint32_t height)
{
    const QByteArray header = BigEndian32(width) + BigEndian32(height) +
                              QByteArray::fromHex("0802000000");  // 8 bits, RGB, no interlace
    // qCompress puts a four-byte uncompressed length before the stream. PNG has no such field, so
    // it is cut off.
    const QByteArray data = qCompress(QByteArray(16, '\0')).mid(4);  // a bare zlib stream
    return QByteArray::fromHex("89504e470d0a1a0a") + PngChunk("IHDR", header) +
           PngChunk("IDAT", data) + PngChunk("IEND", {});
}

/// A 3 x 2 GIF of two frames from a four-colour table: the first frame shows colours 0 1 2 over
/// 2 1 0, the second is all colour 3 (white).
const QByteArray TwoFrameGif = QByteArray::fromHex(
    "474946383961030002""00f10000"
    "102030""f08010""20e040""ffffff"
    "2c0000000003000200""0002""04""44240105""00"
    "2c0000000003000200""0002""02""9c5f""00"
    "3b");
// White is left out because only the second frame uses it: a loader that returned the last frame
// would give white everywhere and match none of these.
const QList<QRgb> GifColours = {qRgb(0x10, 0x20, 0x30), qRgb(0xF0, 0x80, 0x10),
                                qRgb(0x20, 0xE0, 0x40)};

QImage GifFirstFrame()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    for (int x = 0; x < 3; ++x) {
        image.setPixel(x, 0, GifColours[x]);
        // The lower row mirrors the upper one, so a picture loaded upside down does not match.
        image.setPixel(x, 1, GifColours[2 - x]);
    }
    return image;
}

// Turns Qt's colour into the sprite's layout, with red in the lowest byte and alpha dropped:
// qRgb(0x12, 0x34, 0x56) becomes 0x563412.
lens::ColorValue ColourOf(QRgb rgb)
{
    return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16);
}

}  // namespace

class PictureLoaderTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsEachFormat_data();
    void loadsEachFormat();
    void pixelLessThanHalfOpaqueIsBackground_data();
    void pixelLessThanHalfOpaqueIsBackground();
    void refusesPicturesOverTheMaximumBeforeDecoding_data();
    void refusesPicturesOverTheMaximumBeforeDecoding();
    void reportsFilesItCannotRead_data();
    void reportsFilesItCannotRead();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void filterListsEveryReadableFormat();

private:
    void Write(const QString& name, const QByteArray& bytes);
    /// The full path the messages name for `name`.
    QString PathOf(const QString& name) const { return directory_->FilePath(name); }
    static QString ErrorOf(const QString& name);

    std::unique_ptr<window_test::CurrentFolder> directory_;
};

void PictureLoaderTest::init()
{
    directory_ = std::make_unique<window_test::CurrentFolder>();
    QVERIFY(directory_->Enter());
}

void PictureLoaderTest::cleanup()
{
    directory_.reset();
}

// QVERIFY and QCOMPARE leave the function they stand in with a plain return, so this has to stay
// void. The name is relative to the current folder.
void PictureLoaderTest::Write(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Gives the text of the LoadError, or an empty string when the picture loads, so a file accepted
// by mistake fails the caller's comparison. An exception of another type passes through to the
// test.
QString PictureLoaderTest::ErrorOf(const QString& name)
{
    try {
        LoadPicture(name);
        return QString();
    } catch (const bitmap::LoadError& e) {
        return QString::fromUtf8(e.what());
    }
}

void PictureLoaderTest::loadsEachFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");  // a null image: an empty sprite
    QTest::addColumn<int>("tolerance");    // per channel

    // Red, green and blue all different in every colour, so a swapped channel shows.
    const QImage colours = Blocks({qRgb(0x12, 0x34, 0x56), qRgb(0xFE, 0x01, 0x80),
                                   qRgb(0x00, 0xC8, 0x64), qRgb(0xFF, 0xFF, 0xFF)},
                                  1, 2);
    QTest::newRow("png") << "Body.png" << Encoded(colours, "PNG") << colours << 0;
    // A PNG under a JPEG name must still load, so the format has to come from the bytes.
    QTest::newRow("content decides, not the name")
        << "Body.jpg" << Encoded(colours, "PNG") << colours << 0;
    QTest::newRow("no extension") << "Body" << Encoded(colours, "PNG") << colours << 0;
    // One colour over a whole 16 x 16 coding unit keeps a JPEG's colours close.
    const QImage photo = Blocks({qRgb(0xE0, 0x50, 0x20)}, 16, 16);
    // JPEG loses a little even at quality 100, hence the tolerance of 6 per channel; the other
    // rows must match exactly.
    QTest::newRow("jpeg") << "Body.jpeg" << Encoded(photo, "JPEG", 100) << photo << 6;
    QTest::newRow("gif, first frame") << "Body.gif" << TwoFrameGif << GifFirstFrame() << 0;
    // A .bmp of no bytes is accepted as a 0 x 0 sprite, whereas an empty .png is an error in
    // reportsFilesItCannotRead.
    QTest::newRow("empty bmp") << "Lens.bmp" << QByteArray() << QImage() << 0;
    QTest::newRow("bmp in upper case") << "Lens.BMP" << Encoded(colours, "BMP") << colours << 0;
}

void PictureLoaderTest::loadsEachFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QFETCH(int, tolerance);
    Write(name, bytes);

    const lens::SpriteBitmap sprite = LoadPicture(name);
    // The sizes are settled first: a mismatch ends the test here, before the loops ask the sprite
    // for pixels it may not have.
    QCOMPARE(sprite.Width(), expected.width());
    QCOMPARE(sprite.Height(), expected.height());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const lens::ColorValue got = sprite.Pixel(x, y);
            const lens::ColorValue want = ColourOf(expected.pixel(x, y));
            // Shifts 0, 8 and 16 pick out red, green and blue. Compared as whole numbers, blue
            // being off by one would count as 65536.
            for (int shift = 0; shift < 24; shift += 8) {
                const int difference = std::abs(((got >> shift) & 0xFF) - ((want >> shift) & 0xFF));
                if (difference > tolerance) {
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(got, 6, 16, QLatin1Char('0'))
                                         .arg(want, 6, 16, QLatin1Char('0'))));
                }
            }
        }
    }
}

void PictureLoaderTest::pixelLessThanHalfOpaqueIsBackground_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<lens::ColorValue>("expected");

    const lens::ColorValue colour = 0xB0A090;  // blue B0, green A0, red 90
    QTest::newRow("transparent") << 0 << 0;
    QTest::newRow("just under half") << 127 << 0;
    // 128 of 255 is just over half. The colour must come through whole, not blended with black,
    // which would turn B0 into about 58.
    QTest::newRow("half, colour kept as it is") << 128 << colour;
    QTest::newRow("opaque") << 255 << colour;
}

void PictureLoaderTest::pixelLessThanHalfOpaqueIsBackground()
{
    QFETCH(int, alpha);
    QFETCH(lens::ColorValue, expected);
    // ARGB32 keeps the colour unscaled by alpha, so 90 A0 B0 is what gets stored at each alpha
    // tested.
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0x90, 0xA0, 0xB0, alpha));
    Write("Body.png", Encoded(image, "PNG"));

    QCOMPARE(LoadPicture("Body.png").Pixel(0, 0), expected);
}

void PictureLoaderTest::refusesPicturesOverTheMaximumBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");

    constexpr auto side = static_cast<std::uint32_t>(bitmap::MaxBitmapSide);
    // Decoded at three bytes a pixel this would take 30 GB, yet the file is tiny, so the refusal
    // has to come from the declared size.
    QTest::newRow("100000 x 100000") << DeclaredPng(100000, 100000) << true;
    QTest::newRow("one column too wide") << DeclaredPng(side + 1, 1) << true;
    QTest::newRow("one row too tall") << DeclaredPng(1, side + 1) << true;
    // Both sides allowed, one row of pixels more than the maximum in all.
    const auto rows = static_cast<std::uint32_t>(bitmap::MaxBitmapPixels / 8192);
    // The division rounds down, so one row more always exceeds the pixel maximum, even if 8192
    // does not divide it evenly.
    QTest::newRow("too many pixels") << DeclaredPng(8192, rows + 1) << true;
    // The limit is inclusive. This row has to decode, so it is a complete picture; its pixels are
    // left unset because only the width is compared.
    QTest::newRow("widest allowed")
        << Encoded(QImage(bitmap::MaxBitmapSide, 1, QImage::Format_RGB32), "PNG") << false;
}

void PictureLoaderTest::refusesPicturesOverTheMaximumBeforeDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    Write("Body.png", bytes);

    if (refused) {
        QCOMPARE(ErrorOf("Body.png"),
                 "Cannot read picture \"" + PathOf("Body.png") + "\". The picture is too large");
    } else {
        QCOMPARE(LoadPicture("Body.png").Width(), bitmap::MaxBitmapSide);
    }
}

void PictureLoaderTest::reportsFilesItCannotRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");  // "%1" stands for the file's full path

    const QByteArray png = Encoded(Blocks({qRgb(1, 2, 3), qRgb(4, 5, 6)}, 4, 4), "PNG");
    QByteArray garbled = png;
    // indexOf finds the chunk's type, and the 4 steps over it to the first byte of the compressed
    // data.
    const qsizetype data = garbled.indexOf("IDAT") + 4;
    for (qsizetype i = data; i < data + 8; ++i) {
        // XOR with a nonzero value changes every byte it touches, so all eight are sure to differ.
        // The chunk's checksum is left as it was.
        garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
    }
    QByteArray badHeader = png;
    // Offset 29 is the 8-byte signature, 4 of length, 4 of type and the 13-byte header body; the
    // first checksum byte follows.
    badHeader[29] = static_cast<char>(badHeader[29] ^ 1);  // the header's checksum

    QTest::newRow("corrupt pixel data")
        << "Body.png" << garbled << "Cannot read picture \"%1\". Unable to read image data";
    QTest::newRow("corrupt header")
        << "Body.png" << badHeader << "Cannot read picture \"%1\". Unable to read image data";
    QTest::newRow("cut short") << "Body.png" << png.left(png.size() / 2)
                               << "Cannot read picture \"%1\". Unable to read image data";
    QTest::newRow("empty") << "Body.png" << QByteArray()
                           << "Cannot read picture \"%1\". Unsupported image format";
    QTest::newRow("not a picture") << "Body.gif" << QByteArray("plain words")
                                   << "Cannot read picture \"%1\". Unsupported image format";
    // A .bmp name in any case goes to the bitmap decoder, with its own texts.
    QTest::newRow("png named .BMP") << "Body.BMP" << png << "Bitmap image is not valid";
    // The explicit length keeps the zero byte, which would otherwise end the string after two.
    QTest::newRow("short .Bmp") << "Body.Bmp" << QByteArray("BM\0", 3) << "Stream read error";
}

void PictureLoaderTest::reportsFilesItCannotRead()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Write(name, bytes);

    // The bitmap decoder's texts hold no "%1", so for those rows the replacement changes nothing
    // and the path is not expected.
    QCOMPARE(ErrorOf(name), QString(message).replace("%1", PathOf(name)));
}

void PictureLoaderTest::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    // Both names are tried because they lead to different decoders, yet the reason must read the
    // same for each.
    for (const QString& name : {QStringLiteral("Body.bmp"), QStringLiteral("Body.png")}) {
        const QByteArray tag = name.toUtf8();
        QTest::newRow("missing, " + tag) << "missing" << name << "No such file or directory";
        QTest::newRow("named pipe, " + tag) << "fifo" << name << "Is a named pipe, not a file";
        QTest::newRow("socket, " + tag) << "socket" << name << "Is a socket, not a file";
        QTest::newRow("directory, " + tag) << "directory" << name << "Is a directory";
        QTest::newRow("device, " + tag) << "device" << name << "Is a device, not a file";
    }
}

void PictureLoaderTest::refusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QByteArray path = QFile::encodeName(name);
    int listener = -1;
    if (kind == "fifo") {
        // Opening a pipe for reading normally blocks until a writer appears, and none does here,
        // so a loader that opened first and checked later would hang the test.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == "socket") {
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a short fixed array. The bare name fits, where the full path of a temporary
        // folder might not.
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        // Binding is what creates the socket's entry in the folder; nothing needs to listen or
        // connect.
        QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    } else if (kind == "directory") {
        QVERIFY(QDir().mkdir(name));
    } else if (kind == "device") {
        // The name is a symbolic link, so the reason expected describes its target, not the link.
        QVERIFY(QFile::link("/dev/zero", name));  // endless, were it ever read
    }

    // The text is fetched before the comparison so that the socket is closed even when QCOMPARE
    // fails and returns. For "missing" no branch above ran, and the name does not exist.
    const QString message = ErrorOf(name);
    if (listener >= 0) {
        ::close(listener);
    }
    QCOMPARE(message, "Cannot open file \"" + PathOf(name) + "\". " + reason);
}

void PictureLoaderTest::filterListsEveryReadableFormat()
{
    const QString filter = PictureFileFilter();
    QVERIFY2(filter.startsWith("Pictures (*.bmp *."), qPrintable(filter));
    QVERIFY2(filter.endsWith(");;All files (*)"), qPrintable(filter));
    // Takes the text between the first pair of brackets: "Pictures (*.bmp *.gif);;All files (*)"
    // yields "*.bmp" and "*.gif".
    const QStringList patterns = filter.section('(', 1, 1).section(')', 0, 0).split(' ');
    // Qt normally lists bmp among its own formats too, so a filter that simply joined both sources
    // would name it twice.
    QCOMPARE(patterns.count("*.bmp"), 1);
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        QVERIFY2(patterns.contains("*." + QString::fromLatin1(format)), format.constData());
    }
}

// A QCoreApplication is enough for QImage and its readers, so the test needs no display.
QTEST_GUILESS_MAIN(PictureLoaderTest)
#include "picture_loader_test.moc"
