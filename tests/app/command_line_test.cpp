// The command line and the commands that run without a window: what each command line runs or
// why it is refused, the light curve and the exported frames of the shipped pictures, failing
// pictures, and the real program started with no display at all.

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cmath>
#include <map>
#include <vector>

#include "bmp_writer.h"
#include "command_line.h"
#include "headless.h"
#include "lens/analysis/ray_traced_frame.h"
#include "lens/core/drawing_surface.h"
#include "lens/core/frame.h"
#include "lens/core/scroll_offset.h"
#include "lens/models/lens_model.h"
#include "lens/models/magnification.h"
#include "picture_loader.h"
#include "window_test_support.h"

// Tests work at three depths: ParseCommandLine on split text, RunHeadless inside this process on
// the parsed options, and the built binary through QProcess. Table-driven tests come in pairs: the
// slot ending in _data fills rows, and its twin runs once per row and fetches the columns by name,
// so names and types must agree on both sides. The helpers turn a command string into options and
// a written curve back into lines. No slot reads a file that another slot wrote. The two metatype
// declarations let display options and lens models be table columns.
Q_DECLARE_METATYPE(lens::DisplayOptions)
Q_DECLARE_METATYPE(lens::LensModel)

namespace {

using window_test::BlackSurface;
using window_test::SurfaceImage;

const QString Assets = QStringLiteral(POINTLENS_ASSETS_DIR);

// Puts the program name first, as argv has it, then cuts at spaces. Empty parts are dropped, so an
// empty string gives the bare program name and the doubled or trailing spaces left by joining
// strings do no harm. There is no quoting: a value must not contain a space.
QStringList Split(const QString& commandLine)
{
    QStringList arguments{QStringLiteral("pointlens")};
    arguments += commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return arguments;
}

/// Options for a command on the shipped pictures.
CommandLineOptions OnShippedPictures(const QString& commandLine)
{
    // The picture options go after the caller's own text. The leading space in " --lens " keeps
    // them apart from its last word.
    const ParsedCommandLine parsed =
        ParseCommandLine(Split(commandLine + QStringLiteral(" --lens ") + Assets +
                               QStringLiteral("/Lens.bmp --body ") + Assets +
                               QStringLiteral("/Body.bmp")));
    // A refused line here is a mistake in the test itself. QVERIFY returns without a value, which
    // a function returning options cannot do, so qFatal ends the whole test program with the
    // parser's message.
    if (parsed.exitStatus) {
        qFatal("%s", qPrintable(parsed.text));
    }
    return parsed.options;
}

/// The lines of a light-curve file, and the largest value of its analytic column.
struct CurveFile {
    QStringList lines;
    // Stays 0 when the file has no data rows or could not be opened.
    double analyticPeak = 0;
};

CurveFile ReadCurve(const QString& fileName)
{
    QFile file(fileName);
    // An unreadable file gives no lines at all, which callers notice when they compare the line
    // count.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    CurveFile curve;
    curve.lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Starts at 1 to skip the header line.
    for (qsizetype i = 1; i < curve.lines.size(); ++i) {
        const double analytic = curve.lines[i].section(QLatin1Char(','), 2, 2).toDouble();
        curve.analyticPeak = std::max(curve.analyticPeak, analytic);
    }
    return curve;
}

}  // namespace

// QtTest runs the private slots in the order they are declared and calls a _data slot only to fill
// the table of its twin. A slot without such a twin runs once.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void acceptedCommandLines_data();
    void acceptedCommandLines();
    void refusedCommandLines_data();
    void refusedCommandLines();
    void helpAndVersion();
    void lensOptions_data();
    void lensOptions();
    void causticsFile_data();
    void causticsFile();
    void runStartOffset_data();
    void runStartOffset();
    void lightCurveOfShippedPictures_data();
    void lightCurveOfShippedPictures();
    void lightCurveIgnoresTheLocale();
    void exportedFramesAreComposedFrames_data();
    void exportedFramesAreComposedFrames();
    void failingPictureEndsWithOneLine_data();
    void failingPictureEndsWithOneLine();
    void unwritableOutputFails();
    void frameThatCannotBeWrittenStopsTheExport();
    void realProgramWithoutDisplay();
    void damagedPngLeavesOnlyTheProgramsLine();
    void pictureWithNothingBrightIsNamedOnce();
    void exportRefusesAFolderHoldingFrames();
};

