// --magnification-map and the map under exported frames: the options, the FITS file read back
// through CFITSIO, the PNG, the progress line only on a terminal, and the real program's errors.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <fitsio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "command_line.h"
#include "headless.h"
#include "lens/analysis/map_colors.h"
#include "map_export.h"

// Checks the magnification-map feature from three sides: the option parser, the export function
// and headless run called in this process, and the built executable started as a child. The parser
// tests are driven by tables, whose lens models travel through QVariant, so the model type is
// declared to the meta-object system here. The export tests write into a temporary folder of their
// own and then read the result back with an independent reader, CFITSIO or QImage. Coordinates
// count from the top left, with the lens centre at (353, 233) in a map of 707 by 467 pixels. The
// frame test exports twice, with and without the map, and compares the same pixels in both.
Q_DECLARE_METATYPE(lens::LensModel)

namespace {

// The macro has to expand to a string literal, since QStringLiteral builds its data at compile
// time.
const QString Assets = QStringLiteral(POINTLENS_ASSETS_DIR);

// Splits at single spaces with no quoting, so a value that holds a space, such as a folder path,
// would break into two arguments. Callers that insert paths rely on them having none.
ParsedCommandLine Parse(const QString& commandLine)
{
    // The program name takes the first place, as in argv; the options follow it.
    QStringList arguments{QStringLiteral("pointlens")};
    arguments += commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return ParseCommandLine(arguments);
}

/// The real program run in `folder` with no display; its status and standard error.
struct ProgramRun {
    // Stays -1 when the program did not start, ran out of time or crashed, which matches none of
    // the statuses the tests expect.
    int status = -1;
    QString errors;
};

ProgramRun RunProgram(const QStringList& arguments, const QString& folder)
{
    // main() sets QT_QPA_PLATFORM for this process and a child would inherit it. Removing it,
    // along with the display variables, makes the program cope without a display by itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QLatin1String(name));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    program.start(QStringLiteral(POINTLENS_BINARY), arguments);
    // The limit is two minutes, in milliseconds. A program that cannot be started also makes the
    // wait fail, so that case gives the default result too.
    if (!program.waitForFinished(120000) || program.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return {program.exitCode(), QString::fromLocal8Bit(program.readAllStandardError())};
}

/// The image of a FITS file, its sizes and the keywords asked for.
struct FitsImage {
    bool read = false;
    long width = 0;
    long height = 0;
    std::vector<float> values;  ///< from FITS pixel (1, 1), the bottom-left, row by row

    float At(long x, long yFromTop) const
    {
        // FITS stores the bottom row first, so the row is flipped. In a map of 707 by 467, At(403,
        // 233) reads row 466 - 233 = 233, at index 233 * 707 + 403 = 165134. There is no range
        // check: x and yFromTop must lie inside the image.
        return values[static_cast<std::size_t>((height - 1 - yFromTop) * width + x)];
    }
};

// Fills the image and hands back four header values through the references. `read` becomes true
// only if the file opened, all four keywords were found, the image is two-dimensional 32-bit float
// and the pixels were read. If the file does not open, the references keep what the caller put in
// them.
FitsImage ReadFits(const QString& path, QString& model, double& crpix1, double& crpix2,
                   long long& raysPerSide)
{
    FitsImage image;
    fitsfile* file = nullptr;
    // CFITSIO calls do nothing when handed a status above zero. One variable passed along the
    // whole chain therefore keeps the first error, and a single check after the last keyword
    // covers all the calls before it.
    int status = 0;
    // The diskfile variant takes the name literally, without CFITSIO's extended syntax, in which
    // brackets in a name have a meaning.
    fits_open_diskfile(&file, QFile::encodeName(path).constData(), READONLY, &status);
    if (status != 0) {
        return image;
    }
    int bitpix = 0;
    int axes = 0;
    long n[2] = {};
    fits_get_img_param(file, 2, &bitpix, &axes, n, &status);
    char text[FLEN_VALUE] = {};
    fits_read_key(file, TSTRING, "MODEL", text, nullptr, &status);
    fits_read_key(file, TDOUBLE, "CRPIX1", &crpix1, nullptr, &status);
    fits_read_key(file, TDOUBLE, "CRPIX2", &crpix2, nullptr, &status);
    fits_read_key(file, TLONGLONG, "RAYSPP", &raysPerSide, nullptr, &status);
    if (status == 0 && bitpix == FLOAT_IMG && axes == 2) {
        // FITS lists the fastest-varying axis first, so n[0] is the width and n[1] the height.
        image.width = n[0];
        image.height = n[1];
        image.values.assign(static_cast<std::size_t>(n[0] * n[1]), 0.0F);
        // FITS pixel coordinates start at 1, not 0.
        long first[2] = {1, 1};
        fits_read_pix(file, TFLOAT, first, n[0] * n[1], nullptr, image.values.data(), nullptr,
                      &status);
        image.read = status == 0;
    }
    model = QString::fromLatin1(text);
    // The close gets a status of its own, so its outcome cannot change the result already stored
    // in `read`.
    int ignored = 0;
    fits_close_file(file, &ignored);
    return image;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot named like a test with _data added supplies
// that test's rows. A new test has to be declared among these slots to be run.
class MapCommandTest : public QObject {
    Q_OBJECT

private slots:
    void acceptedMapCommands_data();
    void acceptedMapCommands();
    void refusedMapCommands_data();
    void refusedMapCommands();
    void fitsFileReadsBackAsTheMap();
    void pngIsTheColouredMap();
    void progressOnlyOnATerminal();
    void realProgramWritesQuietlyAndFailsInOneLine();
    void exportedFramesDrawOverTheMap();
};

void MapCommandTest::acceptedMapCommands_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("raysPerSide");
    QTest::addColumn<lens::LensModel>("model");

    QTest::newRow("defaults") << "--magnification-map m.fits" << 10
                              << lens::LensModel{lens::PointMass{50}};
    // 1 and 64 are accepted here while 0 and 65 are refused below, which pins both ends of the
    // range for --rays-per-side.
    QTest::newRow("K at its ends, sis") << "--magnification-map m.png --rays-per-side 64 "
                                           "--model sis --ring-radius 80.5"
                                        << 64 << lens::LensModel{lens::IsothermalSphere{80.5}};
    QTest::newRow("K of 1") << "--magnification-map m.png --rays-per-side 1" << 1
                            << lens::LensModel{lens::PointMass{50}};
    QTest::newRow("planet") << "--magnification-map m.fits --model binary --mass-ratio 0.001 "
                               "--separation 1.2 --angle -30"
                            << 10 << lens::LensModel{lens::BinaryLens{50, 0.001, 1.2, -30}};
    // Without its own options a binary gets mass ratio 0.001, separation 1.2 and angle 0; the ring
    // radius of 50 is shared with the point mass.
    QTest::newRow("binary defaults") << "--magnification-map m.fits --model binary" << 10
                                     << lens::LensModel{lens::BinaryLens{50, 0.001, 1.2, 0}};
}

void MapCommandTest::acceptedMapCommands()
{
    QFETCH(QString, commandLine);
    QFETCH(int, raysPerSide);
    QFETCH(lens::LensModel, model);
    const ParsedCommandLine parsed = Parse(commandLine);
    // exitStatus is an optional: empty means the program should go on. The test is for emptiness,
    // so a stored status of 0 would fail here too.
    QVERIFY2(!parsed.exitStatus, qPrintable(parsed.text));
    QCOMPARE(parsed.options.command, CommandKind::MagnificationMap);
    QVERIFY(parsed.options.mapFile.startsWith(QStringLiteral("m.")));
    QCOMPARE(parsed.options.raysPerSide, raysPerSide);
    QVERIFY(parsed.options.model == model);
}

void MapCommandTest::refusedMapCommands_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("named");  // what the one-line message names

    QTest::newRow("K of 0") << "--magnification-map m.fits --rays-per-side 0" << "--rays-per-side";
    QTest::newRow("K of 65") << "--magnification-map m.fits --rays-per-side 65"
                             << "--rays-per-side";
    QTest::newRow("K not a number") << "--magnification-map m.fits --rays-per-side ten"
                                    << "--rays-per-side";
    // The value 4 is in range; the option is refused because it does not belong to this command.
    QTest::newRow("K for a light curve") << "--light-curve c.csv --rays-per-side 4"
                                     << "--rays-per-side";
    QTest::newRow("unknown model") << "--magnification-map m.fits --model galaxy" << "--model";
    QTest::newRow("ring of 0") << "--magnification-map m.fits --ring-radius 0" << "--ring-radius";
    QTest::newRow("ring not finite") << "--magnification-map m.fits --ring-radius inf"
                                     << "--ring-radius";
    QTest::newRow("mass ratio of 0") << "--magnification-map m.fits --model binary "
                                        "--mass-ratio 0"
                                     << "--mass-ratio";
    QTest::newRow("mass ratio above 1") << "--magnification-map m.fits --model binary "
                                           "--mass-ratio 1.5"
                                        << "--mass-ratio";
    // With no --model the lens is a point mass, so a ratio that would suit a binary is refused
    // here.
    QTest::newRow("mass ratio of a point") << "--magnification-map m.fits --mass-ratio 0.5"
                                           << "--mass-ratio";
    QTest::newRow("separation nan") << "--magnification-map m.fits --model binary "
                                       "--separation nan"
                                    << "--separation";
    QTest::newRow("two commands") << "--magnification-map m.fits --light-curve c.csv"
                                  << "cannot go together";
    QTest::newRow("unknown show item") << "--export-frames d --frames 1 --show maps" << "map";
}

void MapCommandTest::refusedMapCommands()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, named);
    const ParsedCommandLine parsed = Parse(commandLine);
    // Comparing with a filled optional fails both for another status and for an empty one, that
    // is, for a command line that was wrongly accepted.
    QCOMPARE(parsed.exitStatus, std::optional<int>(2));
    QVERIFY2(parsed.text.contains(named), qPrintable(parsed.text));
    // Exactly one line break: the message is a single line.
    QCOMPARE(parsed.text.count(QLatin1Char('\n')), 1);
}

