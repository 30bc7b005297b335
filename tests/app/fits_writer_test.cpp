// Magnification maps as FITS images: read back through CFITSIO, the values row for row with +y
// up, the model's keywords, the world coordinate in ring radii; an existing file replaced; names
// that CFITSIO would read as its own syntax taken as plain names; errors on one line.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fitsio.h>

#include <string>
#include <vector>

#include "fits_writer.h"

Q_DECLARE_METATYPE(lens::LensModel)

namespace {

/// A map whose every pixel has its own value, so that a row or column out of place shows.
lens::MagnificationMap NumberedMap(const lens::LensModel& model, int width, int height)
{
    lens::MagnificationMap map;
    map.Model = model;
    map.Area = {width, height, 3, 1.5};
    map.RaysPerSide = 12;
    map.RaysShot = 9876543210LL;
    map.RaysLanded = 123456;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            map.Values.push_back(static_cast<float>(1 + x + 0.125 * y));
        }
    }
    return map;
}

/// A FITS file opened for reading by its plain name; closed when it goes.
class FitsReader {
public:
    explicit FitsReader(const QString& path)
    {
        fits_open_diskfile(&file_, QFile::encodeName(path).constData(), READONLY, &status_);
    }
    ~FitsReader()
    {
        int status = 0;
        if (file_ != nullptr) {
            fits_close_file(file_, &status);
        }
    }
    FitsReader(const FitsReader&) = delete;
    FitsReader& operator=(const FitsReader&) = delete;

    bool Opened() const { return status_ == 0; }

    double Number(const char* key)
    {
        double value = 0;
        int status = 0;
        fits_read_key(file_, TDOUBLE, key, &value, nullptr, &status);
        return status == 0 ? value : -12345;
    }

    long long Integer(const char* key)
    {
        long long value = 0;
        int status = 0;
        fits_read_key(file_, TLONGLONG, key, &value, nullptr, &status);
        return status == 0 ? value : -12345;
    }

    QString Text(const char* key)
    {
        char value[FLEN_VALUE] = {};
        int status = 0;
        fits_read_key(file_, TSTRING, key, value, nullptr, &status);
        return status == 0 ? QString::fromLatin1(value) : QStringLiteral("<missing>");
    }

    bool Has(const char* key)
    {
        char card[FLEN_CARD] = {};
        int status = 0;
        fits_read_card(file_, key, card, &status);
        return status == 0;
    }

    /// The image's sizes, its BITPIX and its values from FITS pixel (1, 1) on.
    void Image(int& bitpix, std::vector<long>& sizes, std::vector<float>& values)
    {
        int status = 0;
        int axes = 0;
        long n[3] = {};
        fits_get_img_param(file_, 3, &bitpix, &axes, n, &status);
        sizes.assign(n, n + axes);
        values.assign(static_cast<std::size_t>(n[0] * n[1]), 0.0F);
        long first[2] = {1, 1};
        fits_read_pix(file_, TFLOAT, first, n[0] * n[1], nullptr, values.data(), nullptr, &status);
        QCOMPARE(status, 0);
    }

private:
    fitsfile* file_ = nullptr;
    int status_ = 0;
};

}  // namespace

class FitsWriterTest : public QObject {
    Q_OBJECT

private slots:
    void writesValuesBottomUpWithModelKeywordsAndWorldCoordinate();
    void namesOnlyTheModelsOwnParameters_data();
    void namesOnlyTheModelsOwnParameters();
    void replacesAnExistingFile();
    void takesCfitsioSyntaxAsAPlainName_data();
    void takesCfitsioSyntaxAsAPlainName();
    void reportsFailuresOnOneLine();
};

void FitsWriterTest::writesValuesBottomUpWithModelKeywordsAndWorldCoordinate()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map.fits"));
    const lens::MagnificationMap map = NumberedMap(lens::BinaryLens{40, 0.25, 1.3, 30}, 7, 4);
    QCOMPARE(WriteMapFits(map, path), QString());

    FitsReader fits(path);
    QVERIFY(fits.Opened());
    int bitpix = 0;
    std::vector<long> sizes;
    std::vector<float> values;
    fits.Image(bitpix, sizes, values);
    QCOMPARE(bitpix, FLOAT_IMG);
    QCOMPARE(sizes, (std::vector<long>{7, 4}));
    // FITS row 1 is the map's bottom row.
    for (int row = 0; row < 4; ++row) {
        for (int x = 0; x < 7; ++x) {
            QCOMPARE(values[static_cast<std::size_t>(row * 7 + x)], map.At(x, 3 - row));
        }
    }
    QCOMPARE(fits.Text("MODEL"), QStringLiteral("binary"));
    QCOMPARE(fits.Number("RRADIUS"), 40.0);
    QCOMPARE(fits.Number("MASSRAT"), 0.25);
    QCOMPARE(fits.Number("SEPARAT"), 1.3);
    QCOMPARE(fits.Number("ANGLE"), 30.0);
    QCOMPARE(fits.Integer("RAYSPP"), 12LL);
    QCOMPARE(fits.Integer("RAYSHOT"), 9876543210LL);
    QCOMPARE(fits.Integer("RAYLAND"), 123456LL);
    // A ring radius is no FITS unit: the unit is left blank and the type says it.
    QCOMPARE(fits.Text("CTYPE1"), QStringLiteral("BETAX_R"));
    QCOMPARE(fits.Text("CTYPE2"), QStringLiteral("BETAY_R"));
    QCOMPARE(fits.Text("CUNIT1"), QString());
    QCOMPARE(fits.Text("CUNIT2"), QString());
    // Every map pixel's world coordinate is its source-plane position in ring radii, y up.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 7; ++x) {
            const double i = x + 1;
            const double j = 4 - y;
            const double worldX =
                fits.Number("CRVAL1") + (i - fits.Number("CRPIX1")) * fits.Number("CDELT1");
            const double worldY =
                fits.Number("CRVAL2") + (j - fits.Number("CRPIX2")) * fits.Number("CDELT2");
            QCOMPARE(worldX, (x - map.Area.CenterX) / 40);
            QCOMPARE(worldY, (map.Area.CenterY - y) / 40);
        }
    }
}