// Values are streamed in the order of the addColumn calls, and a string literal is stored as a
// QString. A new column therefore needs a value at the same place in each row.
void CommandLineTest::acceptedCommandLines_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("go");
    QTest::addColumn<int>("fps");
    QTest::addColumn<bool>("rayTraced");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("scroll");  // -1: a run start's
    // Letters of lens, original, images, circle, ray-traced, then k for the caustics, m for the map.
    QTest::addColumn<QString>("show");

    const int window = int(CommandKind::Window);
    const int curve = int(CommandKind::LightCurve);
    const int exporting = int(CommandKind::ExportFrames);
    // The defaults: no pace given reads as 0, no scroll as -1, and the lens and images are shown.
    QTest::newRow("nothing: the designed program") << "" << window << "Body.bmp" << false << 0
                                                   << false << 0 << -1 << "li";
    // 1000 is the fastest pace accepted; 1001 is among the refused lines, just as 1 is the slowest
    // and 0 is refused.
    QTest::newRow("window options") << "--body b.png --go --fps 1000 --ray-traced" << window
                                    << "b.png" << true << 1000 << true << 0 << -1 << "lir";
    QTest::newRow("slowest pace") << "--fps 1" << window << "Body.bmp" << false << 1 << false
                                  << 0 << -1 << "li";
    // The parser has to let these through itself, including the separate value "offscreen", which
    // would otherwise count as a stray argument like the lone "Body.bmp" that is refused.
    QTest::newRow("Qt's own options pass") << "-platform offscreen -reverse --go" << window
                                           << "Body.bmp" << true << 0 << false << 0 << -1 << "li";
    QTest::newRow("light curve") << "--light-curve x.csv" << curve << "Body.bmp" << false << 0
                                 << false << 0 << -1 << "li";
    QTest::newRow("light curve on the axis") << "--light-curve x.csv --scroll 50 --body b.bmp"
                                             << curve << "b.bmp" << false << 0 << false << 0
                                             << 50 << "li";
    QTest::newRow("export") << "--export-frames d --frames 3" << exporting << "Body.bmp" << false
                            << 0 << false << 3 << -1 << "li";
    // Items of --show may come in any order and any letter case. The r does not come from --show
    // but from --ray-traced, and scroll 0 must stay distinct from no scroll at all.
    QTest::newRow("export everything")
        << "--export-frames d --frames 1 --show circle,ORIGINAL,lens,images --ray-traced "
           "--scroll 0"
        << exporting << "Body.bmp" << false << 0 << true << 1 << 0 << "loicr";
    QTest::newRow("window on the axis, upright") << "--go --scroll 50 --upright" << window
                                                 << "Body.bmp" << true << 0 << false << 0 << 50
                                                 << "li";
    QTest::newRow("upright export") << "--export-frames d --frames 1 --upright" << exporting
                                    << "Body.bmp" << false << 0 << false << 1 << -1 << "li";
    // Uses the form with an equals sign. --show replaces the default choice instead of adding to
    // it, so "li" becomes "c" alone.
    QTest::newRow("export nothing but the ring") << "--export-frames=d --frames=2 --show=circle"
                                                 << exporting << "Body.bmp" << false << 0 << false
                                                 << 2 << -1 << "c";
    // The letters come out in the fixed order of the check, not the order typed: map, Caustics,
    // lens gives "lkm". The images are gone because the list does not name them.
    QTest::newRow("export over the map with the caustics")
        << "--export-frames d --frames 1 --show map,Caustics,lens" << exporting << "Body.bmp"
        << false << 0 << false << 1 << -1 << "lkm";
    QTest::newRow("export over the map alone") << "--export-frames d --frames 1 --show map"
                                               << exporting << "Body.bmp" << false << 0 << false
                                               << 1 << -1 << "m";
}

void CommandLineTest::acceptedCommandLines()
{
    QFETCH(QString, commandLine);
    // An empty exit status means the line was accepted and there is a command to run. With a
    // status set, the text says why there is not.
    const ParsedCommandLine parsed = ParseCommandLine(Split(commandLine));
    QVERIFY2(!parsed.exitStatus, qPrintable(parsed.text));
    const CommandLineOptions& options = parsed.options;
    // QTEST compares the value with the column of the given name in the current row, so these
    // columns need no QFETCH.
    QTEST(int(options.command), "command");
    QTEST(options.bodyFile, "body");
    // No row passes --lens, so the default name must hold for each of them and needs no column.
    QCOMPARE(options.lensFile, QStringLiteral("Lens.bmp"));
    QTEST(options.go, "go");
    QTEST(options.framesPerSecond, "fps");
    QTEST(options.rayTraced, "rayTraced");
    QTEST(options.frames, "frames");
    // Turns a missing scroll into the table's -1. The two cannot be confused, since the parser
    // refuses --scroll -1.
    QTEST(options.scroll.value_or(-1), "scroll");
    // Has no column: the expected value is read off the command line of the row itself.
    QCOMPARE(options.upright, commandLine.contains(QStringLiteral("--upright")));
    const lens::DisplayOptions& s = options.show;
    QString show;
    // Builds the letters in this fixed order, whatever order the line used. The first entry spells
    // out std::pair so that the braced entries after it take its type. A new display flag needs an
    // entry here and its letter in the rows.
    for (const auto& [on, letter] : {std::pair{s.Lens, 'l'}, {s.Original, 'o'}, {s.Images, 'i'},
                                     {s.Circle, 'c'}, {s.ReplaceImages, 'r'},
                                     {options.showCurves, 'k'}, {options.showMap, 'm'}}) {
        if (on) {
            show += QLatin1Char(letter);
        }
    }
    QTEST(show, "show");
}