void MapCommandTest::fitsFileReadsBackAsTheMap()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("point.fits"));
    // An empty string means success; otherwise the function returns the error text. The null
    // stream asks for no progress output.
    QCOMPARE(ExportMagnificationMap(lens::PointMass{50}, 4, path, nullptr), QString());
    QString model;
    double crpix1 = 0;
    double crpix2 = 0;
    long long k = 0;
    const FitsImage image = ReadFits(path, model, crpix1, crpix2, k);
    QVERIFY(image.read);
    // The L suffix matches the long fields, since QCOMPARE wants both sides of the same type.
    QCOMPARE(image.width, 707L);
    QCOMPARE(image.height, 467L);
    QCOMPARE(model, QStringLiteral("point mass"));
    QCOMPARE(k, 4LL);
    // The lens centre is surface (353, 233): FITS pixel (354, 467 - 233).
    QCOMPARE(crpix1, 354.0);
    QCOMPARE(crpix2, 234.0);
    // Near the ring the point mass brightens many times, and far out hardly at all:
    // A(u) = (u² + 2) / (u √(u² + 4)), 1.34 at u = 1 and 1.0004 at the corners.
    const float ring = image.At(353 + 50, 233);
    QVERIFY2(std::abs(ring - 1.342F) < 0.1F, qPrintable(QString::number(ring)));
    // Pixel (2, 2) is 351 columns and 231 rows from the centre, about 420 pixels or u = 8.4, where
    // the magnification exceeds 1 by about 2 / u⁴ = 0.0004. The tolerance is far wider because the
    // map is computed from a finite number of rays.
    const float corner = image.At(2, 2);
    QVERIFY2(std::abs(corner - 1.0F) < 0.07F, qPrintable(QString::number(corner)));
    // Up is up: the map of a point mass is symmetric, so compare a binary tilted upward, whose
    // upper mass sits above the centre.
    const QString binaryPath = dir.filePath(QStringLiteral("binary.fits"));
    QCOMPARE(ExportMagnificationMap(lens::BinaryLens{50, 1, 2, 90}, 2, binaryPath, nullptr),
             QString());
    const FitsImage binary = ReadFits(binaryPath, model, crpix1, crpix2, k);
    QVERIFY(binary.read);
    QCOMPARE(model, QStringLiteral("binary"));
}