void FitsWriterTest::namesOnlyTheModelsOwnParameters_data()
{
    QTest::addColumn<lens::LensModel>("model");
    QTest::addColumn<QString>("name");
    QTest::newRow("point mass") << lens::LensModel{lens::PointMass{25}} << "point mass";
    QTest::newRow("isothermal sphere")
        << lens::LensModel{lens::IsothermalSphere{25}} << "isothermal sphere";
}

void FitsWriterTest::namesOnlyTheModelsOwnParameters()
{
    QFETCH(lens::LensModel, model);
    QFETCH(QString, name);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map.fits"));
    QCOMPARE(WriteMapFits(NumberedMap(model, 3, 2), path), QString());
    FitsReader fits(path);
    QVERIFY(fits.Opened());
    QCOMPARE(fits.Text("MODEL"), name);
    QCOMPARE(fits.Number("RRADIUS"), 25.0);
    QVERIFY(!fits.Has("MASSRAT"));
    QVERIFY(!fits.Has("SEPARAT"));
    QVERIFY(!fits.Has("ANGLE"));
}

void FitsWriterTest::replacesAnExistingFile()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map.fits"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();

    QCOMPARE(WriteMapFits(NumberedMap(lens::PointMass{10}, 5, 3), path), QString());
    // Two blocks of 2880 bytes: the header and the data; nothing of the old file is left.
    QCOMPARE(QFileInfo(path).size(), 2 * 2880);
    FitsReader fits(path);
    QVERIFY(fits.Opened());
    QCOMPARE(fits.Integer("NAXIS1"), 5LL);
}

void FitsWriterTest::takesCfitsioSyntaxAsAPlainName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("clobber mark") << "!map.fits";
    QTest::newRow("extension") << "map.fits[1]";
    QTest::newRow("filter") << "map.fits[compress]";
    QTest::newRow("image section") << "map[1:2,1:2].fits";
    QTest::newRow("compressed suffix") << "map.fits.gz";
    QTest::newRow("leading space") << " map.fits";
    QTest::newRow("url") << "mem:map.fits";
}

void FitsWriterTest::takesCfitsioSyntaxAsAPlainName()
{
    QFETCH(QString, name);
    const QTemporaryDir dir;
    const lens::MagnificationMap map = NumberedMap(lens::PointMass{10}, 5, 3);
    // Written twice: the second replaces the first, as it would a file of any name.
    for (int pass = 0; pass < 2; ++pass) {
        QCOMPARE(WriteMapFits(map, dir.filePath(name)), QString());
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{name});
    FitsReader fits(dir.filePath(name));
    QVERIFY(fits.Opened());
    QCOMPARE(fits.Integer("NAXIS1"), 5LL);
    QCOMPARE(QFileInfo(dir.filePath(name)).size(), 2 * 2880);
}

void FitsWriterTest::reportsFailuresOnOneLine()
{
    const QTemporaryDir dir;
    const lens::MagnificationMap map = NumberedMap(lens::PointMass{10}, 5, 3);

    const QString missing = dir.filePath(QStringLiteral("no such folder/map.fits"));
    const QString noFolder = WriteMapFits(map, missing);
    QVERIFY(noFolder.startsWith(QStringLiteral("Cannot write \"%1\": ").arg(missing)));
    QVERIFY(!noFolder.contains(QLatin1Char('\n')));
    // The system's reason, as the other writers give it, not CFITSIO's "couldn't create".
    QVERIFY2(!noFolder.contains(QStringLiteral("couldn't")), qPrintable(noFolder));

    // A folder without write permission (where the permission holds: not for root).
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(locked + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly)) {
        const QString denied = WriteMapFits(map, locked + QStringLiteral("/map.fits"));
        QVERIFY2(denied.endsWith(QStringLiteral(": Permission denied")), qPrintable(denied));
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);

    // A folder of that name is left alone.
    const QString folder = dir.filePath(QStringLiteral("taken"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inside")));
    QVERIFY(WriteMapFits(map, folder).startsWith(QStringLiteral("Cannot write")));
    QVERIFY(QFileInfo(folder + QStringLiteral("/inside")).isDir());

    lens::MagnificationMap cancelled = map;
    cancelled.Cancelled = true;
    cancelled.Values.clear();
    const QString path = dir.filePath(QStringLiteral("part.fits"));
    QCOMPARE(WriteMapFits(cancelled, path),
             QStringLiteral("Cannot write \"%1\": the map is not complete").arg(path));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(FitsWriterTest)
#include "fits_writer_test.moc"