// The second column is a fragment the message must contain: the option at fault, the offending
// value, or the accepted range where the row pins its wording.
void CommandLineTest::refusedCommandLines_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("unknown option") << "--bogus" << "bogus";
    // The quotes belong to the fragment, because a bare x could turn up in some other word of the
    // message.
    QTest::newRow("unknown short option") << "-x" << "'x'";
    QTest::newRow("stray argument") << "Body.bmp" << "Body.bmp";
    QTest::newRow("fps missing value") << "--fps" << "fps";
    QTest::newRow("fps zero") << "--fps 0" << "--fps";
    QTest::newRow("fps too fast") << "--fps 1001" << "--fps";
    // Here the message has to repeat the value that was typed, not just name the option.
    QTest::newRow("fps not a number") << "--fps fast" << "fast";
    QTest::newRow("fps fraction") << "--fps 2.5" << "2.5";
    QTest::newRow("frames zero") << "--export-frames d --frames 0" << "--frames";
    QTest::newRow("frames negative") << "--export-frames d --frames -3" << "--frames";
    // Larger than a 32-bit int can hold (2147483647), so it must be refused and not wrapped or cut
    // to some other count.
    QTest::newRow("frames beyond int") << "--export-frames d --frames 9999999999" << "--frames";
    QTest::newRow("export without frames") << "--export-frames d" << "--frames";
    QTest::newRow("frames without export") << "--frames 3" << "--export-frames";
    QTest::newRow("show without export") << "--show lens" << "--export-frames";
    QTest::newRow("unknown show item") << "--export-frames d --frames 1 --show lens,stars"
                                       << "stars";
    // Just outside the range at both ends. The ends themselves, 0 and 100, are accepted in the run
    // start test.
    QTest::newRow("scroll above range") << "--light-curve x.csv --scroll 101" << "--scroll";
    QTest::newRow("scroll below range") << "--light-curve x.csv --scroll -1" << "--scroll";
    QTest::newRow("empty show") << "--export-frames d --frames 1 --show=" << "--show";
    // Splitting leaves no item, so commas alone are refused just like an empty value.
    QTest::newRow("show of commas only") << "--export-frames d --frames 1 --show ,," << "--show";
    QTest::newRow("both commands") << "--light-curve x.csv --export-frames d --frames 1"
                                   << "--light-curve";
    QTest::newRow("go without a window") << "--light-curve x.csv --go" << "--go";
    QTest::newRow("fps without a window") << "--export-frames d --frames 1 --fps 5" << "--fps";
    QTest::newRow("ray trace in a light curve") << "--light-curve x.csv --ray-traced"
                                                << "--ray-traced";
    QTest::newRow("unknown model") << "--model quasar" << "--model";
    // 4.9 and 201 lie just outside the range; 5 and 200 are accepted among the lens options.
    QTest::newRow("ring radius too small") << "--ring-radius 4.9" << "from 5 to 200";
    QTest::newRow("ring radius too large") << "--ring-radius 201" << "from 5 to 200";
    QTest::newRow("ring radius not a number") << "--ring-radius big" << "--ring-radius";
    // Pins the printed range, where the lower bound appears as 1e-05. The upper bound 1 itself is
    // accepted, as the binary star row shows.
    QTest::newRow("mass ratio above one") << "--model binary --mass-ratio 1.5"
                                          << "--mass-ratio takes a number from 1e-05 to 1";
    QTest::newRow("mass ratio zero") << "--model binary --mass-ratio 0" << "--mass-ratio";
    QTest::newRow("separation too wide") << "--model binary --separation 6"
                                         << "--separation takes a number from 0.2 to 5";
    QTest::newRow("angle beyond a turn") << "--model binary --angle 400" << "--angle";
    // No --model is given, so this falls on the default point mass: options of the binary lens are
    // refused for any other model, not silently ignored.
    QTest::newRow("mass ratio of a point mass") << "--mass-ratio 0.1"
                                                << "--mass-ratio is only for --model binary";
    QTest::newRow("separation of a sphere") << "--model sis --separation 1"
                                            << "--separation is only for --model binary";
    QTest::newRow("caustics and a light curve") << "--caustics c.csv --light-curve x.csv"
                                                << "--caustics";
}

void CommandLineTest::refusedCommandLines()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, mentions);
    const ParsedCommandLine parsed = ParseCommandLine(Split(commandLine));
    // Status 2 is kept for a command line that is refused. A command that starts and then fails
    // gives 1, and help or version gives 0.
    QCOMPARE(parsed.exitStatus, std::optional<int>(2));
    QVERIFY2(parsed.text.startsWith(QStringLiteral("pointlens: ")), qPrintable(parsed.text));
    // The text ends with a newline and has no other, so the user sees exactly one line.
    QVERIFY2(parsed.text.endsWith(QLatin1Char('\n')) && parsed.text.count(QLatin1Char('\n')) == 1,
             qPrintable(parsed.text));
    QVERIFY2(parsed.text.contains(mentions), qPrintable(parsed.text));
}

// The binary's values stand in the order ring radius, mass ratio, separation, angle. The rows
// without --ring-radius show its default of 50.
void CommandLineTest::lensOptions_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<lens::LensModel>("model");

    QTest::newRow("none") << "" << lens::LensModel(lens::PointMass{50});
    QTest::newRow("heavier point mass") << "--ring-radius 70.5"
                                        << lens::LensModel(lens::PointMass{70.5});
    QTest::newRow("sphere") << "--model sis --ring-radius 5"
                            << lens::LensModel(lens::IsothermalSphere{5});
    QTest::newRow("planet by default") << "--model binary"
                                       << lens::LensModel(lens::BinaryLens{50, 0.001, 1.2, 0});
    // Takes three limits at once: ring radius 200, mass ratio 1 and separation 0.2. It also shows
    // that -30 is read as the value of --angle and not as another option.
    QTest::newRow("binary star") << "--model binary --mass-ratio 1 --separation 0.2 --angle -30 "
                                    "--ring-radius 200 --light-curve x.csv"
                                 << lens::LensModel(lens::BinaryLens{200, 1, 0.2, -30});
}

void CommandLineTest::lensOptions()
{
    QFETCH(QString, commandLine);
    const ParsedCommandLine parsed = ParseCommandLine(Split(commandLine));
    QVERIFY2(!parsed.exitStatus, qPrintable(parsed.text));
    QTEST(parsed.options.model, "model");
}