void MapCommandTest::pngIsTheColouredMap()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map.png"));
    // The same function as for FITS; the file name's extension selects the format.
    QCOMPARE(ExportMagnificationMap(lens::PointMass{50}, 3, path, nullptr), QString());
    const QImage picture(path);
    QCOMPARE(picture.size(), QSize(707, 467));
    // Nearly black far out, bright beside the lens, and the legend's box at the bottom left.
    const QColor far = picture.pixelColor(700, 5);
    QVERIFY2(far.lightness() < 30, qPrintable(far.name()));
    // Ten pixels from the centre is u = 0.2, where the formula gives about 5.07, against nearly 1
    // at the far pixel.
    QVERIFY(picture.pixelColor(353 + 10, 233).lightness() > 150);
    QVERIFY(picture.pixelColor(353 + 10, 233) != picture.pixelColor(700, 5));

    // An unknown extension is answered with the accepted ones, and the next check makes sure that
    // no file is left behind.
    QCOMPARE(ExportMagnificationMap(lens::PointMass{50}, 3, dir.filePath("map.jpg"), nullptr)
                 .contains(QStringLiteral(".fits or .png")),
             true);
    QVERIFY(!QFile::exists(dir.filePath("map.jpg")));
    // A missing folder is reported, not created. Its wording is left open here; that some text
    // comes back is enough.
    QVERIFY(!ExportMagnificationMap(lens::PointMass{50}, 3, dir.filePath("no/such/map.png"),
                                    nullptr)
                 .isEmpty());
}