// A close pair has three caustics, a middling one has one, a wide one two. For equal masses the
// borders are at separations of about 0.71 and 2 ring radii, so 0.6 gives three and 1 gives one.
// For the default mass ratio 0.001 the wide border is the root of 1.1 cubed over 1.001, about
// 1.15, so 1.5 gives two.
void CommandLineTest::causticsFile_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("caustics");

    QTest::newRow("point mass") << "" << 1;
    QTest::newRow("sphere") << "--model sis" << 1;
    QTest::newRow("close binary") << "--model binary --mass-ratio 1 --separation 0.6" << 3;
    QTest::newRow("equal masses") << "--model binary --mass-ratio 1 --separation 1 --angle 30"
                                  << 1;
    QTest::newRow("wide planet") << "--model binary --separation 1.5 --ring-radius 100" << 2;
}

// Reads the written file back, checks the form of each row, groups the points by curve, and then
// checks that the curves are closed and counts the caustics.
void CommandLineTest::causticsFile()
{
    QFETCH(QString, model);
    QFETCH(int, caustics);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("curves.csv"));
    const ParsedCommandLine parsed =
        ParseCommandLine(Split(QStringLiteral("--caustics ") + csv + QLatin1Char(' ') + model));
    QVERIFY2(!parsed.exitStatus, qPrintable(parsed.text));
    const HeadlessOutcome outcome = RunHeadless(parsed.options);
    QCOMPARE(outcome.status, 0);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // value(0) gives an empty string for an empty file, so the comparison fails in the ordinary
    // way instead of indexing past the end.
    QCOMPARE(lines.value(0), QStringLiteral("kind,curve,x,y"));
    // Each curve's points in order, closed: every step, the last to the first too, within 1 px.
    std::map<std::pair<QString, int>, std::vector<std::pair<double, double>>> curves;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(','));
        // Checked before the fields are indexed, so a short row fails here.
        QCOMPARE(fields.size(), 4);
        QVERIFY(fields[0] == QLatin1String("critical") || fields[0] == QLatin1String("caustic"));
        // Fields 2 and 3 are x and y.
        for (int k : {2, 3}) {
            // At least nine significant digits: the point-free digits, less leading zeros.
            QString digits = fields[k].section(QLatin1Char('e'), 0, 0);
            // Example: -0.0123456789 becomes 00123456789 here and 123456789 after the loop, nine
            // digits, which passes. A value with its trailing zeros trimmed, such as 12.5, leaves
            // only 125 and fails.
            digits.remove(QLatin1Char('-')).remove(QLatin1Char('.'));
            // The size check keeps one last zero, so an exact zero such as 0.000000000 ends as "0"
            // and is let through below.
            while (digits.startsWith(QLatin1Char('0')) && digits.size() > 1) {
                digits.remove(0, 1);
            }
            QVERIFY2(digits.size() >= 9 || digits == QLatin1String("0"), qPrintable(lines[i]));
        }
        // The kind is part of the key, so a critical curve and a caustic with the same number stay
        // apart. Points are appended in file order, which the step check relies on.
        curves[{fields[0], fields[1].toInt()}].emplace_back(fields[2].toDouble(),
                                                            fields[3].toDouble());
    }
    int causticCount = 0;
    for (const auto& [key, points] : curves) {
        // The map has one entry per curve, so this counts curves and not points. Critical curves
        // take part in the step check but not in the count.
        causticCount += key.first == QLatin1String("caustic") ? 1 : 0;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const auto& a = points[k];
            // The remainder leads from the last point back to the first. A curve of a single point
            // is compared with itself and has a step of 0.
            const auto& b = points[(k + 1) % points.size()];
            // The small allowance is for coordinates rounded when they were printed: a step of
            // exactly 1 px may read back slightly longer.
            QVERIFY2(std::hypot(a.first - b.first, a.second - b.second) <= 1.0 + 1e-9,
                     qPrintable(key.first));
        }
    }
    QCOMPARE(causticCount, caustics);
}

void CommandLineTest::helpAndVersion()
{
    for (const QString& help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const ParsedCommandLine parsed = ParseCommandLine(Split(help));
        QCOMPARE(parsed.exitStatus, std::optional<int>(0));
        QVERIFY2(parsed.text.startsWith(QStringLiteral("Usage: pointlens [options]\n")),
                 qPrintable(parsed.text));
        for (const char* option : {"--body", "--lens", "--go", "--fps", "--ray-traced",
                                   "--light-curve", "--export-frames", "--frames", "--show",
                                   "--scroll", "--version"}) {
            QVERIFY2(parsed.text.contains(QLatin1String(option)), option);
        }
        // Qt's platform option is accepted, as the table of accepted lines shows, but the help
        // must not mention the word.
        QVERIFY2(!parsed.text.contains(QStringLiteral("platform")), qPrintable(parsed.text));
    }
    // Help wins over mistakes elsewhere on the line, as a reader asking for it would expect.
    QCOMPARE(ParseCommandLine(Split(QStringLiteral("--fps 0 --help"))).exitStatus,
             std::optional<int>(0));
    for (const QString& version : {QStringLiteral("--version"), QStringLiteral("-v")}) {
        const ParsedCommandLine parsed = ParseCommandLine(Split(version));
        QCOMPARE(parsed.exitStatus, std::optional<int>(0));
        // Compared whole, newline included, so a change of version has to be made here and in the
        // test of the real program.
        QCOMPARE(parsed.text, QStringLiteral("pointlens 1.0.0\n"));
    }
}

void CommandLineTest::runStartOffset_data()
{
    QTest::addColumn<QString>("scroll");
    QTest::addColumn<double>("offset");

    // A run start sets 50 and moves the bar from 50 to 29, whose offset is 21/50 * 233 - 50.
    QTest::newRow("run start") << "" << 47.86;
    // The same formula, (50 - position) / 50 * 233 - 50, gives all the rows: 50 leaves only the
    // -50, 0 gives 233 - 50 = 183, and 100 gives -233 - 50 = -283.
    QTest::newRow("on the axis") << "--scroll 50" << -50.0;
    QTest::newRow("top") << "--scroll 0" << 183.0;
    QTest::newRow("bottom") << "--scroll 100" << -283.0;
}

void CommandLineTest::runStartOffset()
{
    QFETCH(QString, scroll);
    QFETCH(double, offset);
    const lens::RunState state =
        HeadlessRunStart(OnShippedPictures(QStringLiteral("--light-curve x.csv ") + scroll));
    // A float near 47.86 is only good to a few millionths, so this bound also demands that the
    // offset is computed and kept in double precision or better.
    QVERIFY(std::fabs(static_cast<double>(state.VerticalOffset) - offset) < 1e-12);
    // This is the state before the first frame: the body is at 0 and will move by one position a
    // frame.
    QCOMPARE(state.BodyPosition, 0);
    QCOMPARE(state.MotionStep, 1);
    // The centre is half the 707 by 467 image in whole numbers: 353.5 becomes 353 and 233.5
    // becomes 233.
    QCOMPARE(state.CenterX, 353);
    QCOMPARE(state.CenterY, 233);
}

void CommandLineTest::lightCurveOfShippedPictures_data()
{
    QTest::addColumn<QString>("scroll");
    // The expected largest value of the analytic column, compared with a tolerance of five per
    // cent.
    QTest::addColumn<double>("peak");

    QTest::newRow("run start") << "" << 1.07;
    QTest::newRow("on the axis") << "--scroll 50" << 3.5;
}

void CommandLineTest::lightCurveOfShippedPictures()
{
    QFETCH(QString, scroll);
    QFETCH(double, peak);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("curve.csv"));
    const HeadlessOutcome outcome = RunHeadless(
        OnShippedPictures(QStringLiteral("--light-curve ") + csv + QLatin1Char(' ') + scroll));
    QCOMPARE(outcome.status, 0);
    QCOMPARE(outcome.message, QString());

    const CurveFile curve = ReadCurve(csv);
    // One header and 808 frames: positions 1 to 707, then -100 to 0, which is 707 + 101.
    QCOMPARE(curve.lines.size(), 1 + 808);
    QCOMPARE(curve.lines[0], QStringLiteral("body_position,u_centre,analytic,mapped,ray_traced,"
                                            "centre_point_source"));
    // For the point mass the centre pixel's point-source magnification is A(u) of its u.
    for (qsizetype i = 1; i < curve.lines.size(); ++i) {
        // Field 1 is u and field 5 the magnification of the centre point source.
        const double u = curve.lines[i].section(QLatin1Char(','), 1, 1).toDouble();
        const double centre = curve.lines[i].section(QLatin1Char(','), 5, 5).toDouble();
        // Behind the centre both are infinite.
        const double expected = lens::Magnification(u);
        // Equality is tried first because infinity minus infinity is not a number and would fail
        // the second test. Elsewhere the error allowed is relative, since the values grow without
        // limit as u nears 0.
        QVERIFY2(centre == expected || std::fabs(centre - expected) < 1e-9 * centre,
                 qPrintable(curve.lines[i]));
    }
    // The sweep in Go's order: frame 1 is position 1, the wrap comes after 707.
    QCOMPARE(curve.lines[1].section(QLatin1Char(','), 0, 0), QStringLiteral("1"));
    QCOMPARE(curve.lines[707].section(QLatin1Char(','), 0, 0), QStringLiteral("707"));
    QCOMPARE(curve.lines[708].section(QLatin1Char(','), 0, 0), QStringLiteral("-100"));
    // The sweep ends at 0, the position a run starts from, so each position comes once.
    QCOMPARE(curve.lines[808].section(QLatin1Char(','), 0, 0), QStringLiteral("0"));
    QVERIFY2(std::fabs(curve.analyticPeak - peak) < 0.05 * peak,
             qPrintable(QString::number(curve.analyticPeak)));
}

void CommandLineTest::lightCurveIgnoresTheLocale()
{
    // setlocale returns null and changes nothing when the system lacks this locale. Where it
    // works, C formatting functions write a decimal comma, which would break the columns of the
    // file.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    QLocale::setDefault(QLocale::German);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("curve.csv"));
    const HeadlessOutcome outcome =
        RunHeadless(OnShippedPictures(QStringLiteral("--light-curve ") + csv));
    // Both locales are put back before the first check, because a failing check leaves the slot at
    // once and later tests would then run in German.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    QCOMPARE(outcome.status, 0);
    if (!german) {
        qInfo("de_DE.UTF-8 is not installed; only Qt's default locale was German");
    }
    const CurveFile curve = ReadCurve(csv);
    QCOMPARE(curve.lines.size(), 1 + 808);
    for (const QString& line : curve.lines) {
        // Six columns need five commas. A number written with a decimal comma would add another.
        QCOMPARE(line.count(QLatin1Char(',')), 5);
    }
    // The comma count would also pass if numbers lost their fractions, so a row from the middle
    // must show a decimal point.
    QVERIFY(curve.lines[400].contains(QLatin1Char('.')));
    QVERIFY(std::fabs(curve.analyticPeak - 1.07) < 0.05);
}