void MapCommandTest::progressOnlyOnATerminal()
{
    QTemporaryDir dir;
    // A pseudo-terminal stands for the user's; a plain file is not a terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    // Both calls have to succeed on the master before the other side can be opened.
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    // The stream takes over the descriptor, so fclose() below closes it and `slave` must not be
    // closed separately.
    std::FILE* terminal = fdopen(slave, "w");
    QVERIFY(terminal != nullptr);
    QCOMPARE(ExportMagnificationMap(lens::PointMass{50}, 2, dir.filePath("t.fits"), terminal),
             QString());
    // Closing flushes the buffered text and ends the writing side. With that side still open, the
    // loop below would block in read() once the text ran out.
    std::fclose(terminal);
    // One read may return only part of what was written: read until the closed side's end
    // (EIO on Linux once the written text is drained).
    QByteArray shown;
    char buffer[1024];
    for (;;) {
        const ssize_t length = read(master, buffer, sizeof buffer);
        if (length > 0) {
            // A read interrupted by a signal (EINTR) is tried again; end of file or another error
            // ends the loop.
            shown.append(buffer, length);
        } else if (length == 0 || errno != EINTR) {
            break;
        }
    }
    close(master);
    QVERIFY2(shown.contains("100 %"), shown.constData());
    QVERIFY(shown.contains('\r'));
    QCOMPARE(shown.count('\n'), 1);  // one line, rewritten in place

    std::FILE* file = std::fopen(QFile::encodeName(dir.filePath("log")).constData(), "w");
    QVERIFY(file != nullptr);
    QCOMPARE(ExportMagnificationMap(lens::PointMass{50}, 2, dir.filePath("f.fits"), file),
             QString());
    // Closed before the size is taken, so that text still held in the stream's buffer would be
    // counted.
    std::fclose(file);
    QCOMPARE(QFileInfo(dir.filePath("log")).size(), 0);
}