void CommandLineTest::exportedFramesAreComposedFrames_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("position");  // the scroll position the body is at
    QTest::addColumn<lens::DisplayOptions>("show");

    // The flags go by position: the first and third are the lens and the images, and the fifth,
    // left to its default in rows with four, replaces the images by the ray-traced picture.
    QTest::newRow("run start, lens and images") << "" << 29
                                                << lens::DisplayOptions{true, false, true, false};
    QTest::newRow("on the axis, everything")
        << "--scroll 50 --show lens,original,images,circle" << 50
        << lens::DisplayOptions{true, true, true, true};
    QTest::newRow("ray-traced") << "--ray-traced --scroll 48" << 48
                                << lens::DisplayOptions{true, false, true, false, true};
}

// Exports three frames, then draws the same three here from the loaded pictures and compares them
// pixel by pixel. The position and the flags come from the table and not from the parsed options,
// so a wrong reading of the options shows up as well.
void CommandLineTest::exportedFramesAreComposedFrames()
{
    QFETCH(QString, choice);
    QFETCH(int, position);
    QFETCH(lens::DisplayOptions, show);
    QTemporaryDir dir;
    // Neither folder exists yet, so the export has to create both levels.
    const QString frames = dir.filePath(QStringLiteral("made/here"));
    const CommandLineOptions options =
        OnShippedPictures(QStringLiteral("--export-frames ") + frames +
                          QStringLiteral(" --frames 3 ") + choice);
    QCOMPARE(RunHeadless(options).status, 0);
    // entryList sorts by name, and the whole list is compared: numbering starts at 1 with five
    // digits, and no other file may be left in the folder.
    QCOMPARE(QDir(frames).entryList(QDir::Files),
             QStringList({QStringLiteral("frame-00001.png"), QStringLiteral("frame-00002.png"),
                          QStringLiteral("frame-00003.png")}));

    // The same three frames drawn the way a run draws them.
    lens::RunState state;
    state.LensBitmap = LoadPicture(options.lensFile);
    state.BodyBitmap = LoadPicture(options.bodyFile);
    state.MotionStep = 1;
    lens::RunSetUp(state, 707, 467);
    // Must follow RunSetUp, because it needs the CenterY of the prepared state, and because it has
    // to have the last word on the offset.
    state.VerticalOffset = lens::OffsetFromPosition(position, state.CenterY, 100);
    lens::DrawingSurface surface = BlackSurface(QSize(707, 467));
    for (int frame = 1; frame <= 3; ++frame) {
        // Composing a frame also moves the body on by one position, so the state carries over from
        // frame to frame and the frames must be drawn in order. The check below confirms that
        // frame n shows position n.
        lens::ComposeRayTracedFrame(state, surface, show, 707, 467,
                                    lens::PointMass{static_cast<double>(state.RingRadius)});
        QCOMPARE(state.BodyPosition, frame);
        // The name is padded with four fixed zeros, which is right only for frames 1 to 9.
        const QImage written(dir.filePath(QStringLiteral("made/here/frame-0000%1.png").arg(frame)));
        QCOMPARE(written.size(), QSize(707, 467));
        // The PNG may load in another pixel format, so it is converted first. What is compared is
        // then the colours and not the storage.
        QCOMPARE(written.convertToFormat(QImage::Format_RGB32), SurfaceImage(surface));
        // Clears this frame away, since the next one is drawn on the same surface and should start
        // as the first did.
        surface.FillRect(0, 0, 707, 467);
    }
}

void CommandLineTest::failingPictureEndsWithOneLine_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("named");

    const QString lens = Assets + QStringLiteral("/Lens.bmp");
    // The lens picture is a good one here, so the failure can only come from the body.
    QTest::newRow("missing body") << "--light-curve x.csv --lens " + lens + " --body nowhere.bmp"
                                  << "nowhere.bmp";
    // The lens loads first, so a missing lens is the one reported.
    QTest::newRow("missing lens") << "--export-frames d --frames 1 --lens no-lens.bmp --body "
                                         "no-body.bmp"
                                  << "no-lens.bmp";
    QTest::newRow("not a picture")
        << "--light-curve x.csv --lens " + lens + " --body " + Assets + "/pointlens.desktop.in"
        << "";
}

void CommandLineTest::failingPictureEndsWithOneLine()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, named);
    const window_test::CurrentFolder folder;  // left when the test ends, however it ends
    // The rows name their outputs without a folder (x.csv, d), so anything written would land in
    // this one, where the last check looks.
    QVERIFY(folder.Enter());
    const ParsedCommandLine parsed = ParseCommandLine(Split(commandLine));
    // A missing picture is no fault of the command line: parsing succeeds, and the run then ends
    // with 1 and not 2.
    QVERIFY(!parsed.exitStatus);
    const HeadlessOutcome outcome = RunHeadless(parsed.options);
    QCOMPARE(outcome.status, 1);
    QVERIFY(!outcome.message.isEmpty());
    // The message itself has neither prefix nor newline. The program's own output carries both, as
    // the tests that start it show.
    QVERIFY2(!outcome.message.contains(QLatin1Char('\n')), qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains(named), qPrintable(outcome.message));
    // Nothing is written when a picture fails.
    QVERIFY(QDir(folder.Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void CommandLineTest::unwritableOutputFails()
{
    QTemporaryDir dir;
    // An ordinary file stands where the outputs need a folder. Nothing can be created beneath it
    // whatever the user's rights are, so the failure does not depend on permissions.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString& command :
         {QStringLiteral("--light-curve ") + dir.filePath(QStringLiteral("file/x.csv")),
          QStringLiteral("--export-frames ") + dir.filePath(QStringLiteral("file/frames")) +
              QStringLiteral(" --frames 1")}) {
        const HeadlessOutcome outcome = RunHeadless(OnShippedPictures(command));
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.message.contains(dir.filePath(QStringLiteral("file/"))),
                 qPrintable(outcome.message));
    }
}

void CommandLineTest::frameThatCannotBeWrittenStopsTheExport()
{
    // A folder where the second frame's file would go: the folder is accepted (it holds no
    // frame files), the first frame is written, and writing the second fails.
    QTemporaryDir dir;
    const QString frames = dir.filePath(QStringLiteral("frames"));
    QVERIFY(QDir().mkpath(frames + QStringLiteral("/frame-00002.png")));
    const HeadlessOutcome outcome = RunHeadless(OnShippedPictures(
        QStringLiteral("--export-frames ") + frames + QStringLiteral(" --frames 3")));
    QCOMPARE(outcome.status, 1);
    const QString blocked = frames + QStringLiteral("/frame-00002.png");
    // Only the text up to the colon is fixed; the reason after it is left open.
    QVERIFY2(outcome.message.startsWith(QStringLiteral("Cannot write \"%1\": ").arg(blocked)),
             qPrintable(outcome.message));
    QVERIFY(!outcome.message.contains(QLatin1Char('\n')));
    QVERIFY(QImage(frames + QStringLiteral("/frame-00001.png")).size() ==
            QSize(DesignedImageWidth, DesignedImageHeight));
    // The export stops at the failure instead of going on: frame 1 stays complete, and frame 3 is
    // never begun.
    QVERIFY(!QFile::exists(frames + QStringLiteral("/frame-00003.png")));
}

void CommandLineTest::realProgramWithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well, because a value such as offscreen set in the test environment
    // would let the program start a platform and hide that it needs none.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QLatin1String(name));
    }
    QTemporaryDir dir;
    struct Run {
        QStringList arguments;
        int status;
        QString output;  // what standard output starts with
        int errorLines;
    };
    const QString csv = dir.filePath(QStringLiteral("curve.csv"));
    // The run with the missing body comes before the good one and names the same file, so the
    // curve read at the end is that of the last run.
    const Run runs[] = {
        {{QStringLiteral("--help")}, 0, QStringLiteral("Usage: pointlens "), 0},
        {{QStringLiteral("--version")}, 0, QStringLiteral("pointlens 1.0.0\n"), 0},
        {{QStringLiteral("--bogus")}, 2, QString(), 1},
        {{QStringLiteral("--body"), QStringLiteral("missing.bmp"), QStringLiteral("--light-curve"),
          csv},
         1, QString(), 1},
        {{QStringLiteral("--light-curve"), csv}, 0, QString(), 0},
    };
    for (const Run& run : runs) {
        QProcess program;
        program.setProcessEnvironment(environment);
        // The default pictures are named without a folder, so the last run finds Lens.bmp and
        // Body.bmp only from here.
        program.setWorkingDirectory(Assets);
        program.start(QStringLiteral(POINTLENS_BINARY), run.arguments);
        QVERIFY(program.waitForFinished(60000));
        const QString label = run.arguments.join(QLatin1Char(' '));
        // A crash has to be ruled out first, since the exit code means something only after a
        // normal exit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == run.status, qPrintable(label));
        const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(output.startsWith(run.output), qPrintable(label + QStringLiteral(": ") + output));
        QVERIFY2(errors.count(QLatin1Char('\n')) == run.errorLines,
                 qPrintable(label + QStringLiteral(": ") + errors));
        if (run.errorLines > 0) {
            QVERIFY2(errors.startsWith(QStringLiteral("pointlens: ")), qPrintable(errors));
        }
    }
    QCOMPARE(ReadCurve(csv).lines.size(), 1 + 808);
}

/// A PNG chunk: length, type, data and its CRC, spoilt when `intact` is false.
QByteArray PngChunk(const char* type, const QByteArray& data, bool intact = true)
{
    QByteArray chunk;
    // QDataStream writes the high byte first by default, which is the byte order PNG asks for.
    QDataStream out(&chunk, QIODevice::WriteOnly);
    // The length counts the data alone, without the type or the CRC.
    out << quint32(data.size());
    chunk += QByteArray(type, 4) + data;
    // The CRC covers the type and the data, so the four length bytes are skipped.
    const QByteArray covered = chunk.mid(4);
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : covered) {
        // The cast matters where char is signed: a byte such as 0x89 would otherwise widen with
        // ones and upset the upper bits of the CRC.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is mixed in only when the bit shifted out is 1.
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    crc ^= 0xFFFFFFFFU;
    // A second stream in append mode is needed: the bytes after the length were added to the array
    // directly, so the first stream still stands at offset 4 and would overwrite the type.
    QDataStream tail(&chunk, QIODevice::Append);
    // Flipping one bit is enough to make the CRC wrong.
    tail << (intact ? crc : crc ^ 1U);
    return chunk;
}