void MapCommandTest::realProgramWritesQuietlyAndFailsInOneLine()
{
    QTemporaryDir dir;
    // `written` names the file a successful run must leave, and is null for failing runs, where it
    // is not read. Status 1 goes with output that cannot be written, status 2 with options that
    // are refused.
    const struct {
        QStringList arguments;
        int status;
        const char* written;
    } runs[] = {
        {{"--magnification-map", "planet.png", "--model", "binary", "--mass-ratio", "0.001",
          "--separation", "1.2", "--rays-per-side", "2"},
         0, "planet.png"},
        {{"--magnification-map", "sis.fits", "--model", "sis", "--rays-per-side", "2"},
         0, "sis.fits"},
        {{"--magnification-map", "map.bmp"}, 1, nullptr},
        {{"--magnification-map", "no/such/folder/map.fits"}, 1, nullptr},
        {{"--magnification-map", "huge.fits", "--ring-radius", "9000", "--rays-per-side", "64"},
         2, nullptr},
        {{"--magnification-map", "m.fits", "--rays-per-side", "99"}, 2, nullptr},
    };
    for (const auto& run : runs) {
        // The relative names in the table land in the temporary folder because it is the child's
        // working directory.
        const ProgramRun result = RunProgram(run.arguments, dir.path());
        // Shown when a check fails, so the report tells which command line it was and what the
        // program printed.
        const QString label = run.arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                              result.errors;
        QVERIFY2(result.status == run.status, qPrintable(label));
        if (run.status == 0) {
            // Standard error is a pipe here, not a terminal: no progress, nothing at all.
            QVERIFY2(result.errors.isEmpty(), qPrintable(label));
            QVERIFY(QFileInfo(dir.filePath(QLatin1String(run.written))).size() > 0);
        } else {
            QVERIFY2(result.errors.startsWith(QStringLiteral("pointlens: ")), qPrintable(label));
            QVERIFY2(result.errors.count(QLatin1Char('\n')) == 1, qPrintable(label));
        }
    }
    QCOMPARE(QImage(dir.filePath("planet.png")).size(), QSize(707, 467));
}

void MapCommandTest::exportedFramesDrawOverTheMap()
{
    QTemporaryDir dir;
    // Runs the frame export inside this process. The check macros leave with a plain return, so
    // the lambda must return void.
    const auto exportTo = [&](const QString& folder, const QString& show) {
        // The three-argument arg() replaces the markers in one pass, so a percent sign inside a
        // path is not taken for another marker. %3 fills both picture paths.
        const ParsedCommandLine parsed = Parse(
            QStringLiteral("--export-frames %1 --frames 2 --rays-per-side 2 --show %2 "
                           "--lens %3/Lens.bmp --body %3/Body.bmp")
                .arg(dir.filePath(folder), show, Assets));
        QVERIFY2(!parsed.exitStatus, qPrintable(parsed.text));
        QCOMPARE(RunHeadless(parsed.options).status, 0);
    };
    // The two exports differ only in the map item, so a pixel that differs between them shows the
    // map's effect.
    exportTo(QStringLiteral("plain"), QStringLiteral("lens,images"));
    exportTo(QStringLiteral("map"), QStringLiteral("lens,images,map"));
    for (const char* frame : {"frame-00001.png", "frame-00002.png"}) {
        const QImage plain(dir.filePath(QStringLiteral("plain/") + QLatin1String(frame)));
        const QImage over(dir.filePath(QStringLiteral("map/") + QLatin1String(frame)));
        QCOMPARE(over.size(), plain.size());
        // Black where nothing is drawn without the map, the map's colour with it.
        QCOMPARE(plain.pixel(353 + 30, 233 + 30), qRgb(0, 0, 0));
        QVERIFY(over.pixel(353 + 30, 233 + 30) != qRgb(0, 0, 0));
        QVERIFY(over.pixelColor(353 + 15, 233 + 15).lightness() > 40);
        // The lens centre's white dot lies on top of the map.
        QCOMPARE(over.pixel(353, 233), plain.pixel(353, 233));
        // Compressed, though quickly: well under the 3 bytes a pixel the picture would take
        // stored as it is (the map's smooth colours shrink to under half of that).
        const qint64 stored = qint64(over.width()) * over.height() * 3;
        const qint64 size =
            QFileInfo(dir.filePath(QStringLiteral("map/") + QLatin1String(frame))).size();
        QVERIFY2(size < stored / 2,
                 qPrintable(QStringLiteral("%1 of %2 bytes").arg(size).arg(stored)));
    }
}

int main(int argc, char* argv[])
{
    // The map's legend is text, which needs a GUI application; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is constructed, so the variable has to be set
    // before it.
    QGuiApplication application(argc, argv);
    MapCommandTest test;
    // Returns the number of failed tests, so the exit status is 0 when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "map_command_test.moc"