void CommandLineTest::damagedPngLeavesOnlyTheProgramsLine()
{
    // A PNG too wide to load, whose comment fails its CRC: libpng warns about the comment while
    // the size is read, then the program refuses the picture.
    QTemporaryDir dir;
    const QString body = dir.filePath(QStringLiteral("damaged.png"));
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    // The 13 bytes of a PNG header: width 40000, height 1, 8 bits a channel, colour type 2 (RGB),
    // then compression, filter and interlace, all 0.
    out << quint32(40000) << quint32(1) << quint8(8) << quint8(2) << quint8(0) << quint8(0)
        << quint8(0);
    QFile file(body);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Lengths are passed explicitly because the comment holds a zero byte: 7 letters, the zero and
    // 7 more make 15. qCompress puts a four-byte length of its own before the zlib stream, and
    // mid(4) removes it, since PNG wants the bare stream. The ten bytes of image data are far too
    // few for such a row.
    file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) +
               PngChunk("tEXt", QByteArray("Comment\0damaged", 15), false) +
               PngChunk("IDAT", qCompress(QByteArray(10, '\0')).mid(4)) + PngChunk("IEND", {}));
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Rules set by whoever runs the tests could switch the library warnings on and spoil the first
    // comparison.
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    const QStringList arguments = {QStringLiteral("--lens"), Assets + QStringLiteral("/Lens.bmp"),
                                   QStringLiteral("--body"), body, QStringLiteral("--light-curve"),
                                   dir.filePath(QStringLiteral("curve.csv"))};
    // Captures by reference, so the second call sees the logging rule that is added to the
    // environment in between.
    const auto errorsOfRun = [&] {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(POINTLENS_BINARY), arguments);
        // A timeout or any exit code but 1 gives this text instead, which matches neither of the
        // expectations below.
        if (!program.waitForFinished(60000) || program.exitCode() != 1) {
            return QStringLiteral("no failure");
        }
        return QString::fromLocal8Bit(program.readAllStandardError());
    };
    const QString line = QStringLiteral("pointlens: Cannot read picture \"%1\". The picture is too "
                                        "large\n")
                             .arg(body);
    QCOMPARE(errorsOfRun(), line);

    // The user's own logging rules still bring the libraries' words back.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.gui.imageio*=true"));
    const QString asked = errorsOfRun();
    // The libraries' warnings come first and the program's own line still ends the output.
    QVERIFY2(asked.endsWith(line) && asked.contains(QStringLiteral("CRC")), qPrintable(asked));
}

void CommandLineTest::pictureWithNothingBrightIsNamedOnce()
{
    // A red body: nothing of it is drawn. Each command still writes its file and ends with 0,
    // after one line on standard error that names the picture.
    QTemporaryDir dir;
    const QString body = dir.filePath(QStringLiteral("red.bmp"));
    // Twelve values for 4 by 3 pixels. The low byte is red in these values, so 0x0000FF is pure
    // red.
    QVERIFY(test_support::WriteBmp(body.toStdString(), 4, 3,
                                   std::vector<std::int32_t>(12, 0x0000FF)));
    const QString line = QStringLiteral("pointlens: No pixel of \"%1\" is bright enough to be "
                                        "drawn: only white, pale blue and violet pixels are\n")
                             .arg(body);
    const QString csv = dir.filePath(QStringLiteral("curve.csv"));
    const QString frames = dir.filePath(QStringLiteral("frames"));
    const QStringList commands[] = {
        {QStringLiteral("--light-curve"), csv},
        {QStringLiteral("--export-frames"), frames, QStringLiteral("--frames"),
         QStringLiteral("2")},
    };
    for (const QStringList& command : commands) {
        QProcess program;
        // Only --body is given, so the lens picture is found by its default name in this folder.
        program.setWorkingDirectory(Assets);
        program.start(QStringLiteral(POINTLENS_BINARY),
                      command + QStringList{QStringLiteral("--body"), body});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        // Compared whole, so the line must appear exactly once even when two frames are exported.
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), line);
    }
    // The header, positions 1 to 707, then -4 to -1 and 0. The wrap goes back by the width of the
    // body picture, here 4 and not 100.
    QCOMPARE(ReadCurve(csv).lines.size(), 1 + 707 + 4 + 1);
    QCOMPARE(QDir(frames).entryList(QDir::Files).size(), 2);

    // The shipped pictures draw: not a word.
    const HeadlessOutcome shipped =
        RunHeadless(OnShippedPictures(QStringLiteral("--light-curve ") + csv));
    QCOMPARE(shipped.status, 0);
    QVERIFY(shipped.warnings.isEmpty());
}

void CommandLineTest::exportRefusesAFolderHoldingFrames()
{
    QTemporaryDir dir;
    // Number 7 would not be overwritten by a two-frame export, so the refusal is about any frame
    // file in the folder and not just a clash of names. The list is in name order, because it is
    // compared with a sorted one below.
    const QStringList before = {QStringLiteral("frame-00007.png"), QStringLiteral("notes.txt")};
    for (const QString& name : before) {
        QFile file(dir.filePath(name));
        // Opening for writing creates an empty file, which is enough: the name alone must cause
        // the refusal.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const HeadlessOutcome outcome =
        RunHeadless(OnShippedPictures(QStringLiteral("--frames 2 --export-frames ") + dir.path()));
    QCOMPARE(outcome.status, 1);
    QVERIFY2(outcome.message.contains(dir.path()) && !outcome.message.contains(u'\n'),
             qPrintable(outcome.message));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);  // nothing written

    // A folder with other files only takes the frames.
    QVERIFY(QFile::remove(dir.filePath(before[0])));
    QCOMPARE(RunHeadless(OnShippedPictures(QStringLiteral("--frames 1 --export-frames ") +
                                           dir.path()))
                 .status,
             0);
    // The other file is still there beside the new frame.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("frame-00001.png"), QStringLiteral("notes.txt")}));
}

// Starts a core application without any GUI platform, so the tests need no display. The moc output
// is included below because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
